/*
 * Exercises TAutomatedReporting, the per-day song usage queue owned by TSongSelectAPI: merging
 * repeated adds, splitting number fields, reporting to the fake service and applying its answer,
 * cleanup by age and outcome, export and import, and recovery from a damaged file. The fixture
 * builds the API from the fake service's settings with a clock the test sets. It also ties the
 * queue to a file in a fresh temporary folder, so each Add can be checked on disk and reloaded
 * into a separate TAutomatedReporting. Tests that report log in first through the scripted prompt.
 */
#include "SongSelect/AutomatedReporting.h"

#include "Compat/Dialogs/DialogTestHook.h"
#include "FakeService.h"
#include "SongSelect/SongSelectAPI.h"
#include "Units/IniFiles.h"

#include <optional>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace FakeService;

namespace {

constexpr int32_t Day = 46000; // 2025-12-09

QJsonObject Json(const char* text)
{
    // A text that is not a JSON object gives an empty object here rather than an error.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    // A file that can't be opened reads as an empty array, so a comparison against it still gives
    // a result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AutomatedReporting : public ::testing::Test {
protected:
    // Settings() reaches Base() and so starts the fake service in the first test that needs it.
    // Loading from a file that does not yet exist in the new folder leaves the queue empty. As
    // ExportImportAndUIDs checks, it also makes that path the queue's FileName, where every later
    // Add is saved.
    void SetUp() override
    {
        Api = std::make_unique<TSongSelectAPI>(Settings());
        // The lambda reads Clock through this at each call, so a test moves the API's time just by
        // assigning Clock.
        Api->SetClock([this] { return Clock; });
        Queue().LoadFromFile(FileName());
    }
    TAutomatedReporting& Queue() { return Api->AutomatedReporting(); }
    QString FileName() const { return Dir.filePath(QStringLiteral("CCLIAutomatedReporting.QVCCLIReport")); }
    // Clears the fake service's state left by earlier tests before logging in. The ASSERT_TRUE
    // only leaves Login itself, not the calling test, so a failed login is reported but the test
    // goes on.
    void Login()
    {
        Reset();
        Api->SetLoginPrompt(&Prompt);
        Api->LoadConfig(Dir.filePath(QStringLiteral("SongSelect.cfg")));
        Api->LogIn(false);
        ASSERT_TRUE(Api->IsLoggedIn());
    }
    // Find returns nullptr for a day with no entry, and the result is used directly, so callers
    // ask only for days they have filled.
    const TSongUsageSong* Song(int32_t date, int index) { return Queue().Usages()->Find(date)->Songs()->GetItem(index); }

    // A new folder per test keeps one test's queue file and config file out of the next test.
    QTemporaryDir Dir;
    TDateTime Clock = Day + 0.75;
    TScriptedPrompt Prompt;
    // Declared last so it is destroyed first: the API holds a pointer to Prompt and a clock lambda
    // reading Clock, and its queue file lives in Dir.
    std::unique_ptr<TSongSelectAPI> Api;
};

} // namespace

TEST_F(AutomatedReporting, AddKeepsOneEntryPerSongAndDay)
{
    // Three adds with the same number make one entry, and the title is stored trimmed.
    for (int i = 0; i < 3; ++i)
        Queue().Add(1001, QStringLiteral(" Morning Light "));
    // Unnumbered songs merge by title regardless of case. A blank title adds nothing, and number
    // -1 merges with the number 0 entry, so the day ends with two songs.
    Queue().Add(0, QStringLiteral("Unnumbered Song"));
    Queue().Add(0, QStringLiteral("UNNUMBERED song"));
    Queue().Add(0, QStringLiteral("   "));
    Queue().Add(-1, QStringLiteral("unnumbered SONG"));
    ASSERT_EQ(Queue().Usages()->Count(), 1);
    ASSERT_EQ(Queue().Usages()->Find(Day)->Songs()->Count(), 2);
    EXPECT_EQ(Song(Day, 0)->SongTitle, QStringLiteral("Morning Light"));
    // One day later, the same song opens a second day instead of merging with the first.
    Clock += 1;
    Queue().Add(1001, QStringLiteral("Morning Light"));
    EXPECT_EQ(Queue().Usages()->Count(), 2);
    EXPECT_EQ(Queue().Usages()->Find(Day + 1)->Songs()->Count(), 1);
    // Every Add is saved at once, in the text form.
    const QByteArray text = ReadAll(FileName());
    EXPECT_TRUE(text.startsWith("object AutomatedReporting: TAutomatedReporting")) << text.constData();
    // 46001 is Day + 1, the second day's number written as it is.
    EXPECT_TRUE(text.contains("Date = 46001")) << text.constData();
    TAutomatedReporting again;
    // A separate object reads the saved file back, so the check covers what was written rather
    // than the API's copy in memory.
    again.LoadFromFile(FileName());
    EXPECT_EQ(again.Usages()->Count(), 2);
    // A song found again takes the latest spelling of its title.
    EXPECT_EQ(again.Usages()->Find(Day)->Songs()->GetItem(1)->SongTitle, QStringLiteral("unnumbered SONG"));
}

TEST_F(AutomatedReporting, CcliFieldsOfShownSongs)
{
    // The field is split on commas. 1001 and the trimmed 1002 become entries, and the non-numeric
    // parts "-" and "abc" leave a single number 0 entry between them.
    Queue().AddFromCcliField(QStringLiteral("1001,-,abc, 1002"), QStringLiteral("Medley"));
    // An empty field still records the title as one unnumbered song.
    Queue().AddFromCcliField(QString(), QStringLiteral("Our Own Song"));
    const TSongUsageSongs* songs = Queue().Usages()->Find(Day)->Songs();
    ASSERT_EQ(songs->Count(), 4);
    EXPECT_EQ(songs->GetItem(0)->SongNumber, 1001);
    EXPECT_EQ(songs->GetItem(1)->SongNumber, 0);
    EXPECT_EQ(songs->GetItem(2)->SongNumber, 1002);
    EXPECT_EQ(songs->GetItem(3)->SongTitle, QStringLiteral("Our Own Song"));
}

TEST_F(AutomatedReporting, ReportSendsJsonAppliesTheAnswerAndSavesAtOnce)
{
    Login();
    Clock = Day - 2 + 0.5;
    Queue().Add(1001, QStringLiteral("Morning Light"));
    Queue().Add(1002, QStringLiteral("Great Is The Morning"));
    Clock = Day - 1 + 0.5;
    Queue().Add(1001, QStringLiteral("Morning Light"));
    Clock = Day + 0.5;
    Queue().Add(1003, QStringLiteral("Instrumental"));
    Queue().Add(0, QStringLiteral("Our Own Song"));
    Queue().Add(4711, QStringLiteral("Unknown Number"));
    Queue().Add(5000, QStringLiteral("Skipped Song"));
    // The day before yesterday was reported already.
    const_cast<TSongUsageSong*>(Song(Day - 2, 0))->Reported = true;
    // Song returns a const pointer, so the test casts that away to set the flags directly.
    const_cast<TSongUsageSong*>(Song(Day - 2, 1))->Reported = true;
    // Unreported songs remain on Day - 1 and Day, so a report is due.
    EXPECT_TRUE(Queue().IsReportNeeded());
    // The request to expect lists every day in the queue, with a fully reported day sent as an
    // empty list and the number 0 song sent as "0". The answer mixes numbers and strings in its
    // lists and names a day the queue does not hold.
    Set({{QStringLiteral("report_expected"), Json(R"({"source": {"name": "Quenvaro macOS"}, "data": {"usage": [
            {"date": "2025-12-07", "songs": []},
            {"date": "2025-12-08", "songs": ["1001"]},
            {"date": "2025-12-09", "songs": ["1003", "0", "4711", "5000"]}]}})")},
         {QStringLiteral("report_answer"), Json(R"({"data": {"usage": [
            {"date": "2025-12-08", "songs": {"status": "ok", "message": "", "reported": [1001]}},
            {"date": "2025-12-09", "songs": {"status": "partial", "message": "some unknown",
              "reported": ["1003"], "publicDomain": [0], "unrecognized": [4711], "skipped": [5000]}},
            {"date": "2020-01-01", "songs": {"status": "ok", "message": "", "reported": [1]}}]}})")}});
    // Each list of the answer is applied: reported and publicDomain set Reported, unrecognized
    // sets Fail, and skipped leaves the song as it was.
    const TAutomatedReportingResult& result = Queue().Report();
    EXPECT_EQ(result.ErrorCount(), 1);
    ASSERT_NE(result.UsagesToday(Day), nullptr);
    EXPECT_EQ(result.UsagesToday(Day)->Status, QStringLiteral("partial"));
    EXPECT_TRUE(Song(Day - 1, 0)->Reported);
    EXPECT_TRUE(Song(Day, 0)->Reported);
    EXPECT_TRUE(Song(Day, 1)->Reported); // public domain, sent as "0"
    EXPECT_TRUE(Song(Day, 2)->Fail);
    EXPECT_FALSE(Song(Day, 2)->Reported);
    EXPECT_FALSE(Song(Day, 3)->Reported || Song(Day, 3)->Fail); // skipped: unchanged
    // The titles of the unrecognized and the skipped song are joined by a newline, in queue order.
    EXPECT_EQ(Queue().Usages()->UnrecognizedToday(Day), QStringLiteral("Unknown Number\nSkipped Song"));
    // Saved right after the answer: a program that ends now reports nothing twice.
    TAutomatedReporting onDisk;
    // A separate object loads the file, showing the answer was on disk before Report returned.
    onDisk.LoadFromFile(FileName());
    EXPECT_TRUE(onDisk.Usages()->Find(Day)->Songs()->GetItem(0)->Reported);
    EXPECT_TRUE(onDisk.Usages()->Find(Day)->Songs()->GetItem(2)->Fail);

    // Once only unrecognized songs are left, no report is needed.
    Queue().Usages()->Find(Day)->Songs()->Delete(3);
    // Deleting index 3, the skipped song, leaves only Reported and Fail songs for today.
    EXPECT_FALSE(Queue().IsReportNeeded());
}

TEST_F(AutomatedReporting, FailedReportChangesNothing)
{
    Login();
    Queue().Add(1001, QStringLiteral("Morning Light"));
    const QByteArray saved = ReadAll(FileName());
    // Makes the next answer a 503 with an empty text body.
    PlanNext({{QStringLiteral("status"), 503}, {QStringLiteral("type"), QStringLiteral("text/plain")}, {QStringLiteral("body"), QString()}});
    // The error throws and leaves both the flags and the saved file byte for byte as they were.
    EXPECT_THROW(Queue().Report(), ESongSelectException);
    EXPECT_FALSE(Song(Day, 0)->Reported || Song(Day, 0)->Fail);
    EXPECT_EQ(ReadAll(FileName()), saved);
    // With no expected request and an answer whose data has no usage list, Report still throws and
    // marks nothing.
    Set({{QStringLiteral("report_expected"), QJsonValue()}, {QStringLiteral("report_answer"), Json(R"({"data": {}})")}});
    EXPECT_THROW(Queue().Report(), ESongSelectException);
    EXPECT_FALSE(Song(Day, 0)->Reported);
}

TEST_F(AutomatedReporting, CleanUpKeepsUnreportedSongsFor45Days)
{
    // Day - 45 is kept while Clock is on Day and dropped once Clock moves to Day + 1, so an
    // unreported day lives 45 days past itself.
    Clock = Day - 45 + 0.5;
    Queue().Add(7, QStringLiteral("Old unreported"));
    Clock = Day - 1 + 0.5;
    Queue().Add(8, QStringLiteral("Yesterday reported"));
    Queue().Add(9, QStringLiteral("Yesterday failed"));
    const_cast<TSongUsageSong*>(Song(Day - 1, 0))->Reported = true;
    const_cast<TSongUsageSong*>(Song(Day - 1, 1))->Fail = true;
    Clock = Day + 0.5;
    Queue().Add(10, QStringLiteral("Today"));
    const_cast<TSongUsageSong*>(Song(Day, 0))->Reported = true;
    // At Day + 0.5, the reported song of Day - 1 goes, the failed one stays and today's reported
    // song stays, so three days remain.
    Queue().CleanUp();
    EXPECT_EQ(Queue().Usages()->Count(), 3);
    EXPECT_EQ(Queue().Usages()->Find(Day - 1)->Songs()->Count(), 1);
    EXPECT_EQ(Song(Day - 1, 0)->SongNumber, 9);
    EXPECT_EQ(Queue().Usages()->Find(Day)->Songs()->Count(), 1) << "today's entries stay";
    Clock += 1;
    // At Day + 1.5, Day - 45 is 46 days old and Day has only a reported song, so only Day - 1 with
    // its failed song is left.
    Queue().CleanUp();
    EXPECT_EQ(Queue().Usages()->Find(Day - 45), nullptr);
    EXPECT_EQ(Queue().Usages()->Find(Day), nullptr) << "reported, and no longer today";
    EXPECT_EQ(Queue().Usages()->Count(), 1);

    Queue().Add(0, QStringLiteral("No number"));
    // Clears both the failed song of Day - 1 and the just-added number 0 song, leaving no day at
    // all.
    Queue().CleanUpUnrecognized();
    EXPECT_EQ(Queue().Usages()->Count(), 0);
}

TEST_F(AutomatedReporting, ExportImportAndUIDs)
{
    Queue().Add(1, QStringLiteral("One"));
    Queue().Add(2, QStringLiteral("Two"));
    Clock += 1;
    Queue().Add(3, QString());
    // UIDs run on across days in order: the two songs of Day take 0 and 1, so the first song of
    // Day + 1 gets 2.
    Queue().Usages()->UpdateUIDs();
    EXPECT_EQ(Song(Day + 1, 0)->UID, 2);
    const QString exported = Dir.filePath(QStringLiteral("copy.QVCCLIReport"));
    // Writing a copy leaves the queue tied to its own file.
    Queue().SaveToFileCopy(exported);
    EXPECT_EQ(Queue().FileName(), FileName());
    EXPECT_FALSE(ReadAll(exported).contains("SongTitle = ''")) << "an empty title is left out";
    Queue().Clear();
    EXPECT_EQ(Queue().Usages()->Count(), 0);
    // Import after Clear brings back both days without changing FileName.
    Queue().ImportFromFile(exported);
    EXPECT_EQ(Queue().Usages()->Count(), 2);
    EXPECT_EQ(Queue().FileName(), FileName());
    QFile bad(Dir.filePath(QStringLiteral("bad.QVCCLIReport")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("object AutomatedReporting: TAutomatedReporting\n  Usages = <\n");
    bad.close();
    // A truncated file throws on import and leaves the queue's two days in place.
    EXPECT_ANY_THROW(Queue().ImportFromFile(bad.fileName()));
    EXPECT_EQ(Queue().Usages()->Count(), 2);
    TAutomatedReporting noName;
    // A queue never given a file name can't save and throws instead.
    EXPECT_THROW(noName.SaveToFile(), ESongSelectException);
}

TEST(AutomatedReportingProgram, StartUpAndEnd)
{
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("Quenvaro.ini")));
    const QString secrets = dir.filePath(QStringLiteral("RemoteSecrets.ini"));
    // Writes the settings to the ini file and the secrets file, which CreateProgramSongSelectAPI
    // reads back, as the subscription key check shows.
    Settings().Save(ini, secrets);
    {
        // The inner block destroys the first API before the second is made from the same files.
        auto api = CreateProgramSongSelectAPI(ini, secrets, dir.path());
        EXPECT_EQ(api->Settings().SubscriptionKey, QStringLiteral("test-subscription-key"));
        api->AutomatedReporting().Add(1, QStringLiteral("One"));
        api->AutomatedReporting().CleanUp();
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("CCLIAutomatedReporting.QVCCLIReport"))));
    auto again = CreateProgramSongSelectAPI(ini, secrets, dir.path());
    // The second API loads the unreported song from the queue file in the given folder.
    EXPECT_TRUE(again->AutomatedReporting().IsReportNeeded());
    EXPECT_EQ(again->ConfigFileName(), dir.filePath(QStringLiteral("SongSelect.cfg")));
}

TEST_F(AutomatedReporting, DamagedQueueIsKeptAndStartsEmpty)
{
    Queue().Add(1, QStringLiteral("One"));
    QFile f(FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the saved queue with a file cut off in the middle of an item.
    f.write("object AutomatedReporting: TAutomatedReporting\n  Usages = <\n    item\n      Date = ");
    f.close();
    QStringList shown;
    // Held in an optional so that reset can end the dialog hook right after the load, before the
    // checks. While the hook lives, OnShown collects each dialog's text.
    std::optional<TDialogAnswers> answers;
    answers.emplace();
    answers->OnShown = [&](const TShownDialog& dialog) { shown << dialog.Text; };
    TAutomatedReporting queue;
    queue.LoadFromFile(FileName());
    answers.reset();
    // The damaged file gives one dialog and an empty queue, and it is kept beside the queue file
    // with a .damaged suffix.
    EXPECT_EQ(queue.Usages()->Count(), 0);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(QFile::exists(FileName() + QStringLiteral(".damaged")));
}
