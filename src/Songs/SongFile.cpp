#include "Songs/SongFile.h"

#include "Platform/Rtl/Streams.h"
#include "Songs/Song.h"
#include "Songs/SongTextRules.h"
#include "Units/SafeSave.h"
#include "Units/TextEncodings.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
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

namespace {

// A hidden file of our own beside the target, named after it: "." + the name + "." + random
// letters. Made new (O_EXCL) with the permissions of any new file: the system applies the umask,
// which is never changed (other threads create files meanwhile, the song index among them).
QByteArray CreateReservedFile(const QString& folder, const QString& fileName, int& handle)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The name stays well within a file name's 255 bytes, whatever the target's name.
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/.") + fileName.left(100)) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = prefix;
        for (int i = 0; i < 8; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle >= 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    throw EFCreateError(FileError(folder + u'/' + fileName, errno));
}

// Writes the bytes into a new reserved file and closes it; with sync, the bytes are on disk first.
// On failure nothing is left behind.
QByteArray WriteReservedFile(const QString& folder, const QString& fileName, const QByteArray& bytes, bool sync)
{
    int handle = -1;
    const QByteArray reserved = CreateReservedFile(folder, fileName, handle);
    auto fail = [&](int error) {
        ::close(handle);
        ::unlink(reserved.constData());
        throw EWriteError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(folder + u'/' + fileName, QString::fromLocal8Bit(std::strerror(error))));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(handle, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        done += n;
    }
    if (sync && ::fsync(handle) != 0)
        fail(errno);
    if (::close(handle) != 0) {
        const int error = errno;
        ::unlink(reserved.constData());
        throw EWriteError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(folder + u'/' + fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    return reserved;
}

// Syncs a file written earlier (and closed) to disk; 0 or the error.
int SyncWrittenFile(const QByteArray& fileName)
{
    const int handle = ::open(fileName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return errno;
    const int error = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return error;
}

// Gives the reserved file the target's name without ever replacing a file: 0 when done (the
// reserved name is then gone), EEXIST when the name is taken, or another error.
int PlaceReservedFile(const QByteArray& reserved, const QByteArray& target)
{
    if (Internal::NewFileLink(reserved.constData(), target.constData()) == 0) {
        ::unlink(reserved.constData());
        return 0;
    }
    const int error = errno;
    if (error == EEXIST)
        return EEXIST;
    // FAT, exFAT and SMB shares (song folders on USB sticks) know no hard links; a rename that
    // refuses to replace a file is just as safe there.
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
        return error;
    if (::renameat2(AT_FDCWD, reserved.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

bool HoldsBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile existing(fileName);
    return existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
}

} // namespace

bool SaveBytesToNewFile(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(fileName);
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
        return false;
    // A hard link fails when the name exists, so a file another writer made in the meantime is
    // never replaced; a rename would replace it.
    const QFileInfo info(fileName);
    const QByteArray reserved = WriteReservedFile(info.absolutePath(), info.fileName(), bytes, true);
    const int error = PlaceReservedFile(reserved, target);
    if (error != 0) {
        ::unlink(reserved.constData());
        if (error == EEXIST)
            return false;
        throw EFCreateError(FileError(fileName, error));
    }
    Internal::SyncFolderOf(fileName);  // the song is complete either way; the old writer did not raise here
    return true;
}

} // namespace Internal

// --- TSongImportBatch ---

TSongImportBatch::~TSongImportBatch()
{
    try {
        Flush();
    } catch (...) {
        // Whatever could be placed is placed; a destructor cannot report the rest.
    }
}

void TSongImportBatch::Add(const QString& folder, const QString& stem, const QByteArray& bytes)
{
    QString dir = folder;
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    FPending.push_back({dir, stem, bytes, Internal::WriteReservedFile(dir, stem + QStringLiteral(".sng"), bytes, false)});
    if (FPending.size() >= size_t(FlushCount))
        Flush();
}

void TSongImportBatch::Flush()
{
    if (FPending.empty())
        return;
    std::vector<TPending> pending;
    pending.swap(FPending);
    std::vector<int> dataErrors(pending.size(), 0);

    // The bytes reach the disk before any name does. A few files are synced one by one; many at
    // once by one syncfs of their file system, which costs about what a single fsync does.
    constexpr size_t FewFiles = 8;
    QSet<QString> fileSystemSynced;
    QSet<QString> syncOneByOne;
    if (pending.size() > FewFiles) {
        for (const TPending& p : pending) {
            if (fileSystemSynced.contains(p.Folder) || syncOneByOne.contains(p.Folder))
                continue;
            const int folder = ::open(QFile::encodeName(p.Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0 && ::syncfs(folder) == 0)
                fileSystemSynced.insert(p.Folder);
            else
                syncOneByOne.insert(p.Folder);
            if (folder >= 0)
                ::close(folder);
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!fileSystemSynced.contains(pending[i].Folder))
            dataErrors[i] = Internal::SyncWrittenFile(pending[i].Reserved);
    }

    // Then the names, in the order the songs came; then each folder that got one, once.
    std::exception_ptr firstError;
    auto failed = [&](auto error) {
        if (!firstError)
            firstError = std::make_exception_ptr(error);
        FNames.append(QString());
    };
    QHash<QString, QString> named;  // a folder that got a name, and that name
    constexpr int MaxAttempts = 10000;
    for (size_t i = 0; i < pending.size(); ++i) {
        const TPending& p = pending[i];
        const QString first = p.Folder + u'/' + p.Stem + QStringLiteral(".sng");
        if (dataErrors[i] != 0) {
            ::unlink(p.Reserved.constData());
            failed(EWriteError(QStringLiteral("Cannot write \"%1\". %2").arg(first, QString::fromLocal8Bit(std::strerror(dataErrors[i])))));
            continue;
        }
        QString placed;
        int error = 0;
        for (int attempt = 1; attempt <= MaxAttempts && placed.isEmpty() && error == 0; ++attempt) {
            const QString fileName =
                attempt == 1 ? first : p.Folder + u'/' + p.Stem + QStringLiteral(" (%1).sng").arg(attempt);
            error = Internal::PlaceReservedFile(p.Reserved, QFile::encodeName(fileName));
            if (error == 0) {
                placed = fileName;
                named.insert(p.Folder, fileName);
            } else if (error == EEXIST) {
                error = 0;
                if (Internal::HoldsBytes(fileName, p.Bytes)) {
                    ::unlink(p.Reserved.constData());  // this very song is there already
                    placed = fileName;
                }
            }
        }
        if (!placed.isEmpty()) {
            FNames.append(placed);
            continue;
        }
        ::unlink(p.Reserved.constData());
        failed(EFCreateError(error != 0 ? FileError(first, error)
                                        : QStringLiteral("Cannot create file \"%1\". No free file name is left.").arg(first)));
    }
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (!Internal::SyncFolderOf(it.value()) && !firstError)
            firstError = std::make_exception_ptr(
                EWriteError(QStringLiteral("Saved songs in \"%1\", but flushing the folder to disk failed. %2")
                                .arg(it.key(), QString::fromLocal8Bit(std::strerror(errno)))));
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

QStringList TSongImportBatch::Finish()
{
    Flush();
    return FNames;
}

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
