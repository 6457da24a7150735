/*
 * Builds and compares listings of a folder tree on Linux. Scan fixes the root path and records
 * whether its file system ignores case. ScanFolder then walks the tree with opendir, readdir and
 * statx, appending one TFileInfo per entry that passes the hidden, folder and extension filters.
 * The sort methods reorder the collection by natural name order, by collation, by file id or by
 * whole seconds of a time. CompareAgainst sorts both scans with SortForCompare under the newer
 * scan's case rule, then merges them in one pass into the owned TDiffList, so its comparison must
 * order names exactly as that sort did.
 */
#include "Units/DirectoryScan.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Strings.h"
#include "Units/TypedLists.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unordered_map>

namespace {

// The collation of the sort orders "without regard to case", one per thread (QCollator is not
// safe to share). Without a locale the names are collated by the English rules.
QCollator& NameCollator()
{
    // One collator per thread, built on first use and kept for the thread's life; callers decide
    // how names that the case-insensitive collation ties are ordered.
    thread_local std::unique_ptr<QCollator> collator;
    if (!collator) {
        QLocale locale = QLocale::system();
        // The C locale carries no language rules, so US English is used in its place.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *collator;
}

// Returns -1, 0 or 1. Names the collator ties are ordered by exact, case-sensitive code-unit order
// only when exactTies is set, so "a.txt" and "A.txt" compare 0 with exactTies false.
int CompareNamesAnsi(const QString& a, const QString& b, bool exactTies)
{
    int c = NameCollator().compare(a, b);
    if (c == 0 && exactTies)
        c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool HasMatchingExtension(const QString& name, const QStringList& extensions)
{
    // The extension is the text from the last dot, dot included: "archive.tar.gz" gives ".gz" and
    // ".bashrc" gives ".bashrc". A name without a dot matches only ".*", and an empty list matches
    // nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    for (const QString& e : extensions) {
        if (e == QLatin1String(".*") || (!ext.isEmpty() && e.compare(ext, Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

TFileTimePair PairOf(const struct statx_timestamp& t) { return MakeFileTimePair(t.tv_sec, t.tv_nsec); }

bool StatFile(const QByteArray& path, struct statx& st, bool follow)
{
    // Basic fields plus birth time; with follow false a symbolic link describes itself rather than
    // its target.
    return statx(AT_FDCWD, path.constData(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
                 STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
}

void FillFromStat(TFileInfo& info, const struct statx& st, bool withIds)
{
    info.FFileSize = int64_t(st.stx_size);
    info.FNumberOfLinks = st.stx_nlink;
    info.FLastWriteTime = PairOf(st.stx_mtime);
    info.FLastAccessTime = PairOf(st.stx_atime);
    // Birth time is used only when the kernel reports it in stx_mask; otherwise the creation time
    // is 0.
    info.FCreationTime = (st.stx_mask & STATX_BTIME) ? PairOf(st.stx_btime) : 0;
    info.FDirectory = S_ISDIR(st.stx_mode);
    // Ids are filled only when withIds is set; otherwise both are zeroed, so a scan without
    // dsIncludeFileID carries no ids.
    if (withIds) {
        info.FFileID = int64_t(st.stx_ino);
        // The device number built from major and minor is cut to 32 bits to fit FVolumeSerial.
        info.FVolumeSerial = uint32_t(makedev(st.stx_dev_major, st.stx_dev_minor));
    } else {
        info.FFileID = 0;
        info.FVolumeSerial = 0;
    }
}

// Reorders a collection into `order` (every item once) with one exchange per misplaced item.
void ApplyOrder(TCollection& collection, const std::vector<TCollectionItem*>& order)
{
    // at maps each item to its current index, so finding a wanted item needs no search. Example:
    // items [B, C, A] and order [A, B, C]. At 0, A is fetched from index 2, giving [A, C, B]. At
    // 1, B is fetched from 2, giving [A, B, C]. Position 2 already holds C, so two exchanges
    // suffice.
    std::unordered_map<TCollectionItem*, int> at;
    at.reserve(order.size());
    for (int i = 0; i < collection.Count(); ++i)
        at[collection.Items(i)] = i;
    collection.BeginUpdate();
    for (int i = 0; i < int(order.size()); ++i) {
        TCollectionItem* current = collection.Items(i);
        if (current == order[size_t(i)])
            continue;
        const int from = at[order[size_t(i)]];
        collection.Exchange(i, from);
        // The displaced item now sits at from; without this update a later step would fetch from a
        // stale index.
        at[current] = from;
        at[order[size_t(i)]] = i;
    }
    collection.EndUpdate();
}

// Chunks of a name for the natural order: runs of ASCII digits and runs of everything else.
QStringList NaturalChunks(const QString& s)
{
    QStringList chunks;
    qsizetype i = 0;
    // Example: "file10.txt" splits into "file", "10" and ".txt"; an empty string gives no chunks.
    while (i < s.size()) {
        const bool digits = s[i] >= u'0' && s[i] <= u'9';
        qsizetype j = i + 1;
        // A run continues while each character's digit-ness matches that of the run's first
        // character.
        while (j < s.size() && (s[j] >= u'0' && s[j] <= u'9') == digits)
            ++j;
        chunks << s.mid(i, j - i);
        i = j;
    }
    return chunks;
}

bool AllAsciiDigits(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

int NaturalCompareNames(const QString& a, const QString& b)
{
    const QStringList ca = NaturalChunks(a);
    const QStringList cb = NaturalChunks(b);
    const qsizetype n = std::min(ca.size(), cb.size());
    for (qsizetype i = 0; i < n; ++i) {
        int c;
        // Digit runs of at most nine characters fit an int, so they compare by value: "file9"
        // comes before "file10", and "007" ties with "7". Longer runs, or a digit run against
        // text, fall back to case-insensitive collation.
        if (AllAsciiDigits(ca[i]) && AllAsciiDigits(cb[i]) && ca[i].size() < 10 && cb[i].size() < 10) {
            const int x = ca[i].toInt();
            const int y = cb[i].toInt();
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else {
            c = CompareNamesAnsi(ca[i], cb[i], false);
        }
        if (c != 0)
            return c;
    }
    // When every shared run ties, the name with fewer runs comes first: "a1" before "a1b".
    return ca.size() < cb.size() ? -1 : (ca.size() > cb.size() ? 1 : 0);
}

bool IsCaseSensitiveFileSystem(const QString& folder)
{
    struct statfs fs {};
    // If the file system cannot be queried, names are treated as case-sensitive.
    if (statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return true;
    switch (uint32_t(fs.f_type)) {
    case 0x4d44:     // FAT
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS (ntfs-3g)
    case 0x7366746e: // NTFS (ntfs3)
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x4244:     // HFS
    case 0x482b:     // HFS+
        return false;
    default:
        return true;
    }
}

// --- TFileInfo ----------------------------------------------------------------------------

QDateTime TFileInfo::PairToDateTime(TFileTimePair pair)
{
    // The high 32 bits are the seconds; the nanoseconds in the low half are dropped.
    return QDateTime::fromSecsSinceEpoch(int64_t(pair >> 32), Qt::LocalTime);
}

void TFileInfo::AssignFromFileName(const QString& fileName)
{
    FFileName = fileName;
    struct statx st {};
    // Links are followed, so a link reports its target. On failure only FFileName changes, and the
    // other fields keep what they held.
    if (!StatFile(QFile::encodeName(fileName), st, true))
        return;
    FillFromStat(*this, st, true);
    FHidden = false; // Linux keeps no hidden flag apart from the leading "."
}

TDDKinds TFileInfo::CompareAgainst(const TFileInfo* older) const
{
    // Last-write time decides first, then size; only entries equal in both are checked for a
    // change of spelling. older must not be null.
    if (FLastWriteTime > older->FLastWriteTime)
        return ddNewer;
    if (FLastWriteTime < older->FLastWriteTime)
        return ddOlder;
    if (FFileSize != older->FFileSize)
        return ddChanged;
    // The two were paired as the same file; a different spelling is a rename that only changed
    // the case (possible where the file system ignores case).
    return FFileName == older->FFileName ? ddSame : ddRenamed;
}

void TFileInfo::Assign(const TPersistent* source)
{
    // A source that is not a TFileInfo goes to the base Assign; otherwise every field is copied,
    // including those the stream does not store.
    auto* other = dynamic_cast<const TFileInfo*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    FFileID = other->FFileID;
    FFileSize = other->FFileSize;
    FFileName = other->FFileName;
    FHidden = other->FHidden;
    FVolumeSerial = other->FVolumeSerial;
    FDirectory = other->FDirectory;
    FNumberOfLinks = other->FNumberOfLinks;
    FCreationTime = other->FCreationTime;
    FLastAccessTime = other->FLastAccessTime;
    FLastWriteTime = other->FLastWriteTime;
    FIsPackage = other->FIsPackage;
}

void TFileInfo::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
        QStringLiteral("FileName"), [this](TReader& r) { FFileName = r.ReadString(); },
        [this](TWriter& w) { w.WriteString(FFileName); }, true);
    filer.DefineProperty(
        QStringLiteral("Directory"), [this](TReader& r) { FDirectory = r.ReadBoolean(); },
        [](TWriter& w) { w.WriteBoolean(true); }, FDirectory);
    filer.DefineProperty(
        QStringLiteral("FileDates"),
        [this](TReader& r) {
            r.ReadListBegin();
            // The reader expects exactly three integers inside the list, in the writer's order:
            // creation, last write, last access.
            TFileTimePair dates[3] = {0, 0, 0};
            for (TFileTimePair& d : dates)
                d = TFileTimePair(r.ReadInt64());
            r.ReadListEnd();
            FCreationTime = dates[0];
            FLastWriteTime = dates[1];
            FLastAccessTime = dates[2];
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (TFileTimePair d : {FCreationTime, FLastWriteTime, FLastAccessTime})
                w.WriteInteger(int64_t(d));
            w.WriteListEnd();
        },
        true);
    filer.DefineProperty(
        QStringLiteral("FileID"), [this](TReader& r) { FFileID = r.ReadInt64(); },
        [this](TWriter& w) { w.WriteInteger(FFileID); }, true);
    filer.DefineProperty(
        QStringLiteral("VolumeSerial"), [this](TReader& r) { FVolumeSerial = uint32_t(r.ReadInt64()); },
        [this](TWriter& w) { w.WriteInteger(int64_t(FVolumeSerial)); }, true);
    filer.DefineProperty(
        QStringLiteral("FileSize"), [this](TReader& r) { FFileSize = r.ReadInt64(); },
        [this](TWriter& w) { w.WriteInteger(FFileSize); }, true);
}

// --- TDiffList ----------------------------------------------------------------------------

TDirectoryDifference* TDiffList::Add()
{
    // The list was built owning its objects, so it is responsible for the new difference.
    auto* d = new TDirectoryDifference();
    TObjectList::Add(d);
    return d;
}

int TDiffList::Add(TObject* item)
{
    // Only TDirectoryDifference objects are accepted, so Items can cast every element back without
    // a check.
    if (!dynamic_cast<TDirectoryDifference*>(item))
        throw EListError(QStringLiteral("Cannot insert TObject into TDiffList"));
    return TObjectList::Add(item);
}

// --- TDirectoryScan -----------------------------------------------------------------------

TDirectoryScan::TDirectoryScan() : TCollection(ClassOf<TFileInfo>()), FDiffList(new TDiffList()) {}

TDirectoryScan::~TDirectoryScan()
{
    // The scan owns its difference list; pointers returned by CompareAgainst are valid only while
    // the scan lives.
    delete FDiffList;
}

void TDirectoryScan::Scan(const QString& path, const QString& extension, TScanOptions options, int32_t maxDepth)
{
    Scan(path, QStringList{extension}, options, maxDepth);
}

void TDirectoryScan::Scan(const QString& path, const QStringList& extensions, TScanOptions options, int32_t maxDepth)
{
    FReparseIDs.clear();
    QString base = path;
    // A trailing slash makes base + rel + name a path: "/data" becomes "/data/".
    if (!base.endsWith(u'/'))
        base += u'/';
    // The case rule is read from the root only; subfolders on other mounts share it.
    FCaseSensitive = IsCaseSensitiveFileSystem(base);
    BeginUpdate();
    // The catch keeps BeginUpdate and EndUpdate paired and clears FReparseIDs when the walk
    // throws, then rethrows.
    try {
        ScanFolder(base, QString(), extensions, options, maxDepth);
    } catch (...) {
        EndUpdate();
        FReparseIDs.clear();
        throw;
    }
    EndUpdate();
    FReparseIDs.clear();
}

void TDirectoryScan::ScanFolder(const QString& base, const QString& relIn, const QStringList& extensions,
                                TScanOptions options, int32_t maxDepth)
{
    QString rel = relIn;
    // rel is relative to base and ends in "/" unless empty, so rel + name is the entry's relative
    // path.
    if (!rel.isEmpty())
        rel += u'/';
    const QByteArray folder = QFile::encodeName(base + rel);
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return; // a folder that cannot be listed contributes nothing
    struct TDirCloser {
        DIR* d;
        ~TDirCloser() { closedir(d); }
    } closer{dir};
    while (dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
            continue;
        const QString name = QFile::decodeName(raw);
        const QByteArray full = folder + raw;
        struct statx lst {};
        // Entries whose status cannot be read are skipped. Links are not followed, so a link to a
        // folder is not a folder here and is never descended into, which keeps link cycles out of
        // the walk.
        if (!StatFile(full, lst, false))
            continue;
        const bool hidden = raw[0] == '.';
        // This test comes before descent, so without dsIncludeHidden hidden folders are neither
        // listed nor entered.
        if (hidden && !(options & (1u << dsIncludeHidden)))
            continue;
        const bool isDir = S_ISDIR(lst.stx_mode);
        // Descent comes before this folder's own entry is added, so a folder's contents precede it
        // in the collection; maxDepth 0 lists only the root folder.
        if (isDir && (options & (1u << dsScanSubDirs)) && maxDepth > 0)
            ScanFolder(base, rel + name, extensions, options, maxDepth - 1);
        if (isDir && !(options & (1u << dsIncludeFolders)))
            continue;
        // The extension filter applies to folders too: a folder is kept only if its name matches,
        // or if ".*" is given.
        if (!HasMatchingExtension(name, extensions))
            continue;
        TFileInfo* info = Add();
        const QString fileName = (options & (1u << dsRelativePaths)) ? rel + name : base + rel + name;
        // With dsIncludeFileID the entry is filled, ids included, by AssignFromFileName on the
        // absolute path. The name is then replaced by the requested relative or absolute form.
        if (options & (1u << dsIncludeFileID)) {
            info->AssignFromFileName(base + rel + name);
            info->FFileName = fileName;
        } else {
            info->FFileName = fileName;
            struct statx st = lst;
            // Otherwise a link is described by its target when that can be read, else by the link
            // itself; ids stay zero.
            if (S_ISLNK(lst.stx_mode) && !StatFile(full, st, true))
                st = lst;
            FillFromStat(*info, st, false);
        }
        // The hidden flag comes from the leading dot and overrides the false that
        // AssignFromFileName sets.
        info->FHidden = hidden;
        info->FIsPackage = false;
    }
}

bool TDirectoryScan::SameFileName(const QString& a, const QString& b) const
{
    if (FCaseSensitive)
        return a == b;
    // Without case sensitivity, two names match if they are equal ignoring case or if the collator
    // ties them.
    return a.compare(b, Qt::CaseInsensitive) == 0 || CompareNamesAnsi(a, b, false) == 0;
}

TFileInfo* TDirectoryScan::FindItem(const QString& fileName) const
{
    // Linear search; the first match in collection order is returned.
    for (int i = 0; i < Count(); ++i)
        if (SameFileName(Items(i)->FFileName, fileName))
            return Items(i);
    return nullptr;
}

void TDirectoryScan::RemoveItems(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    // Case-folded keys allow one set lookup per entry instead of comparing every pair.
    QSet<QString> keys;
    for (const QString& name : fileNames)
        keys.insert(FCaseSensitive ? name : name.toCaseFolded());
    BeginUpdate();
    // Walking down from the end keeps the unvisited indices valid as Delete closes gaps.
    for (int i = Count() - 1; i >= 0; --i) {
        const QString& name = Items(i)->FFileName;
        if (keys.contains(FCaseSensitive ? name : name.toCaseFolded()))
            Delete(i);
    }
    EndUpdate();
}

int TDirectoryScan::FolderCount() const
{
    int n = 0;
    // A link whose target is a folder also counts, since its entry was filled from the followed
    // status.
    for (int i = 0; i < Count(); ++i)
        n += Items(i)->FDirectory ? 1 : 0;
    return n;
}

void TDirectoryScan::Sort()
{
    if (Count() < 2)
        return;
    // The comparator works on indices and returns -1, 0 or 1 over the whole range.
    QuickSortCollection(*this, 0, Count() - 1,
                        [this](int i, int j) { return NaturalCompareNames(Items(i)->FFileName, Items(j)->FFileName); });
}

void TDirectoryScan::SortForCompare()
{
    if (Count() < 2)
        return;
    // Pointers are sorted outside the collection, then moved into place once by ApplyOrder.
    std::vector<TFileInfo*> items;
    items.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i)
        items.push_back(Items(i));
    // Collation keys are computed once per name; comparing them is what makes sorting ten
    // thousand names cheap.
    std::unordered_map<TFileInfo*, QCollatorSortKey> keys;
    keys.reserve(items.size());
    for (TFileInfo* item : items)
        keys.emplace(item, NameCollator().sortKey(item->FFileName));
    const bool exact = FCaseSensitive;
    // Names tied by their keys stay tied unless CaseSensitive is set, and std::sort may then leave
    // them in any order.
    std::sort(items.begin(), items.end(), [&](TFileInfo* a, TFileInfo* b) {
        int c = keys.at(a).compare(keys.at(b));
        if (c == 0 && exact)
            c = QString::compare(a->FFileName, b->FFileName, Qt::CaseSensitive);
        return c < 0;
    });
    ApplyOrder(*this, std::vector<TCollectionItem*>(items.begin(), items.end()));
}

void TDirectoryScan::SortAnsi() { SortForCompare(); }

void TDirectoryScan::SortByFileID()
{
    if (Count() < 2)
        return;
    // Equal ids fall through to the name order; ids are all zero when the scan ran without
    // dsIncludeFileID.
    QuickSortCollection(*this, 0, Count() - 1, [this](int i, int j) {
        const TFileInfo* a = Items(i);
        const TFileInfo* b = Items(j);
        if (a->FFileID != b->FFileID)
            return a->FFileID < b->FFileID ? -1 : 1;
        return CompareNamesAnsi(a->FFileName, b->FFileName, FCaseSensitive);
    });
}

void TDirectoryScan::SortBySeconds(TFileTimePair TFileInfo::*time)
{
    if (Count() < 2)
        return;
    QuickSortCollection(*this, 0, Count() - 1, [this, time](int i, int j) {
        // Whole seconds, as the local date-time values compare.
        const uint64_t a = Items(i)->*time >> 32;
        // Shifting out the low 32 bits leaves the seconds, so two times within the same second
        // compare equal.
        const uint64_t b = Items(j)->*time >> 32;
        return a < b ? -1 : (a > b ? 1 : 0);
    });
}

void TDirectoryScan::SortByModifiedDate() { SortBySeconds(&TFileInfo::FLastWriteTime); }
void TDirectoryScan::SortByCreationDate() { SortBySeconds(&TFileInfo::FCreationTime); }

TDiffList* TDirectoryScan::CompareAgainst(TDirectoryScan* older)
{
    // Clearing frees the previous comparison's differences and invalidates pointers taken from it.
    FDiffList->Clear();
    // Both sides are paired by this (the newer) scan's rule for names.
    const bool saved = older->FCaseSensitive;
    older->FCaseSensitive = FCaseSensitive;
    SortForCompare();
    older->SortForCompare();
    // The older scan's own rule is restored once both sorts are done.
    older->FCaseSensitive = saved;

    QCollator& collator = NameCollator();
    // Uses the same collator and tie rule as SortForCompare, so the merge sees both lists in the
    // order they were sorted in.
    auto compare = [&](const QString& a, const QString& b) {
        int c = collator.compare(a, b);
        if (c == 0 && FCaseSensitive)
            c = QString::compare(a, b, Qt::CaseSensitive);
        return c;
    };
    int i = 0;
    int j = 0;
    // Example: newer [a, b, d] and older [b, c, d] give a as ddNew, b compared by
    // TFileInfo::CompareAgainst, c as ddDeleted, then d compared. Results of ddSame are not
    // recorded.
    while (i < Count() && j < older->Count()) {
        TFileInfo* mine = Items(i);
        TFileInfo* theirs = older->Items(j);
        const int c = compare(mine->FFileName, theirs->FFileName);
        if (c < 0) {
            FDiffList->Add(new TDirectoryDifference(mine->FFileName, ddNew));
            ++i;
        } else if (c > 0) {
            FDiffList->Add(new TDirectoryDifference(theirs->FFileName, ddDeleted));
            ++j;
        } else {
            const TDDKinds kind = mine->CompareAgainst(theirs);
            if (kind != ddSame)
                FDiffList->Add(new TDirectoryDifference(mine->FFileName, kind));
            ++i;
            ++j;
        }
    }
    // Leftovers remain on at most one side: new entries here, deleted ones below.
    for (; i < Count(); ++i)
        FDiffList->Add(new TDirectoryDifference(Items(i)->FFileName, ddNew));
    for (; j < older->Count(); ++j)
        FDiffList->Add(new TDirectoryDifference(older->Items(j)->FFileName, ddDeleted));
    return FDiffList;
}
