#include "Songs/SongFile.h"

#include "Platform/Rtl/Streams.h"
#include "Songs/Song.h"
#include "Songs/SongTextRules.h"
#include "Units/SafeSave.h"
#include "Units/TextEncodings.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString FileError(const QString& fileName, int error)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error)));
}

// UTF-8 throughout: the shared IsUTF8Bytes stops at the first zero byte (and calls nothing
// valid UTF-8), so the bytes between zero bytes are checked one run at a time.
bool IsWholeUtf8(const QByteArray& bytes)
{
    const QList<QByteArray> runs = bytes.split('\0');
    return std::all_of(runs.begin(), runs.end(), [](const QByteArray& run) { return run.isEmpty() || IsUTF8Bytes(run); });
}

// Text of a Unicode encoding. A UTF-16 text cut off in the middle of a unit ends in U+FFFD, as
// malformed UTF-8 does; the shared DecodeText drops that last byte without a trace.
QString DecodeUnicodeText(const QByteArray& bytes, uint32_t codePage)
{
    QString text = DecodeText(bytes, codePage);
    if (codePage != CodePage::UTF8 && bytes.size() % 2 != 0)
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

} // namespace

QString ReadSongText(TStream& stream, const QString& fileName, TSongTextFallback fallback)
{
    const int64_t size = stream.Remaining();
    if (size > MaxSongFileSize) {
        const QString what = fileName.isEmpty() ? QStringLiteral("The song text") : QStringLiteral("The file \"%1\"").arg(fileName);
        throw ESngFileFormatError(
            QStringLiteral("%1 is too large for a song (%2 bytes, at most %3).").arg(what).arg(size).arg(MaxSongFileSize));
    }
    const QByteArray bytes = stream.ReadBytes(std::max<int64_t>(size, 0));
    for (const uint32_t unicode : {CodePage::UTF8, CodePage::UTF16LE, CodePage::UTF16BE}) {
        if (const int bom = PreambleLength(bytes, unicode))
            return DecodeUnicodeText(bytes.mid(bom), unicode);
    }
    if (fallback == TSongTextFallback::Utf8ElseCodePage1252 && IsWholeUtf8(bytes))
        return DecodeText(bytes, CodePage::UTF8);
    return DecodeText(bytes, CodePage::Windows1252);
}

QByteArray SongTextBytes(const QStringList& lines, bool normalise)
{
    QString text = lines.join(u'\n');
    if (normalise)
        text = text.normalized(QString::NormalizationForm_C);
    text += u'\n';
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

TSongFileKind SongFileKindOf(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"onsong")
        return TSongFileKind::OnSong;
    for (const char16_t* e : {u"cho", u"crd", u"chopro", u"chord", u"pro", u"chordpro"}) {
        if (extension == QStringView(e))
            return TSongFileKind::ChordPro;
    }
    return TSongFileKind::SongFile;
}

namespace Internal {

int (*NewFileLink)(const char* from, const char* to) = &::link;

void SaveBytesToFile(const QString& fileName, const QByteArray& bytes)
{
    // A link is followed, so the file it names is replaced and the link stays.
    const QFileInfo info(fileName);
    const QString path = info.isSymLink() ? info.symLinkTarget() : fileName;
    try {
        SaveFileSafe(path, [&bytes](TStream& stream) { stream.WriteBytes(bytes); });
    } catch (const EFCreateError& e) {
        // The safe save names its temporary file; the user knows the song's name.
        throw EFCreateError(QStringLiteral("Cannot save \"%1\". %2").arg(fileName, e.Message()));
    }
}

bool SaveBytesToNewFile(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(fileName);
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
        return false;
    // A name of our own beside the target, filled by a safe save and then linked to the target.
    // A hard link fails when the name exists, so a file another writer made in the meantime is
    // never replaced; a rename would replace it.
    const QFileInfo info(fileName);
    QByteArray reserved = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int handle = ::mkstemp(reserved.data());
    if (handle < 0)
        throw EFCreateError(FileError(fileName, errno));
    const auto removeReserved = qScopeGuard([&reserved] { ::unlink(reserved.constData()); });
    // mkstemp makes the file owner-only; a new song gets the permissions of any new file, and
    // the safe save keeps the permissions of the file it replaces.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const int modeSet = ::fchmod(handle, 0666 & ~mask);
    const int error = errno;
    ::close(handle);
    if (modeSet != 0)
        throw EFCreateError(FileError(fileName, error));
    const QString reservedName = QFile::decodeName(reserved);
    SaveFileSafe(reservedName, [&bytes](TStream& stream) { stream.WriteBytes(bytes); }, reservedName + QStringLiteral(".$$$"));
    if (NewFileLink(reserved.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        // FAT, exFAT and SMB shares (song folders on USB sticks) know no hard links; a rename
        // that refuses to replace a file is just as safe there.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            throw EFCreateError(FileError(fileName, errno));
        if (::renameat2(AT_FDCWD, reserved.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                return false;
            throw EFCreateError(FileError(fileName, errno));
        }
    }
    Internal::SyncFolderOf(fileName);  // the song is complete either way; the old writer did not raise here
    return true;  // the reserved name is removed by the guard
}

} // namespace Internal

// --- TSong: the song file ---

void TSong::LoadFromStream(TStream& stream, const QString& fileName)
{
    FCustomVerseOrder.clear();
    FTags->Clear();
    FSongText.clear();

    const QStringList lines = SplitTextLines(ReadSongText(stream, fileName, TSongTextFallback::CodePage1252));
    bool headerEnded = false;
    for (const QString& raw : lines) {
        const QString line = Internal::TrimRightBlanks(raw);
        if (headerEnded)
            FSongText.append(line);
        else if (line == u"---")
            headerEnded = true;
        else
            FTags->Add(line);
    }
    if (!headerEnded)
        throw ESngFileFormatError(QStringLiteral("Invalid SNG File \"%1\".").arg(fileName));

    FTags->DoLoad();
    int version = 0;
    try {
        version = FTags->Version();
    } catch (const EConvertError& e) {
        throw EConvertError(e.Message() + QStringLiteral(" (\"#Version\" of \"%1\")").arg(fileName));
    }
    if (version > SongFileVersion)
        throw ESngFileVersionError(QStringLiteral("You need a newer Version of Quenvaro to open the file \"%1\".").arg(fileName));

    FPrimaryLang = 1;
    BuildPages();
}

void TSong::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file, fileName);
}

void TSong::SaveToStream(TStream& stream)
{
    FTags->DoSave();
    QStringList lines = FTags->Lines();
    lines.append(QStringLiteral("---"));
    lines.append(FSongText);
    stream.WriteBytes(SongTextBytes(lines, true));
}

void TSong::SaveToFile(const QString& fileName)
{
    TMemoryStream buffer;
    if (QFileInfo(fileName).suffix().compare(u"onsong", Qt::CaseInsensitive) == 0)
        SaveToStreamOnSong(buffer);
    else
        SaveToStream(buffer);
    Internal::SaveBytesToFile(fileName, buffer.Bytes());
}
