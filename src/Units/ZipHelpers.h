// Convenience operations on an open zip archive component: test for an entry, add a file or a
// stream with its date, copy an entry from another archive, recognise a zip stream, read an
// entry's date.
#pragma once

#include "Compat/WinApi/ZipForge.h"

#include <QString>
#include <cstdint>

class TStream;

// Works on the archive it is given (not owned), which must be open. Errors of the archive and of
// the files surface as their exceptions. Used by one thread at a time.
class TZipHelper {
public:
    explicit TZipHelper(TZipForge& zip) : FZip(zip) {}

    // True when FindFirst finds an entry for fileName (a name or a mask inside the archive).
    bool FileExists(const QString& fileName);
    // Adds the whole file as fileNameInZip, dated with the file's modification time (0 when that
    // cannot be read). attr -1 takes the file's attributes, 32 (archive) when those cannot be read.
    void AddFile(const QString& fileName, const QString& fileNameInZip, int32_t attr = -1);
    // Adds the whole stream, from position 0, as fileNameInZip with the given date (local).
    void AddStream(TStream& stream, const QString& fileNameInZip, TDateTime dateTime, int32_t attr = -1);
    // Copies the entry srcFileNameInZip of the archive file srcZipFileName into this archive as
    // dstFileNameInZip, keeping its date. dstZipFileName is not used.
    void AddFromZip(const QString& srcZipFileName, const QString& srcFileNameInZip, const QString& dstZipFileName,
                    const QString& dstFileNameInZip);
    // The local date-time of the first entry found for fileName; 0 when there is none.
    TDateTime FileAgeInZip(const QString& fileName);

    // True when 8 bytes can be read at the stream's position and the first four are the zip
    // local-header signature. The position is restored.
    static bool IsZipStream(TStream& stream);

    // The attributes of a file as the run-time library reports them (read-only 1, hidden 2,
    // folder 0x10, archive 0x20, symbolic link 0x400), links followed; -1 when it cannot be read.
    static int32_t FileGetAttr(const QString& fileName);

private:
    TZipForge& FZip;
};
