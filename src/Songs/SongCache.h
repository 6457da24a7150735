// The song index: a folded copy of every song in the songs folder, kept current by a background
// thread and saved between runs in "songs.idx", so that the song searches never open a file.
//
// Per file the index holds the folded text (upper case, some punctuation removed), the folded
// categories and a 1025-byte table of the character pairs in the text, which lets a search skip
// most songs at once. The searches (SongSearch.cpp) are operations of TSongCache.
//
// Threads: the index thread changes the index only during a pass. Every main-thread operation
// that reads or changes the index waits until the thread is idle (serving the calls other threads
// hand to the main thread meanwhile) and holds the index lock while it works.
#pragma once

#include "Platform/Rtl/Strings.h"
#include "Platform/Rtl/Threads.h"
#include "Units/DirectoryScan.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// What the index takes from the program's settings and folders. Every function is called on the
// main thread.
struct TSongCacheSettings {
    // The song setting "ignore diacritics".
    std::function<bool()> IgnoreDiacritics = [] { return false; };
    // The songs folder (absolute, ending in "/"); the searches cut it off the names they list.
    std::function<QString()> SongsFolder = [] { return QString(); };
    // The folder of "songs.idx" (the local data folder).
    QString IndexFolder;
    // The settings folder: an older "songs.idx" left there is deleted when it is another folder.
    QString SettingsFolder;
    // Shows an error of the index thread ("SongCache Error"); called on the main thread.
    std::function<void(const QString&)> ReportError;
};

// The program's own: the song setting "ignore diacritics" of the structured settings (off while
// they do not exist), the configured songs folder (read at every search), "songs.idx" in the
// local data folder, the settings folder, and an error box.
TSongCacheSettings DefaultSongCacheSettings();

// --- Folding, shared by the index and the searches --------------------------------------------

// Upper case by the locale's rules; with ignoreDiacritics also without diacritics and "ß" as "SS".
QString FoldSongText(const QString& text, bool ignoreDiacritics);
// The characters removed from the indexed text and from the search texts that are compared with
// it: "!", "'", ",", ";", "?", U+0092 and the typographic apostrophe U+2019.
const QString& SongIndexStripChars();
QString StripSongIndexChars(const QString& text);

using TSCPattern = std::array<uint8_t, 1025>;
// The character-pair pattern of a text: for each pair of neighbouring characters a and b, the
// byte (a & 31) * 32 + (b & 31) is non-zero. Byte 1024 stays 0.
void MakeSongPattern(const QString& text, TSCPattern& pattern);
// Whether every non-zero byte of `search` is non-zero in `song`.
bool SongPatternCovers(const TSCPattern& song, const TSCPattern& search);

// --- The index ----------------------------------------------------------------------------

// One indexed file. Stored: "SongText.Strings" (when not empty), "FileName", "Categories" (when
// not empty) and "Pattern" (1025 characters U+0000 to U+00FF, one per byte).
class TCachedSong : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TCachedSong>(); }
    static void DeclareProperties(TPropertyList& p);

    TCachedSong();
    ~TCachedSong() override;

    // Reads and folds a song file (".sng", ".onsong") or, for any other file, indexes its name.
    // Raises on a file that cannot be read; the entry is then unusable.
    void LoadFromFile(const QString& absoluteFileName, bool ignoreDiacritics);

    TStringList* SongText() const { return FSongText; }
    void SetSongText(TStringList* value) { FSongText->Assign(value); }
    const QString& Categories() const { return FCategories; }
    void SetCategories(const QString& value) { FCategories = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value)
    {
        FFileName = value;
        FFoldedFor = -1;
    }
    // The file name folded as the texts are (kept until the name changes).
    const QString& FoldedFileName(bool ignoreDiacritics) const;
    // The lines joined by line feeds (as the searches see the text).
    const QString& Text() const;
    const TSCPattern& Pattern() const;
    // The letters of the first line(s) of each page ("#LangCount" lines after each "---" or
    // "----"), one page line a line: what FindFirstLine searches (kept until the text changes).
    const QString& FirstLineLetters() const;

    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

    bool Tagged = false; // did not match the last narrowing search; not stored

private:
    TStringList* FSongText;
    QString FCategories;
    QString FFileName;
    mutable QString FText;
    mutable TSCPattern FPattern{};
    mutable bool FTextValid = false;
    mutable bool FPatternValid = false;
    mutable QString FFirstLines;
    mutable bool FFirstLinesValid = false;
    mutable QString FFoldedName;
    mutable int FFoldedFor = -1; // the ignore-diacritics setting of FFoldedName; -1 none
};

class TCachedSongList : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TCachedSongList>(); }
    TCachedSongList() : TCollection(ClassOf<TCachedSong>()) {}

    TCachedSong* Add() { return static_cast<TCachedSong*>(TCollection::Add()); }
    TCachedSong* Items(int index) const { return static_cast<TCachedSong*>(TCollection::Items(index)); }
    // The first entry named fileName (exactly on a case-sensitive file system, else without
    // regard to case); -1 when none.
    int IndexOf(const QString& fileName) const;
    void Remove(const QString& fileName);
    // Removes every entry whose name is in fileNames, in one sweep.
    void RemoveAll(const QStringList& fileNames);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive) { FCaseSensitive = caseSensitive; }

private:
    bool FCaseSensitive = true;
};

// The stored index: "Version" (2), "IgnoreDiacritics" (the setting the texts were folded with),
// "CachedSongList" and "DirectoryScan" (the scan of the songs folder at the last pass).
class TSongIndex : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSongIndex>(); }
    static void DeclareProperties(TPropertyList& p);
    static constexpr int32_t CurrentVersion = 2;

    TSongIndex();
    ~TSongIndex() override;

    // Reads the index file; an index of another version, folded with another ignore-diacritics
    // setting, damaged or unreadable leaves the index empty (everything is read again by the
    // first pass). Deletes a "songs.idx" in settingsFolder when that is another folder.
    void LoadFromIndexFile(const QString& fileName, bool ignoreDiacritics, const QString& settingsFolder = {});
    // Writes the index through a safe save; raises when it cannot be written.
    void SaveToIndexFile(const QString& fileName);

    int32_t Version() const { return FVersion; }
    void SetVersion(int32_t v) { FVersion = v; }
    bool IgnoreDiacritics() const { return FIgnoreDiacritics; }
    void SetIgnoreDiacritics(bool v) { FIgnoreDiacritics = v; }
    TCachedSongList* CachedSongList() const { return FCachedSongList; }
    void SetCachedSongList(TCachedSongList* v) { FCachedSongList->Assign(v); }
    TDirectoryScan* DirectoryScan() const { return FDirectoryScan; }
    void SetDirectoryScan(TDirectoryScan* v) { FDirectoryScan->Assign(v); }
    // Hands out the scan and puts an empty one in its place.
    std::unique_ptr<TDirectoryScan> TakeDirectoryScan();
    void ReplaceDirectoryScan(std::unique_ptr<TDirectoryScan> scan);

private:
    int32_t FVersion = 0;
    bool FIgnoreDiacritics = false;
    TCachedSongList* FCachedSongList;
    TDirectoryScan* FDirectoryScan;
};

// The files the index reads: songs by their text, the others by their name.
const QStringList& SongIndexExtensions(); // ".sng", ".onsong", ".pdf", ".ppt", ".pptx"

// The index thread with the index and the searches. One instance exists at a time.
class TSongCache : public TObject {
public:
    // Raises EInvalidOperation "TSongCache has already been created" while another exists.
    // Starts the thread, which first loads "songs.idx" from settings.IndexFolder (the cache is
    // not idle until then; a pass asked for meanwhile runs after the load).
    explicit TSongCache(TSongCacheSettings settings = DefaultSongCacheSettings());
    // Ends the thread (a running pass stops after the file in hand and keeps the scan consistent
    // with what it applied) and writes "songs.idx".
    ~TSongCache() override;

    void Terminate();
    bool Terminated() const { return FTerminated.load(); }

    // Asks for an update pass over the folder when the thread is idle within 10 ms; otherwise
    // the request is dropped (ask again later). A rebuild asked for and not yet begun stays a
    // rebuild.
    void Synchronize(const QString& absolutePath);
    // The same, reading every file anew.
    void Reset(const QString& absolutePath);
    // Reads an indexed file again, or removes it when it no longer exists; an existing file that
    // is not indexed is not added.
    void Update(const QString& absoluteFileName);
    void Remove(const QString& absoluteFileName);
    void ResetTags();
    void Clear();
    // Waits until the index thread is idle (serving calls handed to the main thread meanwhile).
    void WaitForIdle() const;
    // The number of passes the thread has finished (a caller that asked for a pass sees it done
    // when this grows).
    uint64_t PassesDone() const { return FPassesDone.load(); }

    // Wait only for "songs.idx" to be read: use only while the thread is idle.
    int Count() const { WaitForLoad(); return FSongIndex->CachedSongList()->Count(); }
    TCachedSong* GetSongs(int index) const { WaitForLoad(); return FSongIndex->CachedSongList()->Items(index); }
    TSongIndex* SongIndex() const { WaitForLoad(); return FSongIndex.get(); }
    QString IndexFileName() const;

    int32_t MaxResults() const { return FMaxResults; }
    void SetMaxResults(int32_t value) { FMaxResults = value; }
    uint32_t LastSearchTime() const { return FSearchTime; }
    static Rtl::TEvent* DoneEvent();

    // --- Searches (SongSearch.cpp). Each returns the names, one a line; SearchResults true
    // searches only the songs that matched the previous narrowing search.
    QString Find(const QString& phrase, bool searchResults);
    QString FindFirstLine(const QString& phrase, const QString& relativeTo, bool searchResults);
    QString FindWords(const QString& phrase, const QString& relativeTo);
    QString FindRegExp(const QString& regExpr); // raises ERegExpError for an invalid expression
    QString FindInTag(const QString& tag, const QString& phrase, bool searchResults);
    QString FindInTagExact(const QString& tag, const QString& phrase, bool searchResults);
    QString FindCategory(const QString& phrase, bool searchResults);
    QString FindFileName(const QString& phrase, bool searchResults);
    QString FindFileNames(const QStringList& absFileNames, bool searchResults);
    QString GetAll();
    QString FindQ(const QString& quickFind, const QString& relativeTo);

    // Test hook: called on the index thread before each file of a pass is read.
    std::function<void(const QString&)> OnBeforeReadFile;

private:
    class TSearchScope;
    void Execute();
    void LoadIndex();
    void WaitForLoad() const;
    void RequestPass(const QString& path, int32_t executeType);
    void RunPass(const QString& path, bool rebuild, bool ignoreDiacritics, QStringList& failures);
    QString FindInTagValue(const QString& tag, const QString& phrase, bool searchResults, bool exact);

    TSongCacheSettings FSettings;
    std::unique_ptr<TSongIndex> FSongIndex;
    std::unique_ptr<Rtl::TThread> FThread;
    mutable std::mutex FIndexLock;   // held by a pass and by every main-thread operation
    std::mutex FRequestLock;          // guards the request below
    QString FPath;
    int32_t FExecuteType = 0;         // 1 rebuild, 2 update
    bool FIgnoreDiacriticsRequested = false;
    bool FIndexLoaded = false;        // guarded by FRequestLock
    bool FLoadIgnoreDiacritics = false;
    mutable Rtl::TEvent FLoadedEvent{true, false};
    std::atomic<bool> FLoaded{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<uint64_t> FPassesDone{0};
    uint32_t FSearchTime = 0;
    int32_t FMaxResults = 0;
};

// The program's song index: the one TSongCache that exists (its constructor makes it so, its
// destructor ends that), nullptr while there is none. Main thread only.
TSongCache* SongCache();

QV_DECLARE_EXCEPTION(ERegExpError, Exception);

// Registers the index classes with the class registry.
void RegisterSongCacheClasses();

namespace Internal {
// The expression of FindRegExp prepared for the folded index text: literal characters folded and
// stripped of SongIndexStripChars(); escapes, classes like "\d", quantifiers, group syntax and
// property names kept as written.
QString FoldRegExp(const QString& expression, bool ignoreDiacritics);
// Each song's match of FindRegExp stops after this many steps of the matcher and counts as no
// match: PCRE2's own limit (ten million, some 50 ms a song) lets an expression that backtracks
// without end, such as "(A|A)*B", search an index of thousands of songs for minutes, while
// ordinary expressions over a song need a few thousand steps.
inline constexpr int RegExpMatchLimit = 100000;
// The expression with the limit put in after its own leading settings, so that a setting of the
// expression cannot lift it; limitAt tells where it went.
QString LimitRegExp(const QString& expression, qsizetype& limitAt);
// The time a FindRegExp search may take as a whole before it raises ERegExpError (ms).
extern uint32_t RegExpSearchBudgetMs;
// Whether `part` stands in `text`, character for character (what the word searches ask of every
// song's text).
bool ContainsText(QStringView text, QStringView part);
// How long a folder must have stood unchanged before the searches keep its listing (seconds), and
// how many folder listings they have made so far.
extern double FolderListingSettleSeconds;
uint64_t FolderListingsMade();
} // namespace Internal
