// The identity of our own executable for the About box. On macOS the program shows the Mach-O
// LC_UUID of its executable (TMachPatcher); on Linux the executable is an ELF file, and the
// linker's GNU build id takes that place: its first 16 bytes in the same 8-4-4-4-12 form.
// Plain functions; any thread may call them.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the NT_GNU_BUILD_ID note of an ELF file (32 or 64 bit, either byte order), or
// empty when it has none. A file that is no ELF file, or a damaged one, raises EReadError
// ("Invalid File: …"); EFOpenError when it cannot be opened.
QByteArray ReadElfBuildId(const QString& fileName);

// The first 16 bytes (shorter ids padded with zeros) in lower case as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx",
// the form of a Mach-O UUID too.
QString BuildIdToUUID(const QByteArray& buildId);

// The UUID text of the running executable; all zeros when it has no build id or cannot be read
// (as a Mach-O file without LC_UUID shows).
QString ExecutableUUID();
