/*
 * Keeps a set of named inner files in one container, either a file on disk or a stream the caller
 * lends, and holds them all in memory as a map from case-folded, backslash-rooted names to
 * entries. Every change builds a new map, serializes the whole container with a trailing CRC-32
 * and stores it. A stream is rewritten in place; a file is replaced through TSafeSave, and the new
 * file is locked before it is renamed in, so the kept descriptor and its exclusive flock move to
 * the new file. Opening a file checks that the locked descriptor is the file the name shows, then
 * reads and validates the whole image with Parse. TGpStructuredStorageEx opens or creates the file
 * and falls back to an in-memory container, recording the error, when that fails; it adds text,
 * string-list and object helpers over WriteFile and ReadFile.
 */
#include "Units/StructuredStorage.h"

#include "Platform/Rtl/Strings.h"
#include "Units/ComponentStreaming.h"
#include "Units/SafeSave.h"
#include "Units/TextEncodings.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The container's layout (docs/DESIGN.md): magic, version, flags, entry count, the entries
// (name length, UTF-8 name, data length, data), then the CRC-32 of everything before it.
constexpr char kMagic[4] = {'Q', 'V', 'S', 'S'};
// Serialize always writes this value, and Parse refuses any other.
constexpr uint16_t kVersion = 1;
// 4 magic bytes + 2 version + 2 flags + 4 entry count = 12, the offset where the first entry
// starts.
constexpr qsizetype kHeaderSize = 12;
// The trailing CRC-32 takes the last 4 bytes and covers every byte before it, header included.
constexpr qsizetype kCrcSize = 4;

QByteArray Native(const QString& name) { return QFile::encodeName(name); }

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Lookups use the folded key, so "\A" and "\a" address the same inner file, while TEntry::Name
// keeps the spelling last written.
QString FoldKey(const QString& rooted) { return rooted.toCaseFolded(); }

template <typename T>
void Put(QByteArray& out, T value)
{
    // Little-endian on every host, so the layout does not depend on the machine:
    // Put<uint16_t>(out, 1) appends 01 00.
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

uint32_t Crc32(const char* data, qsizetype size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes a uInt length; chunks of at most 2^30 bytes keep each call within that type
        // for large images, and chaining crc gives the same result as one call.
        const uInt chunk = uInt(std::min<qsizetype>(size, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return uint32_t(crc);
}

// The key of a name's folder (parent) chain: "\a\b\c" gives "\a" and "\a\b".
QStringList AncestorKeys(const QString& key)
{
    QStringList result;
    // The search starts at index 1 to skip the leading backslash; each later backslash ends one
    // ancestor, and a key with no second backslash gives an empty list.
    for (qsizetype i = key.indexOf(u'\\', 1); i > 0; i = key.indexOf(u'\\', i + 1))
        result.append(key.left(i));
    return result;
}

bool HasFolder(const TGpStructuredStorage::TEntries& entries, const QString& key)
{
    // A folder exists only as the prefix of some entry key. Keys sharing a prefix sort together,
    // so only the first key at or after it is checked; the root "\" is its own prefix and exists
    // whenever any entry does.
    const QString prefix = key == QStringLiteral("\\") ? key : key + u'\\';
    auto it = entries.lowerBound(prefix);
    return it != entries.end() && it.key().startsWith(prefix);
}

// Refuses a name that would be a file and a folder at once.
QString Conflict(const TGpStructuredStorage::TEntries& entries, const QString& key)
{
    // Both directions are refused: with "\a" stored, "\a\b" conflicts through its ancestor, and
    // with "\a\b" stored, "\a" conflicts as a folder. The message uses the stored spelling of the
    // ancestor.
    for (const QString& ancestor : AncestorKeys(key))
        if (entries.contains(ancestor))
            return QStringLiteral("\"%1\" is a file, not a folder").arg(entries.value(ancestor).Name);
    if (HasFolder(entries, key))
        return QStringLiteral("it is a folder");
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Container

TGpStructuredStorage::~TGpStructuredStorage()
{
    if (FHandle >= 0)
        ::close(FHandle); // also drops the lock
}

// Both slash kinds are accepted, empty parts are dropped and each part gets one leading backslash:
// "a//b/" gives "\a\b". A name made only of separators gives the empty string, which callers treat
// as the root or as invalid.
QString TGpStructuredStorage::NormalizeName(const QString& name)
{
    QString result;
    for (const QString& part : QString(name).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts))
        result += u'\\' + part;
    return result;
}

// Entries are written in map order, sorted by folded key, under their stored spelling; WriteFile's
// size checks keep the casts to uint16 and uint32 in range. An empty map gives 12 + 4 = 16 bytes.
QByteArray TGpStructuredStorage::Serialize(const TEntries& entries)
{
    QByteArray out;
    out.append(kMagic, 4);
    Put<uint16_t>(out, kVersion);
    // The flags field is written as zero; Parse never reads it.
    Put<uint16_t>(out, 0);
    Put<uint32_t>(out, uint32_t(entries.size()));
    for (const TEntry& entry : entries) {
        const QByteArray name = entry.Name.toUtf8();
        Put<uint16_t>(out, uint16_t(name.size()));
        out.append(name);
        Put<uint32_t>(out, uint32_t(entry.Data.size()));
        out.append(entry.Data);
    }
    Put<uint32_t>(out, Crc32(out.constData(), out.size()));
    return out;
}

// Checks run in order: length and magic, the CRC, the version, then each entry. Bounds are tested
// by subtracting from end, so no offset sum can overflow; any fault raises EReadError naming
// where.
TGpStructuredStorage::TEntries TGpStructuredStorage::Parse(const QByteArray& image, const QString& where)
{
    auto fail = [&where](const QString& what) {
        throw EReadError(QStringLiteral("\"%1\" is not a valid compound file: %2").arg(where, what));
    };
    const qsizetype size = image.size();
    if (size < kHeaderSize + kCrcSize || std::memcmp(image.constData(), kMagic, 4) != 0)
        fail(QStringLiteral("no compound-file header"));
    const uchar* data = reinterpret_cast<const uchar*>(image.constData());
    const uint32_t storedCrc = qFromLittleEndian<uint32_t>(data + size - kCrcSize);
    if (storedCrc != Crc32(image.constData(), size - kCrcSize))
        fail(QStringLiteral("checksum mismatch (the file is damaged)"));
    const uint16_t version = qFromLittleEndian<uint16_t>(data + 4);
    if (version != kVersion)
        fail(QStringLiteral("format version %1 is not supported").arg(version));
    const uint32_t count = qFromLittleEndian<uint32_t>(data + 8);
    const qsizetype end = size - kCrcSize;
    qsizetype pos = kHeaderSize;
    TEntries entries;
    // The count is trusted only as far as the bytes allow: a huge count fails at the first cut-off
    // entry.
    for (uint32_t i = 0; i < count; ++i) {
        if (end - pos < 2)
            fail(QStringLiteral("entry %1 of %2 at offset %3 is cut off").arg(i).arg(count).arg(pos));
        const qsizetype nameLength = qFromLittleEndian<uint16_t>(data + pos);
        pos += 2;
        // The name and the 4-byte data length must both fit: with 10 bytes left after the length
        // field, a name length of 7 fails because 10 - 7 = 3 < 4.
        if (nameLength > end - pos || end - pos - nameLength < 4)
            fail(QStringLiteral("name length %1 at offset %2 exceeds the %3 bytes left").arg(nameLength).arg(pos - 2).arg(end - pos));
        TEntry entry;
        // Stored names are normalized the same way as lookups, so "a/b" in an image becomes
        // "\a\b".
        entry.Name = NormalizeName(QString::fromUtf8(image.constData() + pos, nameLength));
        pos += nameLength;
        const qsizetype dataLength = qFromLittleEndian<uint32_t>(data + pos);
        pos += 4;
        if (dataLength > end - pos)
            fail(QStringLiteral("data length %1 at offset %2 exceeds the %3 bytes left").arg(dataLength).arg(pos - 4).arg(end - pos));
        entry.Data = image.mid(pos, dataLength);
        pos += dataLength;
        const QString key = FoldKey(entry.Name);
        // Duplicates are found after folding, so "\A" and "\a" in one image are refused, as is a
        // name made only of separators.
        if (entry.Name.isEmpty() || entries.contains(key))
            fail(QStringLiteral("entry %1 has an empty or repeated name \"%2\"").arg(i).arg(entry.Name));
        // Checked against the entries read so far; each clashing pair is caught whichever of the
        // two comes second, so the order of entries in the image does not matter.
        const QString conflict = Conflict(entries, key);
        if (!conflict.isEmpty())
            fail(QStringLiteral("entry \"%1\": %2").arg(entry.Name, conflict));
        entries.insert(key, entry);
    }
    // Bytes between the last entry and the CRC are refused, so the count must describe the image
    // exactly.
    if (pos != end)
        fail(QStringLiteral("%1 unexpected bytes at offset %2").arg(end - pos).arg(pos));
    return entries;
}

// Creation uses O_EXCL and fails when the name exists; opening needs an existing file. Either way
// the descriptor is kept with an exclusive non-blocking flock, so a second instance is refused at
// once instead of waiting.
void TGpStructuredStorage::Initialize(const QString& fileName, uint16_t mode)
{
    RtlAssert(FHandle < 0 && !FStream, QStringLiteral("The compound file is already initialised"));
    const QByteArray path = Native(fileName);
    if (mode == ssCreateDenyWrite) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, ErrnoText(errno)));
        const QByteArray image = Serialize({});
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, image.constData(), size_t(image.size())) != image.size()
            || ::fsync(fd) != 0) {
            // errno is saved before close and unlink can change it; the partly made file is
            // removed so a later create can succeed.
            const int error = errno;
            ::close(fd);
            ::unlink(path.constData());
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, ErrnoText(error)));
        }
        Internal::SyncFolderOf(fileName);
        FHandle = fd;
        FFileName = fileName;
        FEntries.clear();
        return;
    }
    RtlAssert(mode == ssOpenReadWriteDenyWrite, QStringLiteral("Unsupported compound-file mode %1").arg(mode, 0, 16));
    // The lock must be on the file that the name shows: a save of another instance may have
    // renamed a new file over the one just opened.
    int fd = -1;
    // attempt counts from 0, and a mismatch at attempt 3 raises, so the file is opened at most
    // four times.
    for (int attempt = 0; fd < 0; ++attempt) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, ErrnoText(errno)));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            // EWOULDBLOCK means another descriptor holds the lock, which is reported as in use
            // rather than as a system error.
            if (error == EWOULDBLOCK)
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\": it is in use by another program").arg(fileName));
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, ErrnoText(error)));
        }
        struct stat held {}, named {};
        // A different device or inode means a rename replaced the file after open, so this lock
        // guards a file that no longer has the name, and the open is repeated.
        if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_dev != named.st_dev
            || held.st_ino != named.st_ino) {
            ::close(fd);
            fd = -1;
            if (attempt >= 3)
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\": it keeps being replaced").arg(fileName));
        }
    }
    QByteArray image;
    struct stat st {};
    // pread reads from offset 0 whatever the file position is; EINTR retries, and a read of 0
    // stops early. An unreadable or non-regular file leaves the image short or empty, which Parse
    // then refuses.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        image.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < image.size()) {
            ssize_t n = ::pread(fd, image.data() + done, size_t(image.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        image.truncate(done);
    }
    // On a parse failure the descriptor is closed, which drops the lock, and FHandle stays -1, so
    // the object is still uninitialised.
    try {
        FEntries = Parse(image, fileName);
    } catch (...) {
        ::close(fd);
        throw;
    }
    FHandle = fd;
    FFileName = fileName;
}

// The stream is borrowed and must outlive this object. An empty stream gets an empty container
// image at once; otherwise FStream is set only after Parse succeeds.
void TGpStructuredStorage::Initialize(TStream& stream)
{
    RtlAssert(FHandle < 0 && !FStream, QStringLiteral("The compound file is already initialised"));
    stream.SetPosition(0);
    if (stream.Size() == 0) {
        FStream = &stream;
        Store({});
        return;
    }
    FEntries = Parse(stream.ReadBytes(stream.Size()), QStringLiteral("(stream)"));
    FStream = &stream;
}

// FEntries is replaced only after the bytes are written, so a failed store leaves the in-memory
// view matching what was last stored. The stream is cut to size 0 first, so no tail of a longer
// old image remains.
void TGpStructuredStorage::Store(const TEntries& entries)
{
    const QByteArray image = Serialize(entries);
    if (FStream) {
        FStream->SetSize(0);
        FStream->SetPosition(0);
        FStream->WriteBytes(image);
        FEntries = entries;
        return;
    }
    RtlAssert(FHandle >= 0, QStringLiteral("The compound file is not initialised"));
    // The new file is locked before it gets the name, so no other instance can take it over.
    TSafeSave save(FFileName);
    // The lock is taken on the temporary file's descriptor, which CommitKeepOpen hands back still
    // open. When locking fails, the TSafeSave destructor cancels the save and removes the
    // temporary file.
    if (::flock(save.Handle(), LOCK_EX | LOCK_NB) != 0)
        throw EWriteError(QStringLiteral("Cannot lock \"%1\". %2").arg(save.TempName(), ErrnoText(errno)));
    save.Stream().WriteBytes(image);
    int handle = -1;
    try {
        handle = save.CommitKeepOpen();
    } catch (...) {
        // When the rename failed, TakeHandle answers -1 and the old file, handle and map stay in
        // use.
        handle = save.TakeHandle();
        if (handle >= 0) { // only the folder flush failed: the new file is in place
            ::close(FHandle);
            FHandle = handle;
            FEntries = entries;
        }
        throw;
    }
    ::close(FHandle);
    FHandle = handle;
    FEntries = entries;
}

bool TGpStructuredStorage::FileExists(const QString& name) const
{
    return FEntries.contains(FoldKey(NormalizeName(name)));
}

bool TGpStructuredStorage::FolderExists(const QString& name) const
{
    const QString rooted = NormalizeName(name);
    // The empty name is the root, which exists even with no entries.
    return rooted.isEmpty() || HasFolder(FEntries, FoldKey(rooted));
}

void TGpStructuredStorage::Delete(const QString& name)
{
    // The root is ignored, so Delete never clears the whole container at once.
    const QString key = FoldKey(NormalizeName(name));
    if (key.isEmpty())
        return;
    TEntries entries = FEntries;
    bool changed = entries.remove(key) > 0;
    const QString prefix = key + u'\\';
    // The name is also removed as a folder: every entry below it goes, all in one Store, and
    // nothing is stored when nothing matched.
    for (auto it = entries.lowerBound(prefix); it != entries.end() && it.key().startsWith(prefix);) {
        it = entries.erase(it);
        changed = true;
    }
    if (changed)
        Store(entries);
}

void TGpStructuredStorage::WriteFile(const QString& name, const QByteArray& data)
{
    const QString rooted = NormalizeName(name);
    if (rooted.isEmpty())
        throw EArgumentException(QStringLiteral("Invalid inner file name \"%1\"").arg(name));
    // The limits match the field widths: the UTF-8 name must fit a uint16 (65535 bytes) and the
    // data a uint32.
    if (rooted.toUtf8().size() > 0xFFFF || data.size() > qsizetype(0xFFFFFFFFu))
        throw EArgumentException(QStringLiteral("Inner file \"%1\" is too large").arg(rooted.left(200)));
    const QString key = FoldKey(rooted);
    // Conflict never reports the key itself, so an existing inner file of the same name is
    // replaced; the map is copied and stored, so a failure leaves FEntries as it was.
    const QString conflict = Conflict(FEntries, key);
    if (!conflict.isEmpty())
        throw EArgumentException(QStringLiteral("Cannot create inner file \"%1\": %2").arg(rooted, conflict));
    TEntries entries = FEntries;
    entries.insert(key, TEntry{rooted, data}); // a replaced file takes the new spelling
    Store(entries);
}

QByteArray TGpStructuredStorage::ReadFile(const QString& name) const
{
    auto it = FEntries.constFind(FoldKey(NormalizeName(name)));
    if (it == FEntries.constEnd())
        throw EFOpenError(QStringLiteral("Inner file \"%1\" not found in \"%2\"").arg(name, FFileName));
    return it->Data;
}

std::unique_ptr<TStream> TGpStructuredStorage::OpenFile(const QString& name, uint16_t mode) const
{
    // Any other mode is refused by RtlAssert; the stream holds the data that ReadFile answers.
    RtlAssert(mode == ssOpenInnerRead, QStringLiteral("Inner files are opened for reading only; write them with WriteFile"));
    return std::make_unique<TBytesStream>(ReadFile(name));
}

// Lists direct children: files by name and each subfolder once with a trailing backslash. From
// "\a\s\1", "\a\s\2" and "\a\x", folder "a" gives "s\" then "x"; the empty folder gives prefix "\"
// and so lists the root. Entries of one subfolder are adjacent in key order, so comparing with the
// last item removes the repeats.
QStringList TGpStructuredStorage::ListFolder(const QString& folder) const
{
    const QString rooted = NormalizeName(folder);
    const QString prefix = FoldKey(rooted) + u'\\';
    QStringList result;
    for (auto it = FEntries.lowerBound(prefix); it != FEntries.end() && it.key().startsWith(prefix); ++it) {
        const QString rest = it->Name.mid(prefix.size());
        const qsizetype slash = rest.indexOf(u'\\');
        const QString item = slash < 0 ? rest : rest.left(slash + 1);
        if (result.isEmpty() || result.last().compare(item, Qt::CaseInsensitive) != 0)
            result.append(item);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The program's handle

TGpStructuredStorageEx::TGpStructuredStorageEx(const QString& fileName)
{
    // The ".sfs" ending is matched case-insensitively and replaced: "Data.SFS" becomes
    // "Data.sfs4".
    QString name = fileName;
    if (name.endsWith(QStringLiteral(".sfs"), Qt::CaseInsensitive))
        name = name.chopped(4) + QStringLiteral(".sfs4");
    // The message and the type_info of the caught exception are recorded, and the object keeps
    // working on an empty in-memory container, so later writes succeed but reach no file.
    auto fallBack = [this](const QString& message, const std::type_info& type) {
        FCreationErrorMsg = message;
        FCreationException = &type;
        FMemoryStream = std::make_unique<TMemoryStream>();
        auto storage = std::make_unique<TGpStructuredStorage>();
        storage->Initialize(*FMemoryStream);
        FStorage = std::move(storage);
    };
    try {
        auto storage = std::make_unique<TGpStructuredStorage>();
        struct stat st {};
        // lstat also sees a dangling link; such a name is opened, not created.
        if (::lstat(Native(name).constData(), &st) == 0)
            storage->Initialize(name, ssOpenReadWriteDenyWrite);
        else
            storage->Initialize(name, ssCreateDenyWrite);
        FStorage = std::move(storage);
    } catch (const Exception& e) {
        fallBack(e.Message(), typeid(e));
    } catch (const std::exception& e) {
        fallBack(QString::fromLocal8Bit(e.what()), typeid(e));
    }
}

TGpStructuredStorageEx::~TGpStructuredStorageEx()
{
    FStorage.reset(); // before the stream it may work on
}

QString TGpStructuredStorageEx::RootedName(const QString& name)
{
    // Only a leading backslash is added; NormalizeName in the container does the rest.
    return name.startsWith(u'\\') ? name : u'\\' + name;
}

void TGpStructuredStorageEx::SaveWideString(const QString& name, const QString& value)
{
    // WriteFile replaces the inner file as a whole, in one save: no tail of a longer old value
    // stays, and there is no moment without the file (deleting first would add a second save).
    const QString rooted = RootedName(name);
    // Little-endian UTF-16 after the FF FE byte-order mark: "A" is stored as FF FE 41 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : value) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    FStorage->WriteFile(rooted, bytes);
}

QString TGpStructuredStorageEx::LoadWideString(const QString& name, const QString& defaultValue)
{
    const QString rooted = RootedName(name);
    if (!FStorage->FileExists(rooted))
        return defaultValue;
    const QByteArray bytes = FStorage->ReadFile(rooted);
    // A file without the mark answers the empty text, not defaultValue, which only a missing file
    // gets. An odd trailing byte is ignored: 5 bytes give (5 - 2) / 2 = 1 character.
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return {};
    QString result((bytes.size() - 2) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = QChar(char16_t(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
    return result;
}

void TGpStructuredStorageEx::SaveStrings(const QString& name, const TStrings& strings)
{
    FStorage->WriteFile(RootedName(name), Internal::StringListToBytes(strings.ToStringList()));
}

void TGpStructuredStorageEx::LoadStrings(const QString& name, TStrings& strings)
{
    // The list is cleared first, so a missing inner file leaves it empty.
    strings.Clear();
    const QString rooted = RootedName(name);
    if (FStorage->FileExists(rooted))
        strings.AddStrings(Internal::StringListFromBytes(FStorage->ReadFile(rooted)));
}

void TGpStructuredStorageEx::SavePersistent(const QString& name, TPersistent* obj, bool asText)
{
    // The object is streamed to memory first, so a streaming failure leaves the container
    // unchanged.
    TMemoryStream stream;
    SavePersistentToStream(obj, stream, asText);
    FStorage->WriteFile(RootedName(name), stream.Bytes());
}

bool TGpStructuredStorageEx::LoadPersistent(const QString& name, TPersistent* obj)
{
    const QString rooted = RootedName(name);
    // False only when the inner file is missing; read and streaming errors propagate.
    if (!FStorage->FileExists(rooted))
        return false;
    std::unique_ptr<TStream> stream = FStorage->OpenFile(rooted, ssOpenInnerRead);
    LoadPersistentFromStream(obj, *stream);
    return true;
}

namespace Internal {

QStringList StringListFromBytes(const QByteArray& bytes)
{
    // Without a mark the default code page is used; with several matches, the last in the order
    // UTF-8, UTF-16LE, UTF-16BE wins. The mark's bytes are skipped before decoding.
    uint32_t codePage = DefaultTextCodePage();
    for (uint32_t marked : {CodePage::UTF8, CodePage::UTF16LE, CodePage::UTF16BE})
        if (PreambleLength(bytes, marked) > 0)
            codePage = marked;
    return SplitTextLines(DecodeText(bytes.mid(PreambleLength(bytes, codePage)), codePage));
}

QByteArray StringListToBytes(const QStringList& strings)
{
    // The UTF-8 byte-order mark; every line, the last included, ends with "\n", so an empty list
    // gives only the mark.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& s : strings) {
        bytes.append(s.toUtf8());
        bytes.append('\n');
    }
    return bytes;
}

} // namespace Internal
