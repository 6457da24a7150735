// The song file (".sng"): its errors, the bytes shared by every song reader and writer, and
// writing a file so that the old one stays whole until the new one is complete.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TStream;

QV_DECLARE_EXCEPTION(ESngFileFormatError, Exception);
QV_DECLARE_EXCEPTION(ESngFileVersionError, Exception);

// The readers refuse a song text larger than this: real songs are a few kilobytes, and a file of
// gigabytes must not exhaust the memory.
inline constexpr int64_t MaxSongFileSize = 16 * 1024 * 1024;

// How a reader decodes text without a byte-order mark.
enum class TSongTextFallback : uint8_t {
    CodePage1252,       // the song file: always Windows-1252
    Utf8ElseCodePage1252  // OnSong and ChordPro: UTF-8 when it is valid throughout, else 1252
};

// The rest of the stream as text: a byte-order mark selects UTF-8, UTF-16 LE or BE; without one
// the fallback decides. Malformed bytes become U+FFFD. A stream longer than MaxSongFileSize
// raises ESngFileFormatError naming fileName.
QString ReadSongText(TStream& stream, const QString& fileName, TSongTextFallback fallback);

// The lines as UTF-8 with byte-order mark, LF after every line; normalised to precomposed form
// first when normalise is set.
QByteArray SongTextBytes(const QStringList& lines, bool normalise);

// Which reader a song file name goes to, by its extension (without regard to case): ".onsong"
// OnSong, ".cho", ".crd", ".chopro", ".chord", ".pro", ".chordpro" ChordPro, anything else the
// song file.
enum class TSongFileKind : uint8_t { SongFile, OnSong, ChordPro };
TSongFileKind SongFileKindOf(const QString& fileName);

namespace Internal {

// Writing a song file through the shared safe save (TSafeSave): a temporary file beside the
// target, synced, renamed over it, the folder synced; a failure at any point leaves the old file
// as it was, and a replaced file keeps its permissions. A symbolic link is followed, so the file
// it names is replaced and the link stays. Errors raise EFCreateError or EWriteError naming the
// song file.
void SaveBytesToFile(const QString& fileName, const QByteArray& bytes);
// The same, but never replaces anything: the bytes go into a hidden file of our own beside the
// target (created with the permissions of any new file), which is synced to disk and then gets
// the name through a hard link (a rename that replaces nothing where the file system has no hard
// links). So this answers false (and leaves no file behind) when the name is taken, also when
// another writer takes it at the same moment, and the name never shows an incomplete file, not
// even after a power cut.
bool SaveBytesToNewFile(const QString& fileName, const QByteArray& bytes);
// The hard link a new song file gets its name by (link(2)); tests put a file system without
// links in its place.
extern int (*NewFileLink)(const char* from, const char* to);

} // namespace Internal

// Many new song files written at once, as an import writes them: each one complete on disk before
// it gets its name, and never in place of another file, like SaveBytesToNewFile, but with the
// waits for the disk shared by the whole batch instead of paid for every song.
//
// Add writes the bytes into a hidden file of our own in the folder. Every FlushCount songs, and
// at Finish, the pending files are synced to disk together (one syncfs per file system, or one
// fsync per file for a few), then each gets its name, and then every folder that got a name is
// synced once. So after a power cut a song is there whole or not at all (a hidden leftover of a
// song that had no name yet may stay behind); once Finish has returned, every song of the batch
// is on disk under its name. A batch that is destroyed without Finish finishes itself (an
// exception in the importer cannot leave songs unnamed or folders unsynced); errors are then
// dropped. One thread uses a batch at a time.
class TSongImportBatch {
public:
    static constexpr int FlushCount = 1000;

    TSongImportBatch() = default;
    ~TSongImportBatch();
    TSongImportBatch(const TSongImportBatch&) = delete;
    TSongImportBatch& operator=(const TSongImportBatch&) = delete;

    // Queues a song for the name stem + ".sng" in folder (which must exist). When that name holds
    // other bytes, " (2)", " (3)" ... is added before ".sng"; a name that holds these very bytes
    // already is taken as the song's file, and nothing is written there. Raises EFCreateError
    // naming the file when the hidden file cannot be written.
    void Add(const QString& folder, const QString& stem, const QByteArray& bytes);
    // Places every pending song (see above). A song that cannot be placed keeps no file; the
    // others are placed all the same, and then the first error is raised (EFCreateError or
    // EWriteError naming the song's file).
    void Flush();
    // Flush, and the file names of every song added, in the order they were added (the file
    // written, or the one that held the same bytes already).
    QStringList Finish();
    // The names of the songs placed so far, in the order they were added; empty for a song that
    // could not be placed.
    const QStringList& Names() const { return FNames; }

private:
    struct TPending {
        QString Folder;
        QString Stem;
        QByteArray Bytes;
        QByteArray Reserved; // the hidden file's path, encoded
    };
    std::vector<TPending> FPending;
    QStringList FNames;
};
