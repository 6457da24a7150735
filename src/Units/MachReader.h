// Reader and patcher of Mach-O executables: the linked libraries with their versions, the build's
// UUID, the resource section (segment "__RSRC", section "__rsrc") and the symbol table. One
// TMachPatcher per caller and thread. Every offset, count and size read from a file is checked
// against the file before use: a file that is no Mach-O, or a damaged one, raises EReadError
// ("Invalid File: …"); inconsistent load-command sizes raise EAssertionFailed naming the offset.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Streams.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the Mach-O records are read in place");

// The records of the Mach-O format, little-endian as x86 and ARM files store them (the universal
// header and its architecture records are big-endian and converted after reading).
constexpr uint32_t MH_MAGIC = 0xFEEDFACE;
constexpr uint32_t MH_MAGIC_64 = 0xFEEDFACF;
constexpr uint32_t FAT_MAGIC = 0xCAFEBABE; // as read big-endian
constexpr uint32_t LC_SEGMENT = 0x1;
constexpr uint32_t LC_SYMTAB = 0x2;
constexpr uint32_t LC_LOAD_DYLIB = 0xC;
constexpr uint32_t LC_SEGMENT_64 = 0x19;
constexpr uint32_t LC_UUID = 0x1B;

struct Tmach_header {
    uint32_t magic;
    int32_t cputype;
    int32_t cpusubtype;
    uint32_t filetype;
    uint32_t ncmds;
    uint32_t sizeofcmds;
    uint32_t flags;
};

struct Tmach_header_64 {
    uint32_t magic;
    int32_t cputype;
    int32_t cpusubtype;
    uint32_t filetype;
    uint32_t ncmds;
    uint32_t sizeofcmds;
    uint32_t flags;
    uint32_t reserved;
};

struct Tfat_header {
    uint32_t magic;
    uint32_t nfat_arch;
};

struct Tfat_arch {
    int32_t cputype;
    int32_t cpusubtype;
    uint32_t offset;
    uint32_t size;
    uint32_t align;
};

struct Tload_command {
    uint32_t cmd;
    uint32_t cmdsize;
};

struct Tdylib {
    uint32_t name; // offset of the install name from the start of the load command
    uint32_t timestamp;
    uint32_t current_version;
    uint32_t compatibility_version;
};

struct Tdylib_command {
    uint32_t cmd;
    uint32_t cmdsize;
    Tdylib dylib;
};

struct Tuuid_command {
    uint32_t cmd;
    uint32_t cmdsize;
    uint8_t uuid[16];
};

struct Tsegment_command {
    uint32_t cmd;
    uint32_t cmdsize;
    char segname[16];
    uint32_t vmaddr;
    uint32_t vmsize;
    uint32_t fileoff;
    uint32_t filesize;
    int32_t maxprot;
    int32_t initprot;
    uint32_t nsects;
    uint32_t flags;
};

struct Tsegment_command_64 {
    uint32_t cmd;
    uint32_t cmdsize;
    char segname[16];
    uint64_t vmaddr;
    uint64_t vmsize;
    uint64_t fileoff;
    uint64_t filesize;
    int32_t maxprot;
    int32_t initprot;
    uint32_t nsects;
    uint32_t flags;
};

struct Tsection {
    char sectname[16];
    char segname[16];
    uint32_t addr;
    uint32_t size;
    uint32_t offset;
    uint32_t align;
    uint32_t reloff;
    uint32_t nreloc;
    uint32_t flags;
    uint32_t reserved1;
    uint32_t reserved2;
};

struct Tsection_64 {
    char sectname[16];
    char segname[16];
    uint64_t addr;
    uint64_t size;
    uint32_t offset;
    uint32_t align;
    uint32_t reloff;
    uint32_t nreloc;
    uint32_t flags;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t reserved3;
};

struct Tsymtab_command {
    uint32_t cmd;
    uint32_t cmdsize;
    uint32_t symoff;
    uint32_t nsyms;
    uint32_t stroff;
    uint32_t strsize;
};

struct Tdysymtab_command {
    uint32_t cmd;
    uint32_t cmdsize;
    uint32_t ilocalsym, nlocalsym, iextdefsym, nextdefsym, iundefsym, nundefsym;
    uint32_t tocoff, ntoc, modtaboff, nmodtab, extrefsymoff, nextrefsyms;
    uint32_t indirectsymoff, nindirectsyms, extreloff, nextrel, locreloff, nlocrel;
};

struct Tnlist {
    uint32_t n_strx;
    uint8_t n_type;
    uint8_t n_sect;
    int16_t n_desc;
    uint32_t n_value;
};

struct Tnlist_64 {
    uint32_t n_strx;
    uint8_t n_type;
    uint8_t n_sect;
    uint16_t n_desc;
    uint64_t n_value;
};

static_assert(sizeof(Tmach_header) == 28 && sizeof(Tmach_header_64) == 32 && sizeof(Tfat_arch) == 20);
static_assert(sizeof(Tsegment_command) == 56 && sizeof(Tsegment_command_64) == 72);
static_assert(sizeof(Tsection) == 68 && sizeof(Tsection_64) == 80);
static_assert(sizeof(Tsymtab_command) == 24 && sizeof(Tdysymtab_command) == 80);
static_assert(sizeof(Tnlist) == 12 && sizeof(Tnlist_64) == 16 && sizeof(Tuuid_command) == 24);

// A packed library version: major in the high 16 bits, minor in bits 8..15, patch in the low 8.
class TDylibVersion : public TObject {
public:
    uint32_t Version() const { return FVersion; }
    void SetVersion(uint32_t v) { FVersion = v; }
    // Index 0 major, 1 minor, 2 patch; another index raises "Version Idx out of bounds" when read
    // and changes nothing when written.
    int Versions(int index) const;
    void SetVersions(int index, int value);
    QString VersionAsText() const;
    // Takes only a text of exactly three parts separated by "."; digits of other scripts count.
    // A part that is no number raises EConvertError.
    void SetVersionAsText(const QString& text);

private:
    uint32_t FVersion = 0;
};

// One linked library: its install name and versions.
class TDylibInfo : public TObject {
public:
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    TDylibVersion& CurrentVersion() { return FCurrentVersion; }
    const TDylibVersion& CurrentVersion() const { return FCurrentVersion; }
    TDylibVersion& CompatibilityVersion() { return FCompatibilityVersion; }
    const TDylibVersion& CompatibilityVersion() const { return FCompatibilityVersion; }
    // "name: Current: a.b.c  Compatibility: d.e.f"
    QString AsText() const;

private:
    QString FFileName;
    TDylibVersion FCurrentVersion;
    TDylibVersion FCompatibilityVersion;
};

// The linked libraries in load-command order; owns its items.
class TDylibInfos : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    TDylibInfo& Items(int index) const; // EListError out of range
    TDylibInfo& Add();
    void Clear() { FItems.clear(); }
    // The first item whose file name equals fileName without regard to case, or nullptr.
    TDylibInfo* Find(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<TDylibInfo>> FItems;
};

class TMachPatcher : public TObject {
public:
    enum TMachPatchTask {
        mptLoadInfo,
        mptUpdateInfo,
        mptExtractResources,
        mptUpdateResources,
        mptPrintLCSymtab,
        mptMergeSymbolsFromMapFile,
        mptTestPatchSymbols
    };

    TMachPatcher();
    ~TMachPatcher() override;

    TDylibInfos& DylibInfos() { return FDylibInfos; }
    TMemoryStream& Resources() { return *FResources; }
    const QString& FileName() const { return FFileName; }
    uint64_t MaxVMAddr() const { return FMaxVMAddr; }

    // Reads the libraries and the UUID. EFOpenError when the file cannot be opened.
    void LoadFromFile(const QString& fileName);
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case; zeros until a UUID was read.
    QString GetUUID() const;
    // Rewrites the versions of every linked library that DylibInfos names.
    void PatchFile(const QString& fileName);
    // Copies section "__rsrc" of segment "__RSRC" into Resources (32-bit, 64-bit segments).
    void ExtractResources(const QString& fileName);
    void ExtractResources64(const QString& fileName);
    // Writes Resources at the end of the file as its new resource section and points the symbol
    // "_SysinitResSym" at it. Only for a single-architecture file.
    void UpdateResources(const QString& fileName);
    void UpdateResources64(const QString& fileName);
    // Writes "name value" for every symbol (value in decimal) to the standard output, or to out.
    void PrintLCSymtab(const QString& fileName);
    void PrintLCSymtab(const QString& fileName, QString& out);
    // Moves the symbol table and its strings to the end of the file (single-architecture only).
    void MergeSymbolsFroMapFile(const QString& fileName);
    // Fills DylibInfos with the system libraries and the versions PatchFile writes.
    void LoadDefaults();

private:
    void RunTask(const QString& fileName, TMachPatchTask task, bool segments64, QString* out = nullptr);

    TDylibInfos FDylibInfos;
    std::array<uint8_t, 16> FUUID{};
    std::unique_ptr<TMemoryStream> FResources;
    uint64_t FMaxVMAddr = 0;
    QByteArray FRawStringTable;
    uint64_t FSymtableNewAddress = 0;
    QString FFileName;
};
