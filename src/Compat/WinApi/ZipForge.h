// The program's zip archive component: open an archive file or stream, add entries from streams,
// extract entries to streams, and search entries by mask.
#pragma once

#include "Compat/WinApi/ZipFile.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <cstdint>
#include <memory>

class TStream;
class TZipForge;

enum TZFCompressionLevel : uint8_t { clNone, clFastest, clNormal, clMax };

// Search state inside the search record; only ItemNo and CFindMask are used.
struct TInternalSearchRec {
    int32_t ItemNo = 0;   // index of the entry last examined
    QString CFindMask;    // the mask with "/" separators
    bool FWildCards = false;
    int32_t FFindAttr = 0;
    QString ExclusionMask;
    bool UseProperties = false;
};

// One entry as FindFirst/FindNext report it.
struct TZFArchiveItem {
    QString FileName;         // the name after the last "/"
    QString StoredPath;       // the folder part up to and including the last "/", "" at the root
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    double CompressionRate = 0; // percent saved; 0 for an empty entry
    bool Encrypted = false;
    uint16_t LastModFileDate = 0; // MS-DOS date
    uint16_t LastModFileTime = 0; // MS-DOS time
    int32_t CRC = 0;
    uint32_t ExternalFileAttributes = 0;
    QString Comment;
    TInternalSearchRec Handle;
};

// The component's own error. NativeError is the code raised, ErrorCode the number of its message
// (0, "Unknown error", for a code without one). This component raises only code 6.
class EZFException : public Exception {
public:
    EZFException(int32_t nativeError, const TZipForge* component);
    int32_t ErrorCode = 0;
    int32_t NativeError = 0;
};

// Owns the open archive object (FZip) and frees it when reopened or destroyed. Used by one thread
// at a time. Damaged archives raise EZipFormatError from the archive object; names of entries are
// handed out as stored, so callers that write them into a folder go through ZipEntryTargetPath.
// The component's name (TComponent) prefixes the messages of EZFException when set.
class TZipForge : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TZipForge>(); }
    explicit TZipForge(TComponent* owner = nullptr);
    ~TZipForge() override;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }

    void OpenArchive();                               // FileName, read/write
    void OpenArchive(uint16_t fileMode);              // FileName: fmCreate writes, fmOpenRead reads, fmOpenReadWrite both
    void OpenArchive(TStream& stream, bool create);   // the stream (not owned): write when create, else read/write
    void OpenReadOnly(TStream& stream);
    void CloseArchive();

    bool InUpdate() const { return true; }
    TZFCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(TZFCompressionLevel level) { FCompressionLevel = level; }
    bool UnicodeFileNames() const { return FUnicodeFileNames; }
    void SetUnicodeFileNames(bool value) { FUnicodeFileNames = value; }
    int FileCount() const;

    // Adds count bytes of stream from position (count 0: to the end) as the entry fileName ("\"
    // becomes "/"), deflated unless CompressionLevel is clNone, dated dateTime (local).
    // copyToBuffer and attr are accepted and ignored.
    void AddFromStream(const QString& fileName, TStream& stream, bool copyToBuffer, int64_t position, int64_t count,
                       int32_t attr, TDateTime dateTime);
    // Writes the entry's uncompressed bytes to dest. The name is looked up as given, without regard
    // to ASCII case; an absent entry raises EZFException with native code 6.
    void ExtractToStream(const QString& fileName, TStream& dest);
    // The same for the entry at index (0-based, as FileName(index) and a search record's
    // Handle.ItemNo give it). Code that walks the whole archive extracts by index: the lookup by
    // name ignores case, so of two entries "Index.html" and "index.html" it finds the first
    // for both. A bad index raises EZipException.
    void ExtractToStream(int index, TStream& dest);

    bool FindFirst(const QString& fileMask, TZFArchiveItem& searchRec);
    bool FindNext(TZFArchiveItem& searchRec);

    // The archive object of the last open, or nullptr.
    TZipFile* ZipFile() const { return FZip.get(); }

    // True when entryName matches mask: the folder parts (up to the last "/") equal without
    // regard to case, and the name parts match as file-name patterns ("*", "?"; "[" and "]"
    // literal; case-sensitive; "*.*" matches every name).
    static bool MatchesMask(const QString& mask, const QString& entryName);

private:
    void Open(TZipMode mode, TStream* stream);
    TZipFile& Zip() const;
    bool Walk(int from, TZFArchiveItem& searchRec);

    QString FFileName;
    std::unique_ptr<TZipFile> FZip;
    TZFCompressionLevel FCompressionLevel = clNone;
    bool FUnicodeFileNames = false;
};
