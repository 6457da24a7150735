// The song searches of TSongCache: every query of the find dialogs and the quick-find box is
// answered from the index, never from the song files (apart from checking that a listed file
// still exists where the relative form is asked for).
#include "Songs/SongCache.h"

#include "Compat/WinApi/CharMapping.h"
#include "Compat/WinApi/Clocks.h"
#include "Units/FileUtils.h"
#include "Units/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <dirent.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

const QString& FileNameStripChars()
{
    // File names are compared without hyphens as well.
    static const QString chars = SongIndexStripChars() + u'-';
    return chars;
}

// The letters of a folded (upper-case) text.
QString LettersOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (IsCharAlpha(c.unicode()))
            out += c;
    return out;
}

// The character pairs of a search text: a song is examined further only when its pattern has
// every one of them. Keeping the few pairs of the search text makes the check a handful of reads.
class TPairCheck {
public:
    explicit TPairCheck(const QString& text)
    {
        TSCPattern pattern;
        MakeSongPattern(text, pattern);
        for (size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != 0)
                FIndexes.push_back(uint16_t(i));
    }
    bool Passes(const TSCPattern& song) const
    {
        for (uint16_t i : FIndexes)
            if (song[i] == 0)
                return false;
        return true;
    }

private:
    std::vector<uint16_t> FIndexes;
};

bool FileExists(const QString& fileName) { return access(QFile::encodeName(fileName).constData(), F_OK) == 0; }

std::atomic<uint64_t> ListingsMade{0};

// A folder's listing, kept while the folder is unchanged. Creating, deleting or renaming an entry
// sets the folder's modification and change times, so equal times (with the same device and inode)
// mean the same names. A listing is kept only when the folder's last change lies well before it:
// a change within the file system's timestamp granularity after the listing (one clock tick here,
// two seconds on FAT) could leave the times as they were.
class TFolderListings {
public:
    // Calls `use` with the folder's names (case-folded unless caseSensitive), listing the folder
    // only when it changed since the last call; false when it cannot be listed.
    template <typename Use>
    bool With(const QString& folder, bool caseSensitive, Use&& use)
    {
        const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return false;
        std::lock_guard<std::mutex> lock(FLock);
        TListing* listing = nullptr;
        for (TListing& l : FListings)
            if (l.Folder == folder && l.CaseSensitive == caseSensitive)
                listing = &l;
        if (listing && SameStamp(*listing, st)) {
            use(listing->Names);
            return true;
        }
        TListing fresh;
        fresh.Folder = folder;
        fresh.CaseSensitive = caseSensitive;
        fresh.Device = st.st_dev;
        fresh.Inode = st.st_ino;
        fresh.Modified = st.st_mtim;
        fresh.Changed = st.st_ctim;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (!List(path, caseSensitive, fresh))
            return false;
        use(fresh.Names);
        const bool settled = Seconds(now) - std::max(Seconds(st.st_mtim), Seconds(st.st_ctim)) >=
                             Internal::FolderListingSettleSeconds;
        if (listing) {
            if (settled)
                *listing = std::move(fresh);
            else
                FListings.erase(FListings.begin() + (listing - FListings.data()));
        } else if (settled) {
            if (FListings.size() >= MaxFolders)
                FListings.erase(FListings.begin());
            FListings.push_back(std::move(fresh));
        }
        return true;
    }

private:
    static constexpr size_t MaxFolders = 8;

    struct TListing {
        QString Folder;
        bool CaseSensitive = true;
        dev_t Device = 0;
        ino_t Inode = 0;
        timespec Modified {};
        timespec Changed {};
        QString Text;             // the names, each ended by a zero character
        QSet<QStringView> Names;  // views into Text
    };

    static double Seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }
    static bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
    static bool SameStamp(const TListing& l, const struct stat& st)
    {
        return l.Device == st.st_dev && l.Inode == st.st_ino && SameTime(l.Modified, st.st_mtim) &&
               SameTime(l.Changed, st.st_ctim);
    }

    static bool List(const QByteArray& path, bool caseSensitive, TListing& into)
    {
        DIR* folder = ::opendir(path.constData());
        if (!folder)
            return false;
        ListingsMade.fetch_add(1);
        // The names are gathered as bytes and decoded at once; the views point into the text.
        QByteArray bytes;
        while (const dirent* entry = ::readdir(folder)) {
            bytes += entry->d_name;
            bytes += '\0';
        }
        ::closedir(folder);
        // File names are UTF-8 on this platform (what QFile::decodeName assumes); every byte is
        // decoded, the zero bytes between the names included.
        into.Text = QString::fromUtf8(QByteArrayView(bytes.constData(), bytes.size()));
        if (!caseSensitive)
            into.Text = into.Text.toCaseFolded();
        const QStringView text(into.Text);
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf(QChar(0), at);
            if (end < 0)
                end = text.size();
            into.Names.insert(text.mid(at, end - at));
            at = end + 1;
        }
        return true;
    }

    std::mutex FLock;
    std::vector<TListing> FListings; // QString moves keep their data, so the views stay valid
};

TFolderListings& FolderListings()
{
    static TFolderListings listings;
    return listings;
}

// Which of the songs' files exist. A folder that holds many of them is looked at through its kept
// listing (one stat while it is unchanged, one listing after a change: a broad search lists most
// of the index); the other files are asked for one by one. Names in a listing compare as the file
// system compares them.
std::vector<char> FilesExist(const std::vector<QStringView>& songs, bool caseSensitive)
{
    constexpr size_t ListFolderFrom = 32;
    std::vector<char> exist(songs.size(), 0);
    QHash<QStringView, std::vector<size_t>> byFolder;
    // Songs of one folder mostly come one after the other: the last folder is compared before
    // the table is asked.
    QStringView lastFolder;
    std::vector<size_t>* lastMembers = nullptr;
    for (size_t i = 0; i < songs.size(); ++i) {
        const QStringView name = songs[i];
        const QStringView folder = name.left(std::max<qsizetype>(name.lastIndexOf(u'/'), 0));
        if (!lastMembers || folder != lastFolder) {
            lastFolder = folder;
            lastMembers = &byFolder[folder];
        }
        lastMembers->push_back(i);
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const std::vector<size_t>& members = it.value();
        const qsizetype nameAt = it.key().size() + 1;
        const bool listed = members.size() >= ListFolderFrom &&
                            FolderListings().With(it.key().toString(), caseSensitive, [&](const QSet<QStringView>& names) {
                                for (size_t i : members) {
                                    const QStringView name = songs[i].mid(nameAt);
                                    exist[i] = caseSensitive ? names.contains(name)
                                                             : names.contains(name.toString().toCaseFolded());
                                }
                            });
        if (!listed)
            for (size_t i : members)
                exist[i] = FileExists(songs[i].toString());
    }
    return exist;
}

// Whether a line of the index text ends a song file's header: "---", trailing blanks and control
// characters allowed.
bool IsHeaderEnd(QStringView line)
{
    while (!line.isEmpty() && line.back().unicode() <= 0x20)
        line.chop(1);
    return line == QLatin1String("---");
}

// The value of the first header line named `name` (without regard to case), read in place in the
// song's text; null when there is none. Only the header is searched, up to its end ("---"): a
// missing tag costs a look at the few header lines, not at the whole song.
QStringView IndexTagValue(const TCachedSong& song, QStringView name)
{
    if (name.contains(u'='))
        return {};  // a name part ends at the first "=": it cannot hold one
    QStringView rest(song.Text());
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        if (IsHeaderEnd(line))
            break;
        if (line.size() > name.size() && line[name.size()] == u'=' &&
            line.left(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(name.size() + 1);
    }
    return {};
}

// Category words are separated by anything that is no letter, digit or combining mark.
bool IsCategoryBoundary(QChar c) { return !(c.isLetterOrNumber() || c.isMark()); }

bool ContainsWholeWord(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || IsCategoryBoundary(text[at - 1])) && (end == text.size() || IsCategoryBoundary(text[end])))
            return true;
    }
    return false;
}

// Folded categories without the characters a search text loses, apart from the separators.
QString CategoriesForSearch(const QString& categories)
{
    static const QString chars = RemoveChars(SongIndexStripChars(), QStringLiteral(",;"));
    return RemoveChars(categories, chars);
}

// Whether a path holds a "/./" or "/../" segment (read once, without a searcher's set-up: every
// listed name passes here).
bool HasDotSegment(QStringView path)
{
    const qsizetype n = path.size();
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (path[i] != u'/' || path[i + 1] != u'.')
            continue;
        if (path[i + 2] == u'/' || (path[i + 2] == u'.' && i + 3 < n && path[i + 3] == u'/'))
            return true;
    }
    return false;
}

// Whether a name ends in ".sng", in any case (a plain look at four characters: every listed name
// passes here).
bool HasSngExtension(QStringView name)
{
    const qsizetype n = name.size();
    if (n < 4 || name[n - 4] != u'.')
        return false;
    const auto lower = [](QChar c) { return char16_t(c.unicode() | 0x20); };
    return lower(name[n - 3]) == u's' && lower(name[n - 2]) == u'n' && lower(name[n - 1]) == u'g';
}

// Names in the relative form: relative to the caller's folder, without a ".sng" extension.
class TRelativeNames {
public:
    explicit TRelativeNames(const QString& relativeTo)
        : FFolder(relativeTo), FPlainFolder(relativeTo.endsWith(u'/') && !HasDotSegment(relativeTo))
    {
    }

    // Appends the name of a file and a line break.
    void Append(QString& out, QStringView fileName) const
    {
        // A file below the folder (the usual case) is the rest of its name; the rest is looked
        // at from the folder's last "/" on, so that no "/./" or "/../" escapes.
        const bool below = FPlainFolder && fileName.size() > FFolder.size() &&
                           std::equal(FFolder.cbegin(), FFolder.cend(), fileName.cbegin()) &&
                           !HasDotSegment(fileName.mid(FFolder.size() - 1));
        const QString other = below ? QString() : MakeRelativePath(FFolder, fileName.toString());
        QStringView name = below ? fileName.mid(FFolder.size()) : QStringView(other);
        if (HasSngExtension(name))
            name.chop(4);
        out += name;
        out += u'\n';
    }

    QString Name(const QString& fileName) const
    {
        QString name;
        Append(name, fileName);
        name.chop(1);
        return name;
    }

private:
    const QString& FFolder;
    const bool FPlainFolder;
};

QString RelativeName(const QString& relativeTo, const QString& fileName)
{
    return TRelativeNames(relativeTo).Name(fileName);
}

QString JoinLines(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += name + u'\n';
    return text;
}

} // namespace

const QString& TCachedSong::FirstLineLetters() const
{
    if (!FFirstLinesValid) {
        const TStringList& lines = *FSongText;
        bool ok = false;
        int langCount = IndexTagValue(*this, u"#LangCount").trimmed().toInt(&ok);
        if (!ok)
            langCount = 1;
        FFirstLines.clear();
        for (int j = 0; j + 1 < lines.Count(); ++j) {
            const QString line = lines.Get(j);
            const QStringView marker = QStringView(line).trimmed();
            if (marker != QLatin1String("---") && marker != QLatin1String("----"))
                continue;
            // A line break between the lines: a key of letters never spans two of them. The count
            // comes from the file and may be anything: 64-bit, so that j + count cannot overflow.
            // The first lines end at the next separator, whose own first lines follow from there:
            // a huge count would otherwise copy the rest of the song for every separator.
            for (int k = j + 1; k <= qint64(j) + langCount && k < lines.Count(); ++k) {
                const QString next = lines.Get(k);
                const QStringView trimmed = QStringView(next).trimmed();
                if (trimmed == QLatin1String("---") || trimmed == QLatin1String("----"))
                    break;
                FFirstLines += LettersOnly(next) + u'\n';
            }
        }
        FFirstLinesValid = true;
    }
    return FFirstLines;
}

// Waits for the index thread, holds the index and records the search's duration.
class TSongCache::TSearchScope {
public:
    explicit TSearchScope(TSongCache& cache) : FCache(cache), FStart(timeGetTime())
    {
        cache.WaitForIdle();
        FLock = std::unique_lock<std::mutex>(cache.FIndexLock);
        SongsFolder = cache.FSettings.SongsFolder ? cache.FSettings.SongsFolder() : QString();
        IgnoreDiacritics = cache.FSongIndex->IgnoreDiacritics();
        List = cache.FSongIndex->CachedSongList();
    }
    ~TSearchScope() { FCache.FSearchTime = timeGetTime() - FStart; }

    QString Fold(const QString& text) const { return FoldSongText(text, IgnoreDiacritics); }
    QString Prepared(const QString& phrase) const { return StripSongIndexChars(Fold(phrase)); }

    // Adds a name in the songs-folder form while MaxResults allows.
    void AddSongsFolderName(const TCachedSong* song)
    {
        if (FCache.FMaxResults > 0 && Names.size() >= FCache.FMaxResults)
            return;
        QString name = song->FileName().mid(SongsFolder.size());
        if (song->FileName().endsWith(QLatin1String(".sng"), Qt::CaseInsensitive))
            name.chop(4);
        Names << name;
    }

    // Asks `matches` of every song (with skipNarrowed, not of the songs the last narrowing search
    // left out): 1 matched, 0 not, 2 skipped. The songs are shared out between two threads when
    // there are many; `matches` reads only the song it is given.
    template <class F> std::vector<char> Matches(bool skipNarrowed, F matches) const
    {
        const int n = List->Count();
        std::vector<char> result(static_cast<size_t>(n), 0);
        auto run = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const TCachedSong* song = List->Items(i);
                bool matched = false;
                if (!(skipNarrowed && song->Tagged)) {
                    if constexpr (std::is_invocable_v<F, const TCachedSong*, int>)
                        matched = matches(song, i);
                    else
                        matched = matches(song);
                }
                result[size_t(i)] = skipNarrowed && song->Tagged ? 2 : (matched ? 1 : 0);
            }
        };
        if (n >= 256 && QThread::idealThreadCount() > 1) {
            std::thread helper(run, n / 2, n);
            run(0, n / 2);
            helper.join();
        } else {
            run(0, n);
        }
        return result;
    }

    // The frame of the narrowing searches: with searchResults, songs that did not match the last
    // narrowing search are skipped; every examined song is marked by whether it matched.
    template <class F> QString Narrow(bool searchResults, F matches)
    {
        const std::vector<char> matched = Matches(searchResults, matches);
        for (int i = 0; i < List->Count(); ++i) {
            if (matched[size_t(i)] == 2)
                continue;
            TCachedSong* song = List->Items(i);
            song->Tagged = matched[size_t(i)] == 0;
            if (matched[size_t(i)] == 1)
                AddSongsFolderName(song);
        }
        return JoinLines(Names);
    }

    QString SongsFolder;
    bool IgnoreDiacritics = false;
    TCachedSongList* List = nullptr;
    QStringList Names;

private:
    TSongCache& FCache;
    uint32_t FStart;
    std::unique_lock<std::mutex> FLock;
};

QString TSongCache::Find(const QString& phrase, bool searchResults)
{
    TSearchScope s(*this);
    const QString text = s.Prepared(phrase);
    const TPairCheck pairs(text);
    return s.Narrow(searchResults, [&](const TCachedSong* song) {
        return !text.isEmpty() && pairs.Passes(song->Pattern()) && Internal::ContainsText(song->Text(), text);
    });
}

QString TSongCache::FindFirstLine(const QString& phrase, const QString& relativeTo, bool searchResults)
{
    TSearchScope s(*this);
    const QString key = LettersOnly(s.Fold(phrase));
    const std::vector<char> matched = s.Matches(searchResults, [&](const TCachedSong* song) {
        return !key.isEmpty() && song->FirstLineLetters().contains(key) && FileExists(song->FileName());
    });
    QStringList names;
    for (int i = 0; i < s.List->Count(); ++i) {
        if (matched[size_t(i)] == 2)
            continue;
        TCachedSong* song = s.List->Items(i);
        song->Tagged = matched[size_t(i)] == 0;
        if (matched[size_t(i)] == 1)
            names << RelativeName(relativeTo, song->FileName());
    }
    return JoinLines(names);
}

QString TSongCache::FindWords(const QString& phrase, const QString& relativeTo)
{
    TSearchScope s(*this);
    // Blanks at either end or doubled between words make no empty words.
    const QStringList words = s.Prepared(phrase).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    std::vector<TPairCheck> pairs;
    for (const QString& word : words)
        pairs.emplace_back(word);
    // A found song's name is taken while its entry is at hand: read later, the entries of a
    // broad search (spread over many pages) would each be fetched from memory again.
    std::vector<QStringView> fileNames(size_t(s.List->Count()));
    const std::vector<char> matched = s.Matches(false, [&](const TCachedSong* song, int index) {
        const TSCPattern& pattern = song->Pattern();
        const QString& text = song->Text();
        for (qsizetype w = 0; w < words.size(); ++w)
            if (!pairs[size_t(w)].Passes(pattern) || !Internal::ContainsText(text, words[w]))
                return false;
        fileNames[size_t(index)] = song->FileName();
        return true;
    });
    std::vector<QStringView> found;
    for (size_t i = 0; i < matched.size(); ++i)
        if (matched[i] == 1)
            found.push_back(fileNames[i]);
    // Files deleted since the last pass are left out.
    const std::vector<char> exist = FilesExist(found, s.List->CaseSensitive());
    const TRelativeNames relative(relativeTo);
    QString names;
    names.reserve(qsizetype(found.size()) * 24);
    for (size_t i = 0; i < found.size(); ++i)
        if (exist[i])
            relative.Append(names, found[i]);
    return names;
}

QString TSongCache::FindRegExp(const QString& regExpr)
{
    TSearchScope s(*this);
    qsizetype limitAt = 0;
    const QString limit = QStringLiteral("(*LIMIT_MATCH=%1)").arg(Internal::RegExpMatchLimit);
    const QRegularExpression re(Internal::LimitRegExp(Internal::FoldRegExp(regExpr, s.IgnoreDiacritics), limitAt),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    if (!re.isValid()) {
        const qsizetype offset = re.patternErrorOffset();
        throw ERegExpError(QStringLiteral("%1 at offset %2 of the regular expression \"%3\"")
                               .arg(re.errorString())
                               .arg(offset >= limitAt + limit.size() ? offset - limit.size() : std::min(offset, limitAt))
                               .arg(regExpr));
    }
    re.optimize(); // compiled once, before the threads share it
    // Each song's match is bounded by the limit; the search as a whole by the time budget, which
    // the two threads check before each song.
    const uint32_t start = timeGetTime();
    std::atomic<bool> overTime{false};
    const std::vector<char> matched = s.Matches(false, [&](const TCachedSong* song) {
        if (overTime.load(std::memory_order_relaxed))
            return false;
        if (timeGetTime() - start >= Internal::RegExpSearchBudgetMs) {
            overTime.store(true, std::memory_order_relaxed);
            return false;
        }
        return re.match(song->Text()).hasMatch();
    });
    if (overTime.load())
        throw ERegExpError(QStringLiteral("The search for the regular expression \"%1\" was stopped after %2 seconds; "
                                          "a simpler expression will do.")
                               .arg(regExpr)
                               .arg(Internal::RegExpSearchBudgetMs / 1000.0));
    for (int i = 0; i < s.List->Count(); ++i) {
        if (matched[size_t(i)] == 1) {
            TCachedSong* song = s.List->Items(i);
            song->Tagged = false;
            s.AddSongsFolderName(song);
        }
    }
    return JoinLines(s.Names);
}

QString TSongCache::FindInTag(const QString& tag, const QString& phrase, bool searchResults)
{
    return FindInTagValue(tag, phrase, searchResults, false);
}

QString TSongCache::FindInTagExact(const QString& tag, const QString& phrase, bool searchResults)
{
    return FindInTagValue(tag, phrase, searchResults, true);
}

QString TSongCache::FindInTagValue(const QString& tag, const QString& phrase, bool searchResults, bool exact)
{
    TSearchScope s(*this);
    const QString text = s.Prepared(phrase);
    const TPairCheck pairs(text);
    return s.Narrow(searchResults, [&](const TCachedSong* song) {
        if (!pairs.Passes(song->Pattern()))
            return false;
        const QStringView value = IndexTagValue(*song, tag);
        if (value.isNull())
            return false;
        return exact ? CompareTextLocale(value.toString(), text, true) == 0 : !text.isEmpty() && value.contains(text);
    });
}

QString TSongCache::FindCategory(const QString& phrase, bool searchResults)
{
    TSearchScope s(*this);
    const QString text = s.Prepared(phrase);
    const QString compact = RemoveChars(text, QStringLiteral(" "));
    const TPairCheck pairs(text);
    return s.Narrow(searchResults, [&](const TCachedSong* song) {
        if (!pairs.Passes(song->Pattern()))
            return false;
        // The phrase lost the apostrophes and the like: so do the categories (kept as written in
        // the index), or "Lord's Supper" could never be found. Commas and semicolons stay, as
        // they separate the categories.
        const QString categories = CategoriesForSearch(song->Categories());
        return categories.contains(text) && ContainsWholeWord(RemoveChars(categories, QStringLiteral(" ")), compact);
    });
}

QString TSongCache::FindFileName(const QString& phrase, bool searchResults)
{
    TSearchScope s(*this);
    // The file name is folded like the phrase, so that both sides lose the same characters.
    const QString text = RemoveChars(s.Fold(phrase), FileNameStripChars());
    return s.Narrow(searchResults, [&](const TCachedSong* song) {
        return !text.isEmpty() &&
               RemoveChars(song->FoldedFileName(s.IgnoreDiacritics), FileNameStripChars()).contains(text);
    });
}

QString TSongCache::FindFileNames(const QStringList& absFileNames, bool searchResults)
{
    TSearchScope s(*this);
    const bool exact = s.List->CaseSensitive();
    QSet<QString> keys;
    for (const QString& name : absFileNames)
        keys.insert(exact ? name : name.toCaseFolded());
    return s.Narrow(searchResults, [&](const TCachedSong* song) {
        return keys.contains(exact ? song->FileName() : song->FileName().toCaseFolded());
    });
}

QString TSongCache::GetAll()
{
    TSearchScope s(*this);
    for (int i = 0; i < s.List->Count(); ++i)
        s.AddSongsFolderName(s.List->Items(i));
    return JoinLines(s.Names);
}

QString TSongCache::FindQ(const QString& quickFind, const QString& relativeTo)
{
    TSearchScope s(*this);
    // The value in the index is folded and stripped: the code is made alike, or a code with an
    // apostrophe or a diacritic (with that setting on) would never be found.
    const QString code = s.Prepared(quickFind);
    if (code.isEmpty())
        return {};
    // The last match in index order whose file exists: looked for from the end, so that only the
    // file of the match that is answered is asked for.
    for (int i = s.List->Count() - 1; i >= 0; --i) {
        const TCachedSong* song = s.List->Items(i);
        const QStringView value = IndexTagValue(*song, u"#QuickFind");
        if (!value.isNull() && value.contains(code) && FileExists(song->FileName())) {
            const QString name = RelativeName(relativeTo, song->FileName());
            return name.isEmpty() ? QString() : name + u'\n';
        }
    }
    return {};
}

// --- Regular expressions --------------------------------------------------------------------

namespace Internal {

uint32_t RegExpSearchBudgetMs = 5000;

// A change within the file system's timestamp granularity after a listing could leave the folder's
// times as they were: one clock tick here, two seconds on FAT.
double FolderListingSettleSeconds = 3.0;

uint64_t FolderListingsMade() { return ListingsMade.load(); }

bool ContainsText(QStringView text, QStringView part)
{
    const qsizetype m = part.size();
    const qsizetype n = text.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    if (m == 1)
        return text.contains(part.front());
    // A place is compared in full only where the part's first and last characters both stand;
    // eight places are looked at in one step.
    const char16_t* h = text.utf16();
    const char16_t* p = part.utf16();
    const qsizetype lastStart = n - m;
    const size_t middleBytes = size_t(m - 2) * sizeof(char16_t);
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(p[0]));
    const __m128i last = _mm_set1_epi16(static_cast<short>(p[m - 1]));
    for (; i + 7 <= lastStart; i += 8) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
        // Two bits a place.
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(atFirst, first), _mm_cmpeq_epi16(atLast, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(h + i + bit / 2 + 1, p + 1, middleBytes) == 0)
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= lastStart; ++i)
        if (h[i] == p[0] && h[i + m - 1] == p[m - 1] && std::memcmp(h + i + 1, p + 1, middleBytes) == 0)
            return true;
    return false;
}

QString LimitRegExp(const QString& expression, qsizetype& limitAt)
{
    // PCRE2 reads its settings "(*NAME)" and "(*NAME=value)" only at the very start of an
    // expression, and of two limits of a kind the later counts: ours follows the expression's own.
    static const QRegularExpression settings(QStringLiteral("^(?:\\(\\*[A-Z_]+(?:=\\d+)?\\))*"));
    limitAt = settings.match(expression).capturedLength();
    return expression.left(limitAt) + QStringLiteral("(*LIMIT_MATCH=%1)").arg(RegExpMatchLimit) + expression.mid(limitAt);
}

QString FoldRegExp(const QString& e, bool ignoreDiacritics)
{
    QString out;
    QString literal; // a run of literal characters, folded and stripped as the index text is
    auto flush = [&] {
        if (!literal.isEmpty())
            out += StripSongIndexChars(FoldSongText(literal, ignoreDiacritics));
        literal.clear();
    };
    auto foldOne = [&](QChar c) {
        const QString f = FoldSongText(QString(c), ignoreDiacritics);
        return f.size() == 1 ? f : QString(c);
    };
    auto isAsciiAlnum = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    // The length of an escape sequence at i (a backslash and what belongs to it).
    auto escapeLength = [&](qsizetype i) -> qsizetype {
        const qsizetype n = e.size();
        if (i + 1 >= n)
            return 1;
        const QChar d = e[i + 1];
        if (QStringLiteral("pPxoNgku").contains(d) && i + 2 < n && QStringLiteral("{<'").contains(e[i + 2])) {
            const QChar open = e[i + 2];
            const QChar close = open == u'{' ? u'}' : (open == u'<' ? u'>' : u'\'');
            const qsizetype end = e.indexOf(close, i + 3);
            return end < 0 ? n - i : end - i + 1;
        }
        if (d == u'c' && i + 2 < n)
            return 3;
        return 2;
    };
    const qsizetype n = e.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = e[i];
        if (c == u'\\') {
            if (i + 1 < n && e[i + 1] == u'Q') {
                // Quoted text stays quoted; its characters are literal.
                flush();
                const qsizetype end = e.indexOf(QLatin1String("\\E"), i + 2);
                const QString quoted = e.mid(i + 2, end < 0 ? -1 : end - i - 2);
                out += QLatin1String("\\Q") + StripSongIndexChars(FoldSongText(quoted, ignoreDiacritics));
                if (end >= 0)
                    out += QLatin1String("\\E");
                i = end < 0 ? n : end + 2;
                continue;
            }
            if (i + 1 < n && !isAsciiAlnum(e[i + 1]) && e[i + 1].unicode() >= 128) {
                literal += e[i + 1]; // an escaped non-ASCII character is a plain literal
                i += 2;
                continue;
            }
            if (i + 1 < n && SongIndexStripChars().contains(e[i + 1])) {
                i += 2; // an escaped character the index text never holds
                continue;
            }
            flush();
            const qsizetype len = escapeLength(i);
            out += e.mid(i, len);
            i += len;
            continue;
        }
        if (c == u'[') {
            flush();
            out += c;
            ++i;
            if (i < n && e[i] == u'^')
                out += e[i++];
            if (i < n && e[i] == u']')
                out += e[i++]; // a leading "]" is a member
            while (i < n && e[i] != u']') {
                if (e[i] == u'\\') {
                    const qsizetype len = escapeLength(i);
                    out += e.mid(i, len);
                    i += len;
                } else if (e[i] == u'[' && i + 1 < n && e[i + 1] == u':') {
                    const qsizetype end = e.indexOf(QLatin1String(":]"), i + 2);
                    const qsizetype len = end < 0 ? 1 : end + 2 - i;
                    out += e.mid(i, len);
                    i += len;
                } else {
                    out += foldOne(e[i]);
                    ++i;
                }
            }
            if (i < n)
                out += e[i++];
            continue;
        }
        if (c == u'(' && i + 1 < n && (e[i + 1] == u'?' || e[i + 1] == u'*')) {
            // Group syntax, options, names and verbs stay as written.
            flush();
            qsizetype j = i + 2;
            if (e[i + 1] == u'*') {
                while (j < n && e[j] != u')')
                    ++j;
            } else if (j < n && QStringLiteral(":=!>|").contains(e[j])) {
                // "(?:", "(?=", "(?!", "(?>", "(?|"
            } else if (j + 1 < n && e[j] == u'<' && (e[j + 1] == u'=' || e[j + 1] == u'!')) {
                ++j;
            } else {
                if (j < n && e[j] == u'\'')
                    ++j;
                while (j < n && !QStringLiteral(")>:'").contains(e[j]))
                    ++j;
            }
            const qsizetype len = std::min(j + 1, n) - i;
            out += e.mid(i, len);
            i += len;
            continue;
        }
        if (c == u'{') {
            static const QRegularExpression quantifier(QStringLiteral("\\{\\d*(,\\d*)?\\}"));
            const QRegularExpressionMatch m = quantifier.match(e, i, QRegularExpression::NormalMatch,
                                                               QRegularExpression::AnchorAtOffsetMatchOption);
            flush();
            if (m.hasMatch() && m.capturedLength() > 2) {
                out += m.captured();
                i += m.capturedLength();
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (QStringLiteral("^$.|()*+?").contains(c)) {
            flush();
            out += c;
            ++i;
            continue;
        }
        literal += c;
        ++i;
    }
    flush();
    return out;
}

} // namespace Internal
