// Settings files are created readable by their owner only.
#pragma once

#include <QString>

// Creates an empty file with mode 0600 when the name does not exist yet, so that a safe save
// over it keeps that mode. An existing file is left as it is.
void PrepareOwnerOnlyFile(const QString& fileName);
