#include "Songs/SongFile.h"

#include "Platform/Rtl/Streams.h"
#include "Songs/Song.h"
#include "Songs/TextStandIns.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString FileError(const QString& fileName, int error)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error)));
}

// A temporary file next to the target, removed again unless it was renamed into place.
class TTempFile {
public:
    explicit TTempFile(const QString& target) : FTarget(target)
    {
        const QFileInfo info(target);
        FPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
        FHandle = ::mkstemp(FPath.data());
        if (FHandle < 0)
            throw EFCreateError(FileError(target, errno));
    }
    ~TTempFile()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FPlaced)
            ::unlink(FPath.constData());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const QByteArray& Path() const { return FPath; }
    void Fail(int error) const { throw EFCreateError(FileError(FTarget, error)); }

    // Writes everything, gives the file the permissions the target has (or a new file would
    // get), syncs it and closes it.
    void WriteAndClose(const QByteArray& bytes, const QByteArray& target)
    {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(FHandle, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
            }
            data += written;
            left -= written;
        }
        struct stat old {};
        mode_t mode;
        if (::stat(target.constData(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(FHandle, mode) != 0 || ::fsync(FHandle) != 0)
            Fail(errno);
        const int handle = FHandle;
        FHandle = -1;
        if (::close(handle) != 0)
            Fail(errno);
    }
    void Placed() { FPlaced = true; }

private:
    QString FTarget;
    QByteArray FPath;
    int FHandle = -1;
    bool FPlaced = false;
};

// After a rename the folder entry itself must reach the disk.
void SyncFolderOf(const QByteArray& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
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
    int bomLength = 0;
    const Internal::TBomEncoding bom = Internal::DetectBomEncoding(bytes, bomLength);
    if (bom != Internal::TBomEncoding::None)
        return Internal::DecodeUnicode(bytes, bom, bomLength);
    if (fallback == TSongTextFallback::Utf8ElseCodePage1252 && Internal::IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return Internal::CodePageToUnicode(bytes, 1252);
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

void SaveBytesToFile(const QString& fileName, const QByteArray& bytes)
{
    // A link is followed, so the file it names is replaced and the link stays.
    const QFileInfo info(fileName);
    const QString path = info.isSymLink() ? info.symLinkTarget() : fileName;
    const QByteArray target = QFile::encodeName(path);
    TTempFile temp(path);
    temp.WriteAndClose(bytes, target);
    if (::rename(temp.Path().constData(), target.constData()) != 0)
        temp.Fail(errno);
    temp.Placed();
    SyncFolderOf(target);
}

bool SaveBytesToNewFile(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(fileName);
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
        return false;
    TTempFile temp(fileName);
    temp.WriteAndClose(bytes, target);
    // A hard link fails when the name exists, so a file another writer made in the meantime is
    // never replaced.
    if (::link(temp.Path().constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        temp.Fail(errno);
    }
    SyncFolderOf(target);
    return true;  // the temporary name is removed with temp
}

} // namespace Internal

// --- TSong: the song file ---

void TSong::LoadFromStream(TStream& stream, const QString& fileName)
{
    FCustomVerseOrder.clear();
    FTags->Clear();
    FSongText.clear();

    const QStringList lines = Internal::SplitLines(ReadSongText(stream, fileName, TSongTextFallback::CodePage1252));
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
