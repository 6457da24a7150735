/*
 * Opens a Mach-O executable, or the chosen slice of a universal one, and walks its load commands
 * once per task, checking every size and range against the file. Each public method funnels into
 * RunTask, which for each task reads or rewrites library versions, the UUID, the highest virtual
 * address, the resource section and the symbol table. Library infos, the UUID, the string table
 * and the highest address carry over between runs and are cleared only by a load, so updates must
 * follow a load. TMachFile keeps every read inside the file and tracks its size as writes grow it.
 */
#include "Units/MachReader.h"

#include "Units/ExecutableIdentity.h"
#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Versions and libraries

int TDylibVersion::Versions(int index) const
{
    // FVersion packs the major number in its upper 16 bits and minor and patch in one byte each:
    // 0x00A0203 reads as 10, 2 and 3.
    switch (index) {
    case 0: return int(FVersion >> 16);
    case 1: return int((FVersion >> 8) & 0xFF);
    case 2: return int(FVersion & 0xFF);
    default: throw Exception(QStringLiteral("Version Idx out of bounds"));
    }
}

void TDylibVersion::SetVersions(int index, int value)
{
    // Setting major shifts the value into the upper 16 bits, so bits above 16 fall away. Minor and
    // patch keep only their low byte: 300 becomes 44. An index outside 0–2 is ignored, while
    // Versions throws for it.
    const uint32_t v = uint32_t(value);
    switch (index) {
    case 0: FVersion = (FVersion & 0xFFFF) | (v << 16); break;
    case 1: FVersion = (FVersion & 0xFFFF00FF) | ((v & 0xFF) << 8); break;
    case 2: FVersion = (FVersion & 0xFFFFFF00) | (v & 0xFF); break;
    default: break;
    }
}

QString TDylibVersion::VersionAsText() const
{
    return QStringLiteral("%1.%2.%3").arg(Versions(0)).arg(Versions(1)).arg(Versions(2));
}

void TDylibVersion::SetVersionAsText(const QString& text)
{
    // Only text of exactly three dot-separated parts changes the version; anything else leaves it
    // as it was.
    const QStringList parts = SplitString(text, QLatin1Char('.'));
    if (parts.size() != 3)
        return;
    const int major = int(StrToIntFolded(parts[0]));
    const int minor = int(StrToIntFolded(parts[1]));
    const int patch = int(StrToIntFolded(parts[2]));
    SetVersions(0, major);
    SetVersions(1, minor);
    SetVersions(2, patch);
}

QString TDylibInfo::AsText() const
{
    return QStringLiteral("%1: Current: %2  Compatibility: %3")
        .arg(FFileName, FCurrentVersion.VersionAsText(), FCompatibilityVersion.VersionAsText());
}

TDylibInfo& TDylibInfos::Items(int index) const
{
    // An index outside 0 to Count()-1 raises EListError rather than reaching the vector.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *FItems[size_t(index)];
}

TDylibInfo& TDylibInfos::Add()
{
    FItems.push_back(std::make_unique<TDylibInfo>());
    return *FItems.back();
}

// Names compare case-insensitively and the first match wins, so a duplicate later in the list is
// never returned.
TDylibInfo* TDylibInfos::Find(const QString& fileName) const
{
    for (const auto& item : FItems)
        if (item->FileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// File access with every range checked against the file

namespace {

constexpr uint64_t PageSize = 4096;

// Rounds up to the next multiple of 4096, leaving exact multiples alone: 4097 becomes 8192, 4096
// and 0 stay as they are.
uint64_t RoundUpToPage(uint64_t v) { return (v + PageSize - 1) / PageSize * PageSize; }

// Segment and section names fill 16 bytes without a terminator when they are that long, so strnlen
// stops at 16.
QString FixedName(const char (&name)[16]) { return QString::fromLatin1(name, qsizetype(strnlen(name, 16))); }

// One open Mach-O file; offsets given to ReadAt/WriteAt are absolute.
class TMachFile {
public:
    // The size is read once on opening; afterwards only WriteAt changes FSize, which keeps it
    // equal to the file's end.
    TMachFile(const QString& fileName, bool writable)
        : FName(fileName), FStream(fileName, writable ? fmOpenReadWrite : fmOpenRead), FSize(FStream.Size())
    {
    }

    uint64_t Size() const { return FSize; }
    const QString& Name() const { return FName; }

    [[noreturn]] void Damaged(const QString& what) const
    {
        throw EReadError(QStringLiteral("Invalid File: %1: %2").arg(FName, what));
    }

    void CheckRange(uint64_t offset, uint64_t count, const char* what) const
    {
        // Compares count with the room left after offset instead of adding them, so a huge offset
        // or count cannot wrap around: offset 100, count 50 in a 120-byte file fails because 50
        // exceeds the 20 bytes left.
        if (offset > FSize || count > FSize - offset)
            Damaged(QStringLiteral("%1 of %2 bytes at offset %3 exceeds the %4 bytes of the file")
                        .arg(QLatin1String(what)).arg(count).arg(offset).arg(FSize));
    }

    void ReadAt(uint64_t offset, void* buffer, uint64_t count, const char* what)
    {
        CheckRange(offset, count, what);
        FStream.SetPosition(int64_t(offset));
        FStream.ReadBuffer(buffer, int64_t(count));
    }

    QByteArray ReadBytesAt(uint64_t offset, uint64_t count, const char* what)
    {
        CheckRange(offset, count, what);
        FStream.SetPosition(int64_t(offset));
        return FStream.ReadBytes(int64_t(count));
    }

    // The value is taken as stored, with no byte swapping; a short file raises EReadError before
    // anything is copied.
    template <typename T> T Read(uint64_t offset, const char* what)
    {
        T value;
        ReadAt(offset, &value, sizeof value, what);
        return value;
    }

    // Writes go through the stream's buffer: a seek that could not empty it (a full disk) stays
    // where it was, so every write checks it stands where it means to write.
    void WriteAt(uint64_t offset, const void* buffer, uint64_t count)
    {
        if (FStream.Seek(int64_t(offset), TSeekOrigin::soBeginning) != int64_t(offset))
            CannotWrite();
        FStream.WriteBuffer(buffer, int64_t(count));
        // A write past the end grows the file, and the new size feeds later CheckRange calls and
        // the page-rounded offsets below.
        FSize = std::max<uint64_t>(FSize, offset + count);
    }

    // Everything written so far on the disk, or EWriteError.
    void Flush()
    {
        if (!FStream.Flush())
            CannotWrite();
    }

    [[noreturn]] void CannotWrite() const { throw EWriteError(QStringLiteral("Cannot write file \"%1\"").arg(FName)); }

    template <typename T> void Write(uint64_t offset, const T& value) { WriteAt(offset, &value, sizeof value); }

    // Zero bytes from the end of the file up to `end`.
    void PadTo(uint64_t end)
    {
        // Nothing is written when end is not beyond the current size: a 5000-byte file padded to
        // 8192 gets 3192 zero bytes.
        if (end > FSize) {
            const QByteArray zeros(qsizetype(end - FSize), '\0');
            WriteAt(FSize, zeros.constData(), uint64_t(zeros.size()));
        }
    }

private:
    QString FName;
    TFileStream FStream;
    uint64_t FSize;
};

[[noreturn]] void BadCommand(const QString& what, uint64_t offset)
{
    throw EAssertionFailed(QStringLiteral("Assertion failure: %1 (load command at offset %2)").arg(what).arg(offset));
}

// Only these three tasks open the file for writing; every other task, mptTestPatchSymbols
// included, opens it read-only.
bool Writes(TMachPatcher::TMachPatchTask task)
{
    return task == TMachPatcher::mptUpdateInfo || task == TMachPatcher::mptUpdateResources ||
           task == TMachPatcher::mptMergeSymbolsFromMapFile;
}

// The symbol's name in the string table, or empty when its index lies outside it.
QByteArray SymbolName(const QByteArray& strings, uint32_t strx)
{
    // An index at or past the table's size yields an empty name instead of reading outside it.
    if (strx >= uint32_t(strings.size()))
        return {};
    const char* start = strings.constData() + strx;
    // The length is bounded by the bytes left in the table, so an unterminated final name stops at
    // the table's end.
    return QByteArray(start, qsizetype(strnlen(start, size_t(strings.size() - strx))));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMachPatcher

TMachPatcher::TMachPatcher() : FResources(std::make_unique<TMemoryStream>()) {}
TMachPatcher::~TMachPatcher() = default;

// Each entry point maps to one task; the 64 variants make RunTask examine LC_SEGMENT_64 commands
// instead of LC_SEGMENT.
void TMachPatcher::LoadFromFile(const QString& fileName) { RunTask(fileName, mptLoadInfo, false); }
void TMachPatcher::PatchFile(const QString& fileName) { RunTask(fileName, mptUpdateInfo, false); }
void TMachPatcher::ExtractResources(const QString& fileName) { RunTask(fileName, mptExtractResources, false); }
void TMachPatcher::ExtractResources64(const QString& fileName) { RunTask(fileName, mptExtractResources, true); }

void TMachPatcher::UpdateResources(const QString& fileName)
{
    // The load run clears the state and gathers the highest segment address that the update run
    // places the moved resources after. The resources written are whatever FResources holds at
    // that point.
    RunTask(fileName, mptLoadInfo, false);
    RunTask(fileName, mptUpdateResources, false);
}

void TMachPatcher::UpdateResources64(const QString& fileName)
{
    RunTask(fileName, mptLoadInfo, true);
    RunTask(fileName, mptUpdateResources, true);
}

void TMachPatcher::PrintLCSymtab(const QString& fileName)
{
    QString out;
    RunTask(fileName, mptPrintLCSymtab, false, &out);
    // The text is converted to the local 8-bit encoding and flushed so it appears at once.
    std::fputs(out.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Appends to out without clearing what it already holds.
void TMachPatcher::PrintLCSymtab(const QString& fileName, QString& out)
{
    RunTask(fileName, mptPrintLCSymtab, false, &out);
}

void TMachPatcher::MergeSymbolsFroMapFile(const QString& fileName)
{
    RunTask(fileName, mptMergeSymbolsFromMapFile, false);
}

QString TMachPatcher::GetUUID() const
{
    return BuildIdToUUID(QByteArray(reinterpret_cast<const char*>(FUUID.data()), 16));
}

void TMachPatcher::LoadDefaults()
{
    struct TDefault {
        const char* Name;
        const char* Current;
        const char* Compatibility;
    };
    // Each row gives a library name with its current and compatibility versions as text, parsed by
    // SetVersionAsText: "1858.112.0" packs to 0x07427000.
    static const TDefault defaults[] = {
        {"/System/Library/Frameworks/AppKit.framework/Versions/C/AppKit", "2113.20.111", "45.0.0"},
        {"/System/Library/Frameworks/Cocoa.framework/Versions/A/Cocoa", "23.0.0", "1.0.0"},
        {"/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation", "1858.112.0", "150.0.0"},
        {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "1858.112.0", "300.0.0"},
        {"/usr/lib/libobjc.A.dylib", "228.0.0", "1.0.0"},
        {"/usr/lib/libSystem.B.dylib", "1311.100.3", "1.0.0"},
        {"/usr/lib/libz.1.dylib", "1.2.11", "1.0.0"},
        {"/System/Library/Frameworks/CoreGraphics.framework/Versions/A/CoreGraphics", "1557.5.4", "64.0.0"},
        {"/System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices", "1141.1.0", "1.0.0"},
        {"/usr/lib/libc++.1.dylib", "1300.23.0", "1.0.0"},
        {"/System/Library/Frameworks/CoreText.framework/Versions/A/CoreText", "1.0.0", "1.0.0"},
        {"/System/Library/Frameworks/ImageIO.framework/Versions/A/ImageIO", "1.0.0", "1.0.0"},
        {"/System/Library/Frameworks/CoreVideo.framework/Versions/A/CoreVideo", "1.5.0", "1.2.0"},
        {"/System/Library/Frameworks/CoreAudio.framework/Versions/A/CoreAudio", "1.0.0", "1.0.0"},
        {"", "0.0.0", "0.0.0"},
        {"", "0.0.0", "0.0.0"},
        {"", "0.0.0", "0.0.0"},
        {"", "0.0.0", "0.0.0"},
    };
    // Replaces any loaded list with the table's rows in table order.
    FDylibInfos.Clear();
    for (const TDefault& d : defaults) {
        TDylibInfo& info = FDylibInfos.Add();
        info.SetFileName(QString::fromLatin1(d.Name));
        info.CurrentVersion().SetVersionAsText(QString::fromLatin1(d.Current));
        info.CompatibilityVersion().SetVersionAsText(QString::fromLatin1(d.Compatibility));
    }
}

void TMachPatcher::RunTask(const QString& fileName, TMachPatchTask task, bool segments64, QString* out)
{
    FFileName = fileName;
    // Only a load resets the gathered state; other tasks rely on what the last load left, such as
    // mptUpdateInfo looking up FDylibInfos by name.
    if (task == mptLoadInfo) {
        FDylibInfos.Clear();
        FUUID.fill(0);
        FRawStringTable.clear();
        FMaxVMAddr = 0;
    }
    TMachFile file(fileName, Writes(task));
    // A file smaller than the 32-bit header cannot even hold a magic number worth checking.
    if (file.Size() < sizeof(Tmach_header))
        throw EReadError(QStringLiteral("Invalid File: %1").arg(fileName));

    // A universal file: take the last 32-bit slice; with none (a build for 64-bit machines
    // only), the first slice.
    uint64_t base = 0;
    bool universal = false;
    Tmach_header header32 = file.Read<Tmach_header>(0, "Mach-O header");
    // The universal header is stored big-endian, so its magic and architecture fields are swapped
    // before use, unlike the Mach-O header's.
    if (qFromBigEndian(header32.magic) == FAT_MAGIC) {
        universal = true;
        const uint32_t count = qFromBigEndian(file.Read<Tfat_header>(0, "universal header").nfat_arch);
        if (count == 0)
            throw EReadError(QStringLiteral("Invalid File: %1: a universal file without architectures").arg(fileName));
        file.CheckRange(sizeof(Tfat_header), uint64_t(count) * sizeof(Tfat_arch), "architecture table");
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            const Tfat_arch arch = file.Read<Tfat_arch>(sizeof(Tfat_header) + uint64_t(i) * sizeof(Tfat_arch),
                                                        "architecture record");
            const uint32_t cputype = qFromBigEndian(uint32_t(arch.cputype));
            const uint32_t offset = qFromBigEndian(arch.offset);
            // A slice whose cputype has zero upper 16 bits always replaces base, so the last such
            // slice wins; slice 0 is taken only while none has been found. For slices 64-bit,
            // 32-bit, 64-bit, base ends at the second slice's offset.
            if ((cputype >> 16) == 0 || (!found && i == 0)) {
                base = offset;
                found = (cputype >> 16) == 0;
            }
        }
        header32 = file.Read<Tmach_header>(base, "Mach-O header");
    }
    // Only mptUpdateInfo may write a universal file, since it rewrites commands in place without
    // growing it. This also means base is 0 for every task that appends data.
    if (universal && Writes(task) && task != mptUpdateInfo)
        throw ENotSupportedException(
            QStringLiteral("%1: a universal file cannot grow; rewrite its architectures before joining them").arg(fileName));

    uint64_t headerSize;
    uint32_t ncmds, sizeofcmds;
    bool file64;
    // The magic is compared in host byte order, so a header whose magic is neither MH_MAGIC_64 nor
    // MH_MAGIC as read raises EReadError.
    if (header32.magic == MH_MAGIC_64) {
        const Tmach_header_64 h = file.Read<Tmach_header_64>(base, "Mach-O header");
        headerSize = sizeof h;
        ncmds = h.ncmds;
        sizeofcmds = h.sizeofcmds;
        file64 = true;
    } else if (header32.magic == MH_MAGIC) {
        headerSize = sizeof header32;
        ncmds = header32.ncmds;
        sizeofcmds = header32.sizeofcmds;
        file64 = false;
    } else {
        throw EReadError(QStringLiteral("Invalid File: %1").arg(fileName));
    }
    const uint64_t commandsStart = base + headerSize;
    // The whole command area must lie inside the file before any command is read, so later reads
    // only need to stay within commandsEnd.
    file.CheckRange(commandsStart, sizeofcmds, "load commands");
    const uint64_t commandsEnd = commandsStart + sizeofcmds;

    bool resourcesMoved = false;
    uint64_t pos = commandsStart;
    for (uint32_t i = 0; i < ncmds; ++i) {
        // Every command needs room for its 8-byte header: with 100 bytes of commands and pos 96
        // bytes in, the 4 left raise EAssertionFailed.
        if (commandsEnd - pos < sizeof(Tload_command))
            BadCommand(QStringLiteral("load command %1 of %2 lies past the %3 bytes of commands").arg(i).arg(ncmds).arg(sizeofcmds), pos);
        const Tload_command lc = file.Read<Tload_command>(pos, "load command");
        // A cmdsize of at least the header size keeps pos advancing; one that fits the bytes left
        // keeps the walk inside the command area.
        if (lc.cmdsize < sizeof(Tload_command) || lc.cmdsize > commandsEnd - pos)
            BadCommand(QStringLiteral("command size %1 does not fit the %2 bytes of commands left").arg(lc.cmdsize).arg(commandsEnd - pos), pos);

        if (lc.cmd == LC_LOAD_DYLIB) {
            if (lc.cmdsize < sizeof(Tdylib_command))
                BadCommand(QStringLiteral("library command of %1 bytes").arg(lc.cmdsize), pos);
            Tdylib_command dc = file.Read<Tdylib_command>(pos, "library command");
            // The name must start after the fixed part of the command and before its end, so the
            // bytes read for it are never empty.
            if (dc.dylib.name < sizeof(Tdylib_command) || dc.dylib.name >= lc.cmdsize)
                BadCommand(QStringLiteral("library name offset %1 outside the command's %2 bytes").arg(dc.dylib.name).arg(lc.cmdsize), pos);
            const QByteArray raw = file.ReadBytesAt(pos + dc.dylib.name, lc.cmdsize - dc.dylib.name, "library name");
            // The name is cut at its first NUL; without one it runs to the end of the command.
            const QString name = QString::fromUtf8(raw.constData(), qsizetype(strnlen(raw.constData(), size_t(raw.size()))));
            if (task == mptLoadInfo) {
                TDylibInfo& info = FDylibInfos.Add();
                info.SetFileName(name);
                info.CurrentVersion().SetVersion(dc.dylib.current_version);
                info.CompatibilityVersion().SetVersion(dc.dylib.compatibility_version);
            } else if (task == mptUpdateInfo) {
                // Only the version fields change and the record is written back at the same place,
                // so the command's size and name stay the same. Libraries missing from FDylibInfos
                // are left untouched.
                if (TDylibInfo* info = FDylibInfos.Find(name)) {
                    dc.dylib.current_version = info->CurrentVersion().Version();
                    dc.dylib.compatibility_version = info->CompatibilityVersion().Version();
                    file.Write(pos, dc);
                }
            }
        } else if (lc.cmd == LC_UUID) {
            // A UUID command of any other size is rejected for every task, even those that ignore
            // its contents.
            if (lc.cmdsize != sizeof(Tuuid_command))
                BadCommand(QStringLiteral("UUID command of %1 bytes, not 24").arg(lc.cmdsize), pos);
            if (task == mptLoadInfo) {
                const Tuuid_command uc = file.Read<Tuuid_command>(pos, "UUID command");
                std::copy(std::begin(uc.uuid), std::end(uc.uuid), FUUID.begin());
            }
        } else if (lc.cmd == (segments64 ? LC_SEGMENT_64 : LC_SEGMENT)) {
            // Which segment command is examined follows the caller's segments64, not the file's
            // own form; commands of the other kind are skipped.
            const uint64_t segSize = segments64 ? sizeof(Tsegment_command_64) : sizeof(Tsegment_command);
            const uint64_t sectSize = segments64 ? sizeof(Tsection_64) : sizeof(Tsection);
            if (lc.cmdsize < segSize)
                BadCommand(QStringLiteral("segment command of %1 bytes").arg(lc.cmdsize), pos);
            // Both record forms begin alike up to the name; the rest is read per form.
            Tsegment_command seg32{};
            Tsegment_command_64 seg64{};
            uint64_t vmaddr, vmsize;
            uint32_t nsects;
            char segname[16];
            if (segments64) {
                seg64 = file.Read<Tsegment_command_64>(pos, "segment command");
                vmaddr = seg64.vmaddr;
                vmsize = seg64.vmsize;
                nsects = seg64.nsects;
                std::memcpy(segname, seg64.segname, 16);
            } else {
                seg32 = file.Read<Tsegment_command>(pos, "segment command");
                vmaddr = seg32.vmaddr;
                vmsize = seg32.vmsize;
                nsects = seg32.nsects;
                std::memcpy(segname, seg32.segname, 16);
            }
            // The command must hold exactly its header plus nsects section records, which keeps
            // every section read below inside it.
            if (lc.cmdsize != segSize + uint64_t(nsects) * sectSize)
                BadCommand(QStringLiteral("segment command of %1 bytes for %2 sections").arg(lc.cmdsize).arg(nsects), pos);
            if (vmsize > UINT64_MAX - vmaddr)
                file.Damaged(QStringLiteral("segment %1 ends past the address space").arg(FixedName(segname)));
            // FMaxVMAddr becomes the highest segment end seen; an end that would wrap past 2^64
            // has already been rejected.
            FMaxVMAddr = std::max(FMaxVMAddr, vmaddr + vmsize);
            // Resource sections are looked at only when extracting or updating resources, and only
            // sections named __rsrc inside a __RSRC segment.
            if (FixedName(segname) == QLatin1String("__RSRC") &&
                (task == mptExtractResources || task == mptUpdateResources)) {
                for (uint32_t s = 0; s < nsects; ++s) {
                    const uint64_t sectPos = pos + segSize + uint64_t(s) * sectSize;
                    Tsection sect32{};
                    Tsection_64 sect64{};
                    uint64_t offset, size;
                    char sectname[16];
                    if (segments64) {
                        sect64 = file.Read<Tsection_64>(sectPos, "section record");
                        offset = sect64.offset;
                        size = sect64.size;
                        std::memcpy(sectname, sect64.sectname, 16);
                    } else {
                        sect32 = file.Read<Tsection>(sectPos, "section record");
                        offset = sect32.offset;
                        size = sect32.size;
                        std::memcpy(sectname, sect32.sectname, 16);
                    }
                    if (FixedName(sectname) != QLatin1String("__rsrc"))
                        continue;
                    if (task == mptExtractResources) {
                        auto resources = std::make_unique<TMemoryStream>();
                        // The section's offset is relative to the slice, hence base is added. When
                        // several __rsrc sections exist, the last one read is kept.
                        resources->WriteBytes(file.ReadBytesAt(base + offset, size, "resource section"));
                        resources->SetPosition(0);
                        FResources = std::move(resources);
                        continue;
                    }
                    // Move the resources behind everything else, in file and in memory.
                    const uint64_t newOffset = RoundUpToPage(file.Size());
                    const uint64_t newAddress = RoundUpToPage(FMaxVMAddr);
                    const uint64_t newSize = RoundUpToPage(uint64_t(FResources->Size()));
                    if (!segments64 && (newOffset > UINT32_MAX || newAddress + newSize > UINT32_MAX))
                        throw EWriteError(QStringLiteral("%1: the resources do not fit in a 32-bit file").arg(fileName));
                    // A section's file offset has 32 bits in the 64-bit form too.
                    if (newOffset > UINT32_MAX)
                        throw EWriteError(QStringLiteral("%1: the resources cannot start beyond 4 GB of the file").arg(fileName));
                    // The round-up adds at most 4095, so this keeps newAddress plus newSize within
                    // 64 bits.
                    if (FMaxVMAddr > UINT64_MAX - PageSize - newSize)
                        throw EWriteError(QStringLiteral("%1: the resources do not fit in the address space").arg(fileName));
                    // The new address is kept for the _SysinitResSym symbol, which the LC_SYMTAB
                    // branch patches.
                    FSymtableNewAddress = newAddress;
                    // The resources first and on the disk, then the records that point at them: a
                    // file that cannot grow keeps records that describe it.
                    file.PadTo(newOffset);
                    file.WriteAt(newOffset, FResources->Memory(), uint64_t(FResources->Size()));
                    file.PadTo(newOffset + newSize);
                    file.Flush();
                    // The offsets stored in the records are taken as slice-relative, which holds
                    // because base is 0 for this task.
                    if (segments64) {
                        seg64.vmaddr = newAddress;
                        seg64.vmsize = newSize;
                        seg64.fileoff = newOffset;
                        seg64.filesize = newSize;
                        sect64.addr = newAddress;
                        sect64.size = newSize;
                        sect64.offset = uint32_t(newOffset);
                        file.Write(pos, seg64);
                        file.Write(sectPos, sect64);
                    } else {
                        seg32.vmaddr = uint32_t(newAddress);
                        seg32.vmsize = uint32_t(newSize);
                        seg32.fileoff = uint32_t(newOffset);
                        seg32.filesize = uint32_t(newSize);
                        sect32.addr = uint32_t(newAddress);
                        sect32.size = uint32_t(newSize);
                        sect32.offset = uint32_t(newOffset);
                        file.Write(pos, seg32);
                        file.Write(sectPos, sect32);
                    }
                    // Raising FMaxVMAddr places a second __rsrc section after the first instead of
                    // on top of it.
                    FMaxVMAddr = std::max(FMaxVMAddr, newAddress + newSize);
                    // The symbol patch below happens only when LC_SYMTAB comes after the __RSRC
                    // segment in command order, since the flag is set only here.
                    resourcesMoved = true;
                }
            }
        } else if (lc.cmd == LC_SYMTAB) {
            if (lc.cmdsize != sizeof(Tsymtab_command))
                BadCommand(QStringLiteral("symbol table command of %1 bytes, not 24").arg(lc.cmdsize), pos);
            if (task == mptMergeSymbolsFromMapFile || task == mptUpdateResources ||
                task == mptPrintLCSymtab || task == mptTestPatchSymbols) {
                // These four tasks read the table and the strings; every other task skips both
                // reads.
                Tsymtab_command st = file.Read<Tsymtab_command>(pos, "symbol table command");
                // The record size follows the file, whatever kind of segments the task examines.
                const uint64_t nlistSize = file64 ? sizeof(Tnlist_64) : sizeof(Tnlist);
                // Symbol and string offsets are relative to the slice; the reads raise EReadError
                // when either table runs past the file.
                const QByteArray symbols = file.ReadBytesAt(base + st.symoff, uint64_t(st.nsyms) * nlistSize, "symbol table");
                FRawStringTable = file.ReadBytesAt(base + st.stroff, st.strsize, "string table");
                if (task == mptMergeSymbolsFromMapFile) {
                    // The symbols are copied to the page-rounded end of the file, with the strings
                    // right behind them.
                    const uint64_t newSymOff = RoundUpToPage(file.Size());
                    const uint64_t newStrOff = newSymOff + uint64_t(symbols.size());
                    // The command stores both offsets in 32 bits, so the copies must end below 4
                    // GB.
                    if (newStrOff + uint64_t(FRawStringTable.size()) > UINT32_MAX)
                        throw EWriteError(QStringLiteral("%1: the symbol table does not fit below 4 GB").arg(fileName));
                    file.PadTo(newSymOff);
                    file.WriteAt(newSymOff, symbols.constData(), uint64_t(symbols.size()));
                    file.WriteAt(newStrOff, FRawStringTable.constData(), uint64_t(FRawStringTable.size()));
                    file.Flush();   // the table's copy on the disk before the command points at it
                    st.symoff = uint32_t(newSymOff);
                    st.stroff = uint32_t(newStrOff);
                    file.Write(pos, st);
                } else if (task == mptUpdateResources || task == mptPrintLCSymtab) {
                    // The symbol bytes hold exactly nsyms records, so each copy below stays inside
                    // them.
                    for (uint32_t s = 0; s < st.nsyms; ++s) {
                        const uint64_t at = uint64_t(s) * nlistSize;
                        uint32_t strx;
                        uint64_t value;
                        if (file64) {
                            Tnlist_64 n;
                            std::memcpy(&n, symbols.constData() + at, sizeof n);
                            strx = n.n_strx;
                            value = n.n_value;
                        } else {
                            Tnlist n;
                            std::memcpy(&n, symbols.constData() + at, sizeof n);
                            strx = n.n_strx;
                            value = n.n_value;
                        }
                        const QByteArray name = SymbolName(FRawStringTable, strx);
                        // Each symbol prints as its name, a space and its value in decimal.
                        if (task == mptPrintLCSymtab && out) {
                            *out += QString::fromUtf8(name) + ' ' + QString::number(value) + '\n';
                        } else if (task == mptUpdateResources && resourcesMoved && name == "_SysinitResSym") {
                            // The offset of 8 holds because n_strx, n_type, n_sect and n_desc take
                            // 4, 1, 1 and 2 bytes, and the value is written with the width of the
                            // file's form.
                            const uint64_t valueAt = base + st.symoff + at + 8; // n_value in both forms
                            if (file64)
                                file.Write(valueAt, FSymtableNewAddress);
                            else
                                file.Write(valueAt, uint32_t(FSymtableNewAddress));
                        }
                    }
                }
            }
        }
        // Commands are laid out back to back, so each one's cmdsize leads to the next.
        pos += lc.cmdsize;
    }
    // The final flush puts any buffered writes on the disk, turning a failure there into
    // EWriteError instead of a silent loss.
    if (Writes(task))
        file.Flush();
}
