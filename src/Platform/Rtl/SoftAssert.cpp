/*
 * Logs a failed soft check as a Qt warning with its condition, file and line.
 */
#include "Platform/Rtl/SoftAssert.h"

#include <QtGlobal>

namespace Rtl::Internal {
void SoftAssertFailed(const char* condition, const char* file, int line)
{
    qWarning("SOFT ASSERT: \"%s\" in %s:%d", condition, file, line);
}
}
