#include "Songs/SongCache.h"

#include "Compat/WinApi/SystemInfo.h"
#include "Core/Folders.h"
#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/SongFile.h"
#include "Units/FileUtils.h"
#include "Units/ObjectFiles.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThread>

#include <thread>
#include <typeinfo>

namespace {

std::mutex GEventsLock;
Rtl::TEvent* GWorkEvent = nullptr;
Rtl::TEvent* GDoneEvent = nullptr;
TSongCache* GSongCache = nullptr;

QString ErrorText(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    return Internal::ClassNameOf(typeid(e)) + QStringLiteral(":\r\n") +
           (ex ? ex->Message() : QString::fromUtf8(e.what()));
}

// The key under which a file name is looked up: itself where the file system tells case apart.
QString FileNameKey(const QString& name, bool caseSensitive)
{
    return caseSensitive ? name : name.toCaseFolded();
}

bool IsSongTextFile(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.compare(QLatin1String("sng"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("onsong"), Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Settings ----------------------------------------------------------------------------

TSongCacheSettings DefaultSongCacheSettings()
{
    TSongCacheSettings s;
    s.IgnoreDiacritics = [] { return SongFindIgnoreDiacritics(); };
    s.SongsFolder = [] { return GetSngBaseDirAbsolute(); };
    s.IndexFolder = GetLocalDataDir();
    s.SettingsFolder = GetAppDataDir();
    s.ReportError = [](const QString& text) {
        MessageBox(0, text, QStringLiteral("SongCache Error"), MB_ICONERROR);
    };
    return s;
}

// --- Folding -----------------------------------------------------------------------------

QString FoldSongText(const QString& text, bool ignoreDiacritics)
{
    QString folded = QLocale().toUpper(text);
    if (ignoreDiacritics) {
        folded = RemoveDiacritics(folded);
        folded.replace(QChar(0x00DF), QLatin1String("SS"));
    }
    return folded;
}

const QString& SongIndexStripChars()
{
    static const QString chars = QStringLiteral("!',;?") + QChar(0x0092) + QChar(0x2019);
    return chars;
}

QString StripSongIndexChars(const QString& text) { return RemoveChars(text, SongIndexStripChars()); }

void MakeSongPattern(const QString& text, TSCPattern& pattern)
{
    pattern.fill(0);
    const qsizetype n = text.size();
    for (qsizetype i = 1; i < n; ++i) {
        // Characters T1 ... Tn: the pair (Ti, Ti+1) at 1-based i is text[i - 1], text[i].
        const unsigned a = text[i - 1].unicode() & 31u;
        const unsigned b = text[i].unicode() & 31u;
        pattern[a * 32 + b] = uint8_t(1u << (i % 8));
    }
}

bool SongPatternCovers(const TSCPattern& song, const TSCPattern& search)
{
    for (size_t i = 0; i < search.size(); ++i)
        if (search[i] != 0 && song[i] == 0)
            return false;
    return true;
}

const QStringList& SongIndexExtensions()
{
    static const QStringList extensions{QStringLiteral(".sng"), QStringLiteral(".onsong"), QStringLiteral(".pdf"),
                                        QStringLiteral(".ppt"), QStringLiteral(".pptx")};
    return extensions;
}

// --- TCachedSong ----------------------------------------------------------------------------

void TCachedSong::DeclareProperties(TPropertyList& p)
{
    p.Object("SongText", &TCachedSong::SongText, &TCachedSong::SetSongText);
    p.String("FileName", &TCachedSong::FileName, &TCachedSong::SetFileName);
    p.String("Categories", &TCachedSong::Categories, &TCachedSong::SetCategories);
}

TCachedSong::TCachedSong() : FSongText(new TStringList())
{
    FSongText->OnChange = [this](TObject*) {
        FTextValid = false;
        FPatternValid = false;
        FFirstLinesValid = false;
    };
}

TCachedSong::~TCachedSong()
{
    FSongText->OnChange = nullptr;
    delete FSongText;
}

void TCachedSong::LoadFromFile(const QString& absoluteFileName, bool ignoreDiacritics)
{
    // Everything is worked out first and stored at the end, so a file that cannot be read
    // leaves the entry as it was.
    QStringList lines;
    QString categories = FCategories;
    if (IsSongTextFile(absoluteFileName)) {
        TFileStream stream(absoluteFileName, fmOpenRead);
        // Decoded as the song's own reader decodes it, so the index holds what the song shows:
        // OnSong texts without a byte-order mark are UTF-8 when they are valid UTF-8 throughout.
        const bool onSong = QFileInfo(absoluteFileName).suffix().compare(QLatin1String("onsong"), Qt::CaseInsensitive) == 0;
        const QStringList raw = SplitTextLines(ReadSongText(
            stream, absoluteFileName, onSong ? TSongTextFallback::Utf8ElseCodePage1252 : TSongTextFallback::CodePage1252));
        for (const QString& line : raw) {
            if (line == QLatin1String("---"))
                break;
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0 && QStringView(line).left(eq) == QLatin1String("#Categories")) {
                categories = FoldSongText(line.mid(eq + 1), ignoreDiacritics);
                break;
            }
        }
        lines = StripSongIndexChars(FoldSongText(raw.join(u'\n'), ignoreDiacritics)).split(u'\n');
        if (raw.isEmpty())
            lines.clear();
        // The chord data takes no part in searches.
        for (QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0 && QStringView(line).left(eq).compare(QLatin1String("#Chords"), Qt::CaseInsensitive) == 0) {
                if (eq + 1 < line.size())
                    line = line.left(eq + 1) + u'#';
                break;
            }
        }
    } else {
        lines << StripSongIndexChars(FoldSongText(QFileInfo(absoluteFileName).completeBaseName(), ignoreDiacritics));
    }
    FSongText->BeginUpdate();
    FSongText->Clear();
    FSongText->AddStrings(lines);
    FSongText->EndUpdate();
    SetFileName(absoluteFileName);
    FCategories = categories;
    // Worked out here, on the index thread, so that searches find them ready.
    Text();
    Pattern();
    FirstLineLetters();
    Tagged = false;
}

const QString& TCachedSong::Text() const
{
    if (!FTextValid) {
        FText = FSongText->Text();
        FTextValid = true;
    }
    return FText;
}

const QString& TCachedSong::FoldedFileName(bool ignoreDiacritics) const
{
    if (FFoldedFor != int(ignoreDiacritics)) {
        FFoldedName = FoldSongText(FFileName, ignoreDiacritics);
        FFoldedFor = int(ignoreDiacritics);
    }
    return FFoldedName;
}

const TSCPattern& TCachedSong::Pattern() const
{
    if (!FPatternValid) {
        MakeSongPattern(Text(), FPattern);
        FPatternValid = true;
    }
    return FPattern;
}

void TCachedSong::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TCachedSong*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    FSongText->Assign(other->FSongText);
    FCategories = other->FCategories;
    SetFileName(other->FFileName);
    FPattern = other->Pattern();
    FPatternValid = true;
    Tagged = other->Tagged;
}

void TCachedSong::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
        QStringLiteral("Pattern"),
        [this](TReader& r) {
            const QString text = r.ReadString();
            bool ok = text.size() == qsizetype(FPattern.size());
            for (qsizetype i = 0; ok && i < text.size(); ++i) {
                ok = text[i].unicode() <= 0xFF;
                if (ok)
                    FPattern[size_t(i)] = uint8_t(text[i].unicode());
            }
            // A damaged pattern is worked out from the text again when it is first needed.
            FPatternValid = ok;
        },
        [this](TWriter& w) {
            const TSCPattern& p = Pattern();
            QString text(qsizetype(p.size()), Qt::Uninitialized);
            for (size_t i = 0; i < p.size(); ++i)
                text[qsizetype(i)] = QChar(char16_t(p[i]));
            w.WriteString(text);
        },
        true);
}

// --- TCachedSongList ----------------------------------------------------------------------

int TCachedSongList::IndexOf(const QString& fileName) const
{
    const QString key = FileNameKey(fileName, FCaseSensitive);
    for (int i = 0; i < Count(); ++i)
        if (FileNameKey(Items(i)->FileName(), FCaseSensitive) == key)
            return i;
    return -1;
}

void TCachedSongList::Remove(const QString& fileName)
{
    const int i = IndexOf(fileName);
    if (i >= 0)
        Delete(i);
}

void TCachedSongList::RemoveAll(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    QSet<QString> keys;
    for (const QString& name : fileNames)
        keys.insert(FileNameKey(name, FCaseSensitive));
    BeginUpdate();
    for (int i = Count() - 1; i >= 0; --i)
        if (keys.contains(FileNameKey(Items(i)->FileName(), FCaseSensitive)))
            Delete(i);
    EndUpdate();
}

// --- TSongIndex ---------------------------------------------------------------------------

void TSongIndex::DeclareProperties(TPropertyList& p)
{
    p.Integer("Version", &TSongIndex::FVersion);
    p.Boolean("IgnoreDiacritics", &TSongIndex::FIgnoreDiacritics);
    p.Object("CachedSongList", &TSongIndex::CachedSongList, &TSongIndex::SetCachedSongList);
    p.Object("DirectoryScan", &TSongIndex::DirectoryScan, &TSongIndex::SetDirectoryScan);
}

TSongIndex::TSongIndex() : FCachedSongList(new TCachedSongList()), FDirectoryScan(new TDirectoryScan()) {}

TSongIndex::~TSongIndex()
{
    delete FCachedSongList;
    delete FDirectoryScan;
}

std::unique_ptr<TDirectoryScan> TSongIndex::TakeDirectoryScan()
{
    std::unique_ptr<TDirectoryScan> scan(FDirectoryScan);
    FDirectoryScan = new TDirectoryScan();
    return scan;
}

void TSongIndex::ReplaceDirectoryScan(std::unique_ptr<TDirectoryScan> scan)
{
    delete FDirectoryScan;
    FDirectoryScan = scan.release();
}

void TSongIndex::LoadFromIndexFile(const QString& fileName, bool ignoreDiacritics, const QString& settingsFolder)
{
    FVersion = 0;
    FCachedSongList->Clear();
    FDirectoryScan->Clear();
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        try {
            LoadPersistentFromFile(this, fileName);
        } catch (const std::exception&) {
            // A damaged index is simply read again by the first pass.
            FVersion = 0;
            FCachedSongList->Clear();
            FDirectoryScan->Clear();
            FIgnoreDiacritics = ignoreDiacritics;
            return;
        }
    }
    if (FVersion != CurrentVersion || FIgnoreDiacritics != ignoreDiacritics) {
        FCachedSongList->Clear();
        FDirectoryScan->Clear();
    }
    FVersion = CurrentVersion;
    FIgnoreDiacritics = ignoreDiacritics;
    if (!settingsFolder.isEmpty() && !fileName.isEmpty()) {
        const QString indexFolder = QFileInfo(fileName).absolutePath() + u'/';
        QString settings = settingsFolder;
        if (!settings.endsWith(u'/'))
            settings += u'/';
        if (!SameStrPrecomposed(QDir::cleanPath(indexFolder), QDir::cleanPath(settings)))
            QFile::remove(settings + QFileInfo(fileName).fileName());
    }
}

void TSongIndex::SaveToIndexFile(const QString& fileName)
{
    FVersion = CurrentVersion;
    ForceDirectoriesEx(QFileInfo(fileName).absolutePath());
    SavePersistentToFile(this, fileName);
}

// --- TSongCache ---------------------------------------------------------------------------

TSongCache::TSongCache(TSongCacheSettings settings) : FSettings(std::move(settings))
{
    {
        std::lock_guard<std::mutex> lock(GEventsLock);
        if (GWorkEvent || GDoneEvent)
            throw EInvalidOperation(QStringLiteral("TSongCache has already been created"));
        GWorkEvent = new Rtl::TEvent(false, false);
        // Not idle until the thread has read "songs.idx".
        GDoneEvent = new Rtl::TEvent(true, false);
    }
    try {
        FSongIndex = std::make_unique<TSongIndex>();
        // The setting is asked here, on the main thread; the index thread reads the file with it.
        FLoadIgnoreDiacritics = FSettings.IgnoreDiacritics ? FSettings.IgnoreDiacritics() : false;
        FThread = std::make_unique<Rtl::TThread>([this] { Execute(); });
        FThread->Start();
        GSongCache = this;
    } catch (...) {
        // No half-made instance may keep the next one from being created.
        std::lock_guard<std::mutex> lock(GEventsLock);
        delete GWorkEvent;
        delete GDoneEvent;
        GWorkEvent = nullptr;
        GDoneEvent = nullptr;
        throw;
    }
}

TSongCache::~TSongCache()
{
    GSongCache = nullptr;
    Terminate();
    // The thread may be handing an error message to the main thread: keep serving it.
    while (!FThread->WaitFor(10))
        Rtl::CheckSynchronize();
    FThread.reset();
    try {
        if (!IndexFileName().isEmpty())
            FSongIndex->SaveToIndexFile(IndexFileName());
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("songs.idx not written: ") + QString::fromUtf8(e.what()));
    }
    FSongIndex.reset();
    std::lock_guard<std::mutex> lock(GEventsLock);
    delete GWorkEvent;
    delete GDoneEvent;
    GWorkEvent = nullptr;
    GDoneEvent = nullptr;
}

Rtl::TEvent* TSongCache::DoneEvent() { return GDoneEvent; }

TSongCache* SongCache() { return GSongCache; }

QString TSongCache::IndexFileName() const
{
    if (FSettings.IndexFolder.isEmpty())
        return {};
    QString folder = FSettings.IndexFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("songs.idx");
}

void TSongCache::Terminate()
{
    FTerminated = true;
    GWorkEvent->SetEvent();
    GDoneEvent->SetEvent();
}

void TSongCache::LoadIndex()
{
    {
        std::lock_guard<std::mutex> lock(FIndexLock);
        try {
            FSongIndex->LoadFromIndexFile(IndexFileName(), FLoadIgnoreDiacritics, FSettings.SettingsFolder);
        } catch (const std::exception& e) {
            // An index that cannot be read is built again by the first pass.
            LogLine(QStringLiteral("songs.idx not read: ") + QString::fromUtf8(e.what()));
        }
    }
    bool passAsked;
    {
        std::lock_guard<std::mutex> lock(FRequestLock);
        FIndexLoaded = true;
        passAsked = FExecuteType != 0;
    }
    FLoadedEvent.SetEvent();
    FLoaded.store(true, std::memory_order_release);
    // A pass asked for during the load follows at once: the thread is not idle in between.
    if (!passAsked)
        GDoneEvent->SetEvent();
}

void TSongCache::WaitForLoad() const
{
    if (!FLoaded.load(std::memory_order_acquire))
        FLoadedEvent.WaitFor(-1);
}

void TSongCache::Execute()
{
    // Reading a large index takes a third of a second: it happens here, so that the program's
    // start-up does not wait for it; everything that reads the index waits for it instead.
    LoadIndex();
    while (!FTerminated) {
        GWorkEvent->WaitFor(-1);
        if (FTerminated)
            break;
        GDoneEvent->ResetEvent();
        QString path;
        int32_t type;
        bool ignoreDiacritics;
        {
            std::lock_guard<std::mutex> lock(FRequestLock);
            path = FPath;
            type = FExecuteType;
            ignoreDiacritics = FIgnoreDiacriticsRequested;
            FExecuteType = 0;
        }
        QStringList errors;
        try {
            if (type == 1 || type == 2)
                RunPass(path, type == 1, ignoreDiacritics, errors);
        } catch (const std::exception& e) {
            errors << ErrorText(e);
        }
        ++FPassesDone;
        GDoneEvent->SetEvent();
        if (!errors.isEmpty() && FSettings.ReportError && !FTerminated) {
            const QString text = errors.join(QStringLiteral("\r\n\r\n"));
            try {
                Rtl::Synchronize([this, text] { FSettings.ReportError(text); });
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("SongCache Error: ") + text);
            }
        }
    }
}

void TSongCache::RequestPass(const QString& path, int32_t executeType)
{
    const bool ignore = FSettings.IgnoreDiacritics ? FSettings.IgnoreDiacritics() : false;
    {
        // While "songs.idx" is still being read the request is kept: the pass follows the load
        // (the start-up asks for one right after creating the index).
        std::lock_guard<std::mutex> lock(FRequestLock);
        if (!FIndexLoaded) {
            FPath = path;
            if (!(FExecuteType == 1 && executeType == 2))
                FExecuteType = executeType;
            FIgnoreDiacriticsRequested = ignore;
            GWorkEvent->SetEvent();
            return;
        }
    }
    if (GDoneEvent->WaitFor(10) != Rtl::TWaitResult::wrSignaled)
        return; // busy: the request is dropped
    {
        std::lock_guard<std::mutex> lock(FRequestLock);
        FPath = path;
        // A rebuild asked for a moment ago and not yet begun is not turned into an update.
        if (!(FExecuteType == 1 && executeType == 2))
            FExecuteType = executeType;
        FIgnoreDiacriticsRequested = ignore;
    }
    GWorkEvent->SetEvent();
}

void TSongCache::Synchronize(const QString& absolutePath) { RequestPass(absolutePath, 2); }
void TSongCache::Reset(const QString& absolutePath) { RequestPass(absolutePath, 1); }

void TSongCache::RunPass(const QString& path, bool rebuild, bool ignoreDiacritics, QStringList& failures)
{
    std::lock_guard<std::mutex> indexLock(FIndexLock);
    TSongIndex& index = *FSongIndex;
    TCachedSongList* list = index.CachedSongList();
    // Texts folded with another setting cannot be mixed with new ones: read everything again.
    if (rebuild || index.IgnoreDiacritics() != ignoreDiacritics) {
        list->Clear();
        index.DirectoryScan()->Clear();
    }
    index.SetIgnoreDiacritics(ignoreDiacritics);

    std::unique_ptr<TDirectoryScan> previous = index.TakeDirectoryScan();
    TDirectoryScan* scan = index.DirectoryScan();
    TDiffList* diffs = nullptr;
    try {
        scan->Scan(path, SongIndexExtensions(), ScanOptions({dsScanSubDirs}), 255);
        diffs = scan->CompareAgainst(previous.get());
    } catch (...) {
        index.ReplaceDirectoryScan(std::move(previous));
        throw;
    }
    list->SetCaseSensitive(scan->CaseSensitive());

    // Changed, renamed and deleted files leave the list; new and changed ones are read and
    // appended in the order of the differences.
    QStringList removed;
    QStringList toRead;
    for (int i = 0; i < diffs->Count(); ++i) {
        const TDirectoryDifference* d = diffs->Items(i);
        if (d->DiffType != ddNew)
            removed << d->FileName;
        if (d->DiffType != ddDeleted)
            toRead << d->FileName;
    }
    list->RemoveAll(removed);

    const int n = int(toRead.size());
    std::vector<std::unique_ptr<TCachedSong>> loaded(static_cast<size_t>(n));
    std::vector<QString> errors(static_cast<size_t>(n));
    std::atomic<int> next{0};
    auto work = [&] {
        for (;;) {
            if (FTerminated)
                return;
            const int i = next++;
            if (i >= n)
                return;
            const QString& name = toRead[i];
            try {
                if (OnBeforeReadFile)
                    OnBeforeReadFile(name);
                auto song = std::make_unique<TCachedSong>();
                song->LoadFromFile(name, ignoreDiacritics);
                loaded[size_t(i)] = std::move(song);
            } catch (const std::exception& e) {
                errors[size_t(i)] = ErrorText(e);
            }
        }
    };
    // Reading and folding dominate a rebuild; they run on several cores when there is much to do.
    const int helpers = n >= 64 ? std::clamp(QThread::idealThreadCount(), 1, 4) - 1 : 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();

    // A file that was not read (unreadable, or the thread is ending) leaves the stored scan too,
    // so the scan stays what the list holds and the next pass reads the file as new.
    QStringList notRead;
    list->BeginUpdate();
    for (int i = 0; i < n; ++i) {
        if (loaded[size_t(i)]) {
            loaded[size_t(i)].release()->SetCollection(list);
        } else {
            notRead << toRead[i];
            if (!errors[size_t(i)].isEmpty())
                failures << errors[size_t(i)];
        }
    }
    list->EndUpdate();
    scan->RemoveItems(notRead);
}

void TSongCache::WaitForIdle() const
{
    while (GDoneEvent->WaitFor(10) != Rtl::TWaitResult::wrSignaled)
        Rtl::CheckSynchronize();
}

void TSongCache::Update(const QString& absoluteFileName)
{
    WaitForIdle();
    std::lock_guard<std::mutex> lock(FIndexLock);
    TCachedSongList* list = FSongIndex->CachedSongList();
    const int i = list->IndexOf(absoluteFileName);
    if (i < 0)
        return;
    if (QFileInfo::exists(absoluteFileName))
        list->Items(i)->LoadFromFile(absoluteFileName, FSongIndex->IgnoreDiacritics());
    else
        list->Delete(i);
}

void TSongCache::Remove(const QString& absoluteFileName)
{
    WaitForIdle();
    std::lock_guard<std::mutex> lock(FIndexLock);
    FSongIndex->CachedSongList()->Remove(absoluteFileName);
}

void TSongCache::ResetTags()
{
    WaitForIdle();
    std::lock_guard<std::mutex> lock(FIndexLock);
    TCachedSongList* list = FSongIndex->CachedSongList();
    for (int i = 0; i < list->Count(); ++i)
        list->Items(i)->Tagged = false;
}

void TSongCache::Clear()
{
    WaitForIdle();
    std::lock_guard<std::mutex> lock(FIndexLock);
    FSongIndex->CachedSongList()->Clear();
    // The scan goes too, so the next pass reads every file again.
    FSongIndex->DirectoryScan()->Clear();
}

void RegisterSongCacheClasses()
{
    RegisterClass<TSongIndex>();
    RegisterClass<TCachedSongList>();
    RegisterClass<TCachedSong>();
    RegisterClass<TDirectoryScan>();
    RegisterClass<TFileInfo>();
}
