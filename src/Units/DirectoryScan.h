// A scanned folder tree: the entries that match a set of extensions with their sizes, times and
// file ids, several sort orders, and the comparison of two scans of the same tree (which files
// are new, deleted, newer, older, changed or renamed). A scan is a collection, so it is stored in
// a component stream with the object that owns it. One thread uses a scan at a time.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Times are the pair seconds since 1970 (high half) and nanoseconds (low half) read as one
// 64-bit value, so that they order by seconds, then nanoseconds.
using TFileTimePair = uint64_t;
inline TFileTimePair MakeFileTimePair(int64_t seconds, uint32_t nanoseconds)
{
    return (uint64_t(uint32_t(seconds)) << 32) | nanoseconds;
}

enum TDDKinds : uint8_t { ddNew, ddDeleted, ddNewer, ddOlder, ddChanged, ddRenamed, ddSame };

enum TScanOption : uint8_t { dsScanSubDirs, dsIncludeFileID, dsRelativePaths, dsIncludeFolders, dsIncludeHidden };
using TScanOptions = uint8_t; // bit n = TScanOption n
constexpr TScanOptions ScanOptions(std::initializer_list<TScanOption> options)
{
    TScanOptions set = 0;
    for (TScanOption o : options)
        set = TScanOptions(set | (1u << o));
    return set;
}

// One entry of a scan. Stored in a component stream as the defined properties "FileName",
// "Directory" (only when true), "FileDates" (creation, last write, last access), "FileID",
// "VolumeSerial" and "FileSize"; the date-time values, the hidden flag, the link count and the
// package flag are not stored.
class TFileInfo : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TFileInfo>(); }

    // Sets the name and fills every other field from the file's status (links followed); when
    // the status cannot be read, only the name is set.
    void AssignFromFileName(const QString& fileName);
    // This entry (of the newer scan) against the entry of the same file in an older scan.
    TDDKinds CompareAgainst(const TFileInfo* older) const;

    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

    // Local date-time values of the time pairs (whole seconds).
    QDateTime LastWriteDateTime() const { return PairToDateTime(FLastWriteTime); }
    QDateTime CreationDateTime() const { return PairToDateTime(FCreationTime); }
    QDateTime LastAccessDateTime() const { return PairToDateTime(FLastAccessTime); }
    static QDateTime PairToDateTime(TFileTimePair pair);

    int64_t FFileID = 0;
    int64_t FFileSize = 0;
    QString FFileName;
    bool FHidden = false;
    uint32_t FVolumeSerial = 0;
    bool FDirectory = false;
    uint32_t FNumberOfLinks = 0;
    TFileTimePair FCreationTime = 0;
    TFileTimePair FLastAccessTime = 0;
    TFileTimePair FLastWriteTime = 0;
    bool FIsPackage = false; // folders are never packages on Linux
};

class TDirectoryDifference : public TObject {
public:
    TDirectoryDifference() = default;
    TDirectoryDifference(const QString& fileName, TDDKinds kind) : FileName(fileName), DiffType(kind) {}
    QString FileName;
    TDDKinds DiffType = ddSame;
};

// The differences of the last comparison, owning them.
class TDiffList : public TObjectList {
public:
    TDiffList() : TObjectList(true) {}
    TDirectoryDifference* Add();
    // Raises EListError "Cannot insert TObject into TDiffList" for any other object.
    int Add(TObject* item);
    TDirectoryDifference* Items(int index) const { return static_cast<TDirectoryDifference*>(TObjectList::Items(index)); }
};

// Whether names in the folder's file system differ by case (false for FAT, exFAT, NTFS, SMB
// and HFS mounts; true for the usual Linux file systems).
bool IsCaseSensitiveFileSystem(const QString& folder);

class TDirectoryScan : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TDirectoryScan>(); }

    TDirectoryScan();
    ~TDirectoryScan() override;

    TFileInfo* Items(int index) const { return static_cast<TFileInfo*>(TCollection::Items(index)); }
    TFileInfo* GetItem(int index) const { return Items(index); }
    // Copies every field of value into the entry at the index (which stays in its place).
    void SetItem(int index, const TFileInfo* value) { Items(index)->Assign(value); }
    virtual TFileInfo* Add() { return static_cast<TFileInfo*>(TCollection::Add()); }

    // Appends the matching entries of the folder tree under path; entries already present stay.
    // Extensions are compared without regard to case; ".*" matches every entry. maxDepth counts
    // the folder levels that may still be entered. Also records whether the folder's file
    // system tells names apart by case (CaseSensitive). A folder that cannot be listed adds
    // nothing.
    void Scan(const QString& path, const QString& extension, TScanOptions options, int32_t maxDepth);
    void Scan(const QString& path, const QStringList& extensions, TScanOptions options, int32_t maxDepth);

    // Whether file names are compared exactly (a case-sensitive file system) or without regard
    // to case. Set by Scan; true until then.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive) { FCaseSensitive = caseSensitive; }
    // Whether two file names name the same file under CaseSensitive.
    bool SameFileName(const QString& a, const QString& b) const;

    // Removes every entry named in fileNames (by SameFileName), in one sweep.
    void RemoveItems(const QStringList& fileNames);
    // The first entry named fileName, or nullptr.
    TFileInfo* FindItem(const QString& fileName) const;

    void Sort();                // natural order of the names
    void SortForCompare();      // names by the locale's rules without regard to case; exact
    void SortAnsi();            // order breaks ties when CaseSensitive
    void SortByFileID();        // file id, then name as SortAnsi
    void SortByModifiedDate();
    void SortByCreationDate();

    // This scan (the newer one) against an older scan of the same tree: the differences in
    // name order (owned by this scan). Both scans are sorted with SortForCompare.
    TDiffList* CompareAgainst(TDirectoryScan* older);
    TDiffList* DiffList() const { return FDiffList; }
    int FolderCount() const;

private:
    void ScanFolder(const QString& base, const QString& rel, const QStringList& extensions, TScanOptions options,
                    int32_t maxDepth);

    void SortBySeconds(TFileTimePair TFileInfo::*time);

    TDiffList* FDiffList;
    std::vector<uint64_t> FReparseIDs; // kept empty: Linux scans follow no reparse points
    bool FCaseSensitive = true;
};

// The natural order of two names: runs of ASCII digits shorter than ten compare as numbers,
// other runs as text without regard to case; fewer runs first when all compared runs agree.
int NaturalCompareNames(const QString& a, const QString& b);
