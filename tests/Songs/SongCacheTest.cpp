#include "Core/Folders.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Songs/GeneratedSongs.h"
#include "Songs/SongCache.h"
#include "Songs/SongCacheTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace SongCacheTesting;

TEST(SongCacheFolding, IndexedTextOfASong)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Folded.sng");
    WriteText(name, "#Title=Don't stop, Größe!\n#Categories=Lobpreis, Anbetung\n#Chords=MCwxLEc=\n---\n"
                    "Love-song; why? \xE2\x80\x99tis\n");
    TCachedSong song;
    song.LoadFromFile(name, false);
    EXPECT_EQ(song.Categories(), "LOBPREIS, ANBETUNG"); // folded, punctuation kept
    EXPECT_EQ(song.SongText()->ToStringList(),
              (QStringList{"#TITLE=DONT STOP GRÖSSE", "#CATEGORIES=LOBPREIS ANBETUNG", "#CHORDS=#", "---",
                           "LOVE-SONG WHY TIS"}));
    TCachedSong ignoring;
    ignoring.LoadFromFile(name, true);
    EXPECT_EQ(ignoring.SongText()->Get(0), "#TITLE=DONT STOP GROSSE");

    const QString pdf = dir.filePath("Two Words.pdf");
    WriteText(pdf, "%PDF");
    TCachedSong byName;
    byName.LoadFromFile(pdf, false);
    EXPECT_EQ(byName.SongText()->ToStringList(), QStringList{"TWO WORDS"});

    // A file that cannot be read leaves the entry as it was.
    EXPECT_THROW(byName.LoadFromFile(dir.filePath("missing.sng"), false), Exception);
    EXPECT_EQ(byName.FileName(), pdf);
}

// The first lines of each page end at the next separator: with a "#LangCount" of two billion,
// 20,000 pages once made first lines of the rest of the song for each page (gigabytes).
TEST(SongCacheFolding, FirstLinesOfADamagedLangCount)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Damaged.sng");
    QByteArray text = "#LangCount=2000000000\n---\n";
    for (int i = 0; i < 20000; ++i)
        text += "---\nWord\n";
    WriteText(name, text);
    TCachedSong song;
    song.LoadFromFile(name, false);
    EXPECT_EQ(song.FirstLineLetters(), QString("WORD\n").repeated(20000));
}

TEST(SongCachePattern, PairsOfCharacters)
{
    TSCPattern p;
    MakeSongPattern(QStringLiteral("ABC"), p);
    int set = 0;
    for (uint8_t b : p)
        set += b != 0;
    EXPECT_EQ(set, 2);
    EXPECT_EQ(p[('A' & 31) * 32 + ('B' & 31)], 2); // i = 1
    EXPECT_EQ(p[('B' & 31) * 32 + ('C' & 31)], 4); // i = 2
    EXPECT_EQ(p[1024], 0);
    TSCPattern q;
    MakeSongPattern(QStringLiteral("BC"), q);
    EXPECT_TRUE(SongPatternCovers(p, q));
    MakeSongPattern(QStringLiteral("CA"), q);
    EXPECT_FALSE(SongPatternCovers(p, q));
}

TEST_F(SongCacheFixture, BuildsSurvivesRestartAndUpdatesIncrementally)
{
    GeneratedSongs::WriteFolder(Songs, 40);
    {
        TSongCache cache(Settings());
        RunPass(cache);
        EXPECT_EQ(cache.Count(), 40);
    }
    ASSERT_TRUE(QFileInfo::exists(Index + "songs.idx"));

    TSongCache cache(Settings());
    EXPECT_EQ(cache.Count(), 40); // read back from songs.idx before any pass
    const QString before = cache.Find("grace", false);
    EXPECT_FALSE(before.isEmpty());
    cache.OnBeforeReadFile = [this](const QString&) { ++Reads; };
    RunPass(cache);
    EXPECT_EQ(Reads.load(), 0); // nothing changed: nothing read
    EXPECT_EQ(cache.Find("grace", false), before);

    // Add, change, rename and delete.
    WriteText(Songs + "Added.sng", "#Title=Added\n---\nunmistakable newcomer\n");
    WriteText(Songs + GeneratedSongs::SongFileName(1), "#Title=Changed\n---\nfreshly changed words\n");
    ASSERT_TRUE(QFile::rename(Songs + GeneratedSongs::SongFileName(2), Songs + "Renamed.sng"));
    ASSERT_TRUE(QFile::remove(Songs + GeneratedSongs::SongFileName(3)));
    RunPass(cache);
    EXPECT_EQ(Reads.load(), 3);
    EXPECT_EQ(cache.Count(), 40);
    EXPECT_EQ(cache.Find("newcomer", false), "Added\n");
    EXPECT_EQ(cache.Find("freshly changed", false), GeneratedSongs::SongFileName(1).chopped(4) + "\n");
    EXPECT_EQ(cache.SongIndex()->CachedSongList()->IndexOf(Songs + GeneratedSongs::SongFileName(3)), -1);
    EXPECT_GE(cache.SongIndex()->CachedSongList()->IndexOf(Songs + "Renamed.sng"), 0);
    EXPECT_EQ(cache.SongIndex()->DirectoryScan()->Count(), 40);

    // Update reads one indexed file at once, or drops it when it is gone.
    WriteText(Songs + "Added.sng", "#Title=Added\n---\nedited in place\n");
    cache.Update(Songs + "Added.sng");
    EXPECT_EQ(cache.Find("edited in place", false), "Added\n");
    QFile::remove(Songs + "Added.sng");
    cache.Update(Songs + "Added.sng");
    EXPECT_EQ(cache.Count(), 39);
    EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(SongCacheFixture, TheProgramsSettingsAndSongsFolderRuleTheDefaults)
{
    // The configured songs folder and the song setting "ignore diacritics" of the program.
    TIniData ini(nullptr);
    ini.SetFolder_Songs(Songs);
    SetIniData(&ini);
    TIniSFS sfs(nullptr);
    sfs.Song()->Find_IgnoreDiacritics = true;
    SetIniSFS(&sfs);
    const auto restore = qScopeGuard([] {
        SetIniSFS(nullptr);
        SetIniData(nullptr);
    });
    TSongCacheSettings settings = DefaultSongCacheSettings();
    EXPECT_EQ(settings.IndexFolder, GetLocalDataDir());
    EXPECT_EQ(settings.SettingsFolder, GetAppDataDir());
    settings.IndexFolder = Index; // not the user's own index
    settings.SettingsFolder = Dir.path() + "/Settings/";

    QDir().mkpath(Songs + "Hymns");
    WriteText(Songs + "Hymns/Große Gnade.sng", "#Title=Große Gnade\n---\nGroße Gnade\n");
    WriteText(Songs + "Psalm.pdf", "%PDF");
    TSongCache cache(settings);
    RunPass(cache);
    // Names are cut at the configured songs folder; the texts were folded without diacritics.
    EXPECT_EQ(cache.GetAll(), "Hymns/Große Gnade\nPsalm.pdf\n");
    EXPECT_EQ(cache.Find("grosse gnade", false), "Hymns/Große Gnade\n");
    EXPECT_EQ(cache.FindFileName("psalm", false), "Psalm.pdf\n");
    EXPECT_TRUE(cache.SongIndex()->IgnoreDiacritics());
}

// Clear empties the list and the stored scan with it: were the scan kept, the next update pass
// would find nothing changed and the index would stay empty.
TEST_F(SongCacheFixture, ClearedIndexIsReadAgainByTheNextPass)
{
    GeneratedSongs::WriteFolder(Songs, 6);
    TSongCache cache(Settings());
    RunPass(cache);
    ASSERT_EQ(cache.Count(), 6);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.GetAll(), "");
    RunPass(cache);
    EXPECT_EQ(cache.Count(), 6);
}

TEST_F(SongCacheFixture, UnreadableFileIsSkippedAndReadOnceRepaired)
{
    GeneratedSongs::WriteFolder(Songs, 5);
    // A link to nothing is listed by the scan but cannot be opened.
    ASSERT_TRUE(QFile::link(Songs + "nowhere.sng", Songs + "Broken.sng"));
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.Count(), 5); // the pass went on past the bad file
    ASSERT_TRUE(WaitForReport());
    EXPECT_TRUE(Reported.contains("Broken.sng")) << Reported.toStdString();
    // The stored scan holds only what the list holds.
    EXPECT_EQ(cache.SongIndex()->DirectoryScan()->FindItem(Songs + "Broken.sng"), nullptr);
    EXPECT_EQ(cache.SongIndex()->DirectoryScan()->Count(), 5);

    QFile::remove(Songs + "Broken.sng");
    WriteText(Songs + "Broken.sng", "#Title=Repaired\n---\nrepaired song\n");
    RunPass(cache);
    EXPECT_EQ(cache.Find("repaired song", false), "Broken\n");
    EXPECT_EQ(cache.Count(), 6);
}

TEST_F(SongCacheFixture, NamesDifferingOnlyInCaseStayTwoSongs)
{
    WriteText(Songs + "Song.sng", "---\nfirst spelling\n");
    WriteText(Songs + "song.sng", "---\nsecond spelling\n");
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find("first spelling", false), "Song\n");
    EXPECT_EQ(cache.Find("second spelling", false), "song\n");
    QFile::remove(Songs + "Song.sng");
    cache.Update(Songs + "Song.sng");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Find("second spelling", false), "song\n");
}

TEST_F(SongCacheFixture, DiacriticsSettingChangeRebuilds)
{
    WriteText(Songs + "Strasse.sng", "---\nDie Größe der Straße\n");
    {
        TSongCache cache(Settings());
        RunPass(cache);
        EXPECT_EQ(cache.Find("grosse", false), "");
        EXPECT_EQ(cache.Find("größe", false), "Strasse\n");
    }
    IgnoreDiacritics = true;
    TSongCache cache(Settings());
    EXPECT_EQ(cache.Count(), 0); // folded with the other setting: discarded
    RunPass(cache);
    EXPECT_EQ(cache.Find("grosse", false), "Strasse\n");
    EXPECT_EQ(cache.Find("STRASSE", false), "Strasse\n");

    // Changed while running: the next pass reads everything again.
    IgnoreDiacritics = false;
    RunPass(cache);
    EXPECT_EQ(cache.Find("grosse", false), "");
}

TEST_F(SongCacheFixture, DamagedIndexFileIsReadAgain)
{
    GeneratedSongs::WriteFolder(Songs, 3);
    WriteText(Settings().SettingsFolder + "songs.idx", "old index in the settings folder");
    {
        TSongCache cache(Settings());
        cache.WaitForIdle(); // the index thread reads the index (and drops the leftover) first
        EXPECT_FALSE(QFileInfo::exists(Settings().SettingsFolder + "songs.idx")) << "leftover not deleted";
        RunPass(cache);
    }
    QFile idx(Index + "songs.idx");
    ASSERT_TRUE(idx.resize(idx.size() / 2)); // cut off in the middle
    TSongCache cache(Settings());
    EXPECT_EQ(cache.Count(), 0);
    RunPass(cache);
    EXPECT_EQ(cache.Count(), 3);
}

TEST_F(SongCacheFixture, OneInstanceAndBusyRequestsDropped)
{
    GeneratedSongs::WriteFolder(Songs, 3);
    EXPECT_EQ(SongCache(), nullptr);
    auto owned = std::make_unique<TSongCache>(Settings());
    TSongCache& cache = *owned;
    EXPECT_EQ(SongCache(), &cache);
    EXPECT_THROW(TSongCache second(Settings()), EInvalidOperation);
    EXPECT_EQ(SongCache(), &cache); // the refused second one is not the program's

    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    cache.OnBeforeReadFile = [&](const QString&) {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const uint64_t before = cache.PassesDone();
    cache.Synchronize(Songs);
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache.Synchronize(Songs); // busy: dropped
    release = true;
    cache.WaitForIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cache.WaitForIdle();
    EXPECT_EQ(cache.PassesDone(), before + 1);
    EXPECT_EQ(cache.Count(), 3);
    owned.reset();
    EXPECT_EQ(SongCache(), nullptr);
}

// The index is read on the index thread; the start-up asks for its update pass at once, so a
// request made while "songs.idx" is still being read must not be dropped like a busy one.
TEST_F(SongCacheFixture, APassAskedWhileTheIndexIsReadRunsAfterIt)
{
    GeneratedSongs::WriteFolder(Songs, 300);
    {
        TSongCache cache(Settings());
        RunPass(cache);
    }
    WriteText(Songs + "Added.sng", "#Title=Added\n---\nunmistakable newcomer\n");
    TSongCache cache(Settings());
    cache.Synchronize(Songs); // asked once, right away
    QElapsedTimer timer;
    timer.start();
    while (cache.PassesDone() == 0 && timer.elapsed() < 20000) {
        cache.WaitForIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(cache.PassesDone(), 1u) << "the request was dropped";
    EXPECT_EQ(cache.Count(), 301);
    EXPECT_EQ(cache.Find("unmistakable", false), "Added\n");
}

TEST_F(SongCacheFixture, EndingDuringAPassKeepsTheScanConsistent)
{
    GeneratedSongs::WriteFolder(Songs, 300);
    {
        TSongCache cache(Settings());
        std::atomic<int> reads{0};
        cache.OnBeforeReadFile = [&](const QString&) {
            if (++reads >= 20) // slow from here on, so the pass is surely still running
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        cache.Synchronize(Songs);
        while (reads < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } // ends the thread in the middle of the pass and writes songs.idx
    TSongCache cache(Settings());
    EXPECT_LT(cache.Count(), 300);
    EXPECT_EQ(cache.SongIndex()->DirectoryScan()->Count(), cache.Count());
    RunPass(cache);
    EXPECT_EQ(cache.Count(), 300);
}

} // namespace
