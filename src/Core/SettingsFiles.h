// Settings files are created readable by their owner only.
#pragma once

#include <QString>

// Creates an empty file with mode 0600 when the name does not exist yet, so that a safe save
// over it keeps that mode. An existing file is left as it is.
void PrepareOwnerOnlyFile(const QString& fileName);
// Deletes a settings file that no longer has anything to keep. A file that cannot be deleted
// raises EFCreateError: left in place, its old content would come back at the next start.
void RemoveSettingsFile(const QString& fileName);
