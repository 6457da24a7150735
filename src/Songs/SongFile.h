// The song file (".sng"): its errors, the bytes shared by every song reader and writer, and
// writing a file so that the old one stays whole until the new one is complete.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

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
// The same, but never replaces anything: the finished file gets the name through a hard link
// (a rename that replaces nothing where the file system has no hard links), so this answers
// false (and leaves no file behind) when the name is taken, also when another writer takes it
// at the same moment.
bool SaveBytesToNewFile(const QString& fileName, const QByteArray& bytes);
// The hard link SaveBytesToNewFile makes (link(2)); tests put a file system without links in
// its place.
extern int (*NewFileLink)(const char* from, const char* to);

} // namespace Internal
