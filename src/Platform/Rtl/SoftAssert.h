// A check for "cannot happen" that must not take the program down on a Sunday morning:
// it logs the failed condition with file and line and lets the caller recover.
#pragma once

namespace Rtl::Internal {
void SoftAssertFailed(const char* condition, const char* file, int line);
}

// Usage: QV_CHECK(ptr, return false);
#define QV_CHECK(cond, action)                                              \
    if (Q_LIKELY(cond)) {                                                   \
    } else {                                                                \
        ::Rtl::Internal::SoftAssertFailed(#cond, __FILE__, __LINE__);       \
        action;                                                             \
    }                                                                       \
    do {                                                                    \
    } while (0)
