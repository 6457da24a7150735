/*
 * Reads the GNU build id from an ELF file and formats it as a UUID string. TElfImage opens the
 * file, checks the identification bytes and takes the class and byte order from them. Every later
 * read goes through Bytes, which checks the range against the file size. ReadElfBuildId passes
 * note segments from the program headers first, then note sections, to FindBuildId, which walks
 * the notes inside each. ExecutableUUID applies this to the running program and turns any
 * Exception into the UUID form of an empty id.
 */
#include "Units/ExecutableIdentity.h"

#include "Platform/Rtl/Streams.h"

#include <QtEndian>

namespace {

// Standard ELF values: the note segment type, the note section type and the GNU build-id note
// type.
constexpr uint32_t PT_NOTE = 4;
constexpr uint32_t SHT_NOTE = 7;
constexpr uint32_t NT_GNU_BUILD_ID = 3;

// Every field is read through Field, which checks the range against the file and converts the
// byte order; only the headers and notes are read, not the whole executable.
class TElfImage {
public:
    explicit TElfImage(const QString& fileName)
        : FName(fileName), FStream(fileName, fmOpenRead), FSize(uint64_t(FStream.Size()))
    {
        const QByteArray ident = FSize >= 16 ? Bytes(0, 16, "ELF identification") : QByteArray();
        // A file shorter than 16 bytes yields an empty ident and fails this test.
        if (!ident.startsWith("\x7F" "ELF"))
            throw EReadError(QStringLiteral("Invalid File: %1").arg(fileName));
        // Only class 1 or 2 (32- or 64-bit) and encoding 1 or 2 (little- or big-endian) are
        // accepted.
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
            Damaged(QStringLiteral("unknown ELF class %1 or byte order %2").arg(int(ident[4])).arg(int(ident[5])));
        FIs64 = ident[4] == 2;
        FBigEndian = ident[5] == 2;
    }

    bool Is64() const { return FIs64; }

    [[noreturn]] void Damaged(const QString& what) const
    {
        throw EReadError(QStringLiteral("Invalid File: %1: %2").arg(FName, what));
    }

    void Check(uint64_t offset, uint64_t count, const char* what) const
    {
        // Written as a subtraction so that offset + count cannot overflow: with a 100-byte file,
        // offset 90 and count 20 fail because 20 > 10.
        if (offset > FSize || count > FSize - offset)
            Damaged(QStringLiteral("%1 of %2 bytes at offset %3 exceeds the %4 bytes of the file")
                        .arg(QLatin1String(what)).arg(count).arg(offset).arg(FSize));
    }

    // An unsigned field of 1, 2, 4 or 8 bytes.
    uint64_t Field(uint64_t offset, int width, const char* what) const
    {
        const QByteArray bytes = Bytes(offset, uint64_t(width), what);
        const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
        switch (width) {
        case 2: return FBigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        case 4: return FBigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        case 8: return FBigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
        // Width 1, and any width not listed, reads a single byte.
        default: return *p;
        }
    }

    // A field of the file's address width.
    uint64_t Word(uint64_t offset, const char* what) const { return Field(offset, FIs64 ? 8 : 4, what); }

    QByteArray Bytes(uint64_t offset, uint64_t count, const char* what) const
    {
        Check(offset, count, what);
        // FStream is mutable so that const readers can move its position.
        FStream.SetPosition(int64_t(offset));
        return FStream.ReadBytes(int64_t(count));
    }

    // The build id among the notes of [offset, offset + size), or empty.
    QByteArray FindBuildId(uint64_t offset, uint64_t size, uint64_t align) const
    {
        Check(offset, size, "note segment");
        // Any alignment other than 8, including 0 and 1, is taken as 4.
        align = align == 8 ? 8 : 4;
        // Name and description each start on the alignment, counted from the segment's start.
        auto aligned = [offset, align](uint64_t at) { return offset + (at - offset + align - 1) / align * align; };
        uint64_t pos = offset;
        const uint64_t end = offset + size;
        // Each note starts with a 12-byte header holding the name size, the description size and
        // the type.
        while (end - pos >= 12) {
            const uint64_t namesz = Field(pos, 4, "note header");
            const uint64_t descsz = Field(pos + 4, 4, "note header");
            const uint64_t type = Field(pos + 8, 4, "note header");
            const uint64_t name = pos + 12;
            // Name and description are checked against the segment end before either is read, so a
            // note cannot reach past its segment.
            if (namesz > end - name || aligned(name + namesz) > end || descsz > end - aligned(name + namesz))
                Damaged(QStringLiteral("note at offset %1 runs past its segment").arg(pos));
            const uint64_t desc = aligned(name + namesz);
            // Matched by type and by the four-byte name "GNU" with its terminating NUL.
            if (type == NT_GNU_BUILD_ID && namesz == 4 && Bytes(name, 4, "note name") == QByteArray("GNU", 4))
                return Bytes(desc, descsz, "build id");
            // Stops when the next note would start at or beyond the end.
            if (aligned(desc + descsz) >= end)
                break;
            pos = aligned(desc + descsz);
        }
        return {};
    }

private:
    QString FName;
    mutable TFileStream FStream;
    uint64_t FSize;
    bool FIs64 = false;
    bool FBigEndian = false;
};

} // namespace

QByteArray ReadElfBuildId(const QString& fileName)
{
    const TElfImage elf(fileName);
    const bool is64 = elf.Is64();
    // Program headers first: an executable always has them, stripped or not.
    const uint64_t phoff = elf.Word(is64 ? 32 : 28, "ELF header");
    const uint64_t phentsize = elf.Field(is64 ? 54 : 42, 2, "ELF header");
    const uint64_t phnum = elf.Field(is64 ? 56 : 44, 2, "ELF header");
    // Entries smaller than a standard program header would make the fixed field offsets below read
    // into the next entry.
    if (phnum > 0 && phentsize < (is64 ? 56u : 32u))
        elf.Damaged(QStringLiteral("program header entries of %1 bytes").arg(phentsize));
    // phnum and phentsize are 16-bit fields, so their product cannot overflow.
    elf.Check(phoff, phnum * phentsize, "program header table");
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t ph = phoff + i * phentsize;
        if (elf.Field(ph, 4, "program header") != PT_NOTE)
            continue;
        const uint64_t offset = elf.Word(ph + (is64 ? 8 : 4), "program header");
        const uint64_t size = elf.Word(ph + (is64 ? 32 : 16), "program header");
        const uint64_t align = elf.Word(ph + (is64 ? 48 : 28), "program header");
        const QByteArray id = elf.FindBuildId(offset, size, align);
        if (!id.isEmpty())
            return id;
    }
    // Then the note sections (object files and some libraries have no program headers).
    const uint64_t shoff = elf.Word(is64 ? 40 : 32, "ELF header");
    const uint64_t shentsize = elf.Field(is64 ? 58 : 46, 2, "ELF header");
    const uint64_t shnum = elf.Field(is64 ? 60 : 48, 2, "ELF header");
    // The same size check for section headers, whose standard entry is 64 or 40 bytes.
    if (shnum > 0 && shentsize < (is64 ? 64u : 40u))
        elf.Damaged(QStringLiteral("section header entries of %1 bytes").arg(shentsize));
    elf.Check(shoff, shnum * shentsize, "section header table");
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint64_t sh = shoff + i * shentsize;
        if (elf.Field(sh + 4, 4, "section header") != SHT_NOTE)
            continue;
        const uint64_t offset = elf.Word(sh + (is64 ? 24 : 16), "section header");
        const uint64_t size = elf.Word(sh + (is64 ? 32 : 20), "section header");
        const uint64_t align = elf.Word(sh + (is64 ? 48 : 32), "section header");
        const QByteArray id = elf.FindBuildId(offset, size, align);
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString BuildIdToUUID(const QByteArray& buildId)
{
    QByteArray bytes = buildId.left(16);
    // Longer ids keep their first 16 bytes and shorter ones are padded with zero bytes, so the hex
    // text always has 32 digits, split 8-4-4-4-12.
    bytes.append(16 - bytes.size(), '\0');
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20);
}

QString ExecutableUUID()
{
    try {
        // /proc/self/exe names the file of the running program.
        return BuildIdToUUID(ReadElfBuildId(QStringLiteral("/proc/self/exe")));
    } catch (const Exception&) {
        return BuildIdToUUID({});
    }
}
