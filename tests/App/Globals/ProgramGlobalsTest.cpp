// The program globals in a private home: which folders and files start-up makes, the order of
// start-up, shut-down and finalisation, the messages about files and folders that cannot be
// used, and what happens to compound files that are damaged or held by another process.
#include "App/ProgramGlobals.h"

#include "Bible/BibleList.h"

#include "Core/Folders.h"
#include "Core/ProgramObjects.h"
#include "Core/SettingsTestSupport.h"
#include "Core/StructuredSettings.h"
#include "Core/UsageStores.h"
#include "Presentation/PresentationBackground.h"
#include "Songs/SongCache.h"
#include "Units/FileUtils.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/StructuredStorage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QMessageBox>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QStringList StartupSteps = {
    "1 ProgramFolder", "2 GlobalSettings", "3 settings folder", "4 LocalDataFolder", "5 ConfigFile",
    "6 StorageFile", "7 IniData", "8 folders", "9 IniSFS", "10 Monitors", "11 ImageCache", "12 SongCache",
    "13 Bibles", "14 PresentationBackground", "15 BibleBookNames not built", "16 SongCache.Synchronize",
    "17 KeyboardShortCuts", "18 SongSelectAPI", "19 VGMusikReporting"};

const QStringList ShutdownSteps = {
    "free VGMusikReporting", "free SongSelectAPI", "free SongCache", "free Monitors", "free KeyboardShortCuts",
    "free PresentationBackground", "free StorageFile", "save IniSFS", "free IniSFS", "free IniData",
    "free PrintSettingsList", "free ConfigFile", "free GlobalSettings"};

const QStringList FinalisationSteps = {"free Bibles", "free ImageCache", "folders forgotten"};

// Answers every message box that comes up (with its first button) and keeps its text.
class TMessageBoxCatcher {
public:
    TMessageBoxCatcher()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                Icons << box->icon();
                box->buttons().first()->click();
            }
        });
        FTimer.start(5);
    }
    QStringList Texts;
    QList<QMessageBox::Icon> Icons;

private:
    QTimer FTimer;
};

// Another process holding a compound file the way a running instance does (flock); it lets go
// when this object goes.
class TOtherInstanceLock {
public:
    explicit TOtherInstanceLock(const QString& fileName)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        Locked = ok == 1;
    }
    ~TOtherInstanceLock()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    bool Locked = false;

private:
    pid_t FPid = -1;
};

class ProgramGlobalsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        RegisterRtlClasses();
        RegisterStreamingIdents();
        Internal::SetGlobalsTrace([this](const QString& step) { Trace << step; });
    }
    void TearDown() override
    {
        FinalizeGlobalsUnit();
        Internal::SetGlobalsTrace({});
        Internal::SetUsageStoreFactory({});
        SettingsTest::TearDown();
    }
    // The command line of the run (the settings folder always comes from it).
    void CommandLine(QStringList args)
    {
        args << QStringLiteral("-QVAppData") << AppData;
        SetGlobalSettings(new TQVGlobalSettings(args));
    }
    // Every folder and file under the private root, relative to it, sorted.
    QStringList Tree() const
    {
        QStringList entries;
        QDirIterator it(Root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << QDir(Root.path()).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
        }
        entries.sort();
        return entries;
    }
    QString Settings(const QString& name) const { return AppData + name; }

    QStringList Trace;
};

TEST_F(ProgramGlobalsTest, StartUpShutDownAndFinalisationInTheirOrder)
{
    InitializeGlobals();
    EXPECT_EQ(Trace, StartupSteps);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(ProgramFolder(), GetProgramFolder());
    EXPECT_EQ(LocalDataFolder(), Root.filePath(QStringLiteral("data/Quenvaro/")));
    // Every object is reachable through its layer's registration point.
    EXPECT_NE(ConfigFile(), nullptr);
    EXPECT_NE(StorageFile(), nullptr);
    EXPECT_NE(IniData(), nullptr);
    EXPECT_NE(PrintSettingsList(), nullptr);
    EXPECT_NE(IniSFS(), nullptr);
    EXPECT_NE(Monitors(), nullptr);
    EXPECT_NE(SongCache(), nullptr);
    EXPECT_NE(PresentationBackground(), nullptr);
    EXPECT_NE(KeyboardShortCuts(), nullptr);
    EXPECT_NE(Bibles(), nullptr);
    ASSERT_NE(SongSelectAPI(), nullptr);
    EXPECT_FALSE(SongSelectAPI()->ReportDue());
    ASSERT_NE(VGMusikReporting(), nullptr);
    EXPECT_FALSE(VGMusikReporting()->ReportDue());

    // The settings folder came from the command line; the local data folder is the user's data
    // folder + "Quenvaro/" (the Bibles folder below it, where no shared one exists); the songs, background and video folders are the defaults in the
    // documents folder. The pictures folder is made by the look-up of the "%My Pictures%" macro.
    const QStringList made = {
        "data/", "data/Quenvaro/", "data/Quenvaro/ProgramData/", "data/Quenvaro/ProgramData/Bibles/",
        "home/", "home/Documents/", "home/Documents/Quenvaro/", "home/Documents/Quenvaro/Backgrounds/",
        "home/Documents/Quenvaro/Songs/", "home/Documents/Quenvaro/Videos/", "home/Pictures/",
        "settings/", "settings/QVConfig.sfs4", "settings/QVStorage.sfs4"};
    EXPECT_EQ(Tree(), made);

    Trace.clear();
    FinalizeGlobals();
    EXPECT_EQ(Trace, ShutdownSteps);
    EXPECT_EQ(ConfigFile(), nullptr);
    EXPECT_EQ(StorageFile(), nullptr);
    EXPECT_EQ(IniData(), nullptr);
    EXPECT_EQ(PrintSettingsList(), nullptr);
    EXPECT_EQ(IniSFS(), nullptr);
    EXPECT_EQ(Monitors(), nullptr);
    EXPECT_EQ(SongCache(), nullptr);
    EXPECT_EQ(PresentationBackground(), nullptr);
    EXPECT_EQ(KeyboardShortCuts(), nullptr);
    EXPECT_EQ(SongSelectAPI(), nullptr);
    EXPECT_EQ(VGMusikReporting(), nullptr);
    // The index thread wrote its file; the structured settings are in the settings file. The
    // null usage stores wrote nothing.
    EXPECT_TRUE(QFile::exists(Root.filePath(QStringLiteral("data/Quenvaro/songs.idx"))));
    {
        TGpStructuredStorageEx config(Settings(ConfigFileName));
        EXPECT_TRUE(config.Storage().FileExists(QStringLiteral("\\IniSFS.cfg")));
    }
    for (const char* name : {"SongSelect.cfg", "CCLIAutomatedReporting.QVCCLIReport", "VGMusikReporting.QVVGMReport"})
        EXPECT_FALSE(QFile::exists(Settings(QLatin1String(name)))) << name;

    // The second call (the finalisation's) frees nothing and writes nothing.
    Trace.clear();
    ASSERT_TRUE(QFile::remove(Settings(ConfigFileName)));
    FinalizeGlobals();
    EXPECT_TRUE(Trace.isEmpty()) << Trace.join(u',').toStdString();
    EXPECT_FALSE(QFile::exists(Settings(ConfigFileName)));
    FinalizeGlobalsUnit();
    EXPECT_EQ(Trace, FinalisationSteps);
    EXPECT_TRUE(ProgramFolder().isEmpty());
    EXPECT_TRUE(LocalDataFolder().isEmpty());
    Trace.clear();
    FinalizeGlobalsUnit();
    EXPECT_EQ(Trace, QStringList{"folders forgotten"});
}

TEST_F(ProgramGlobalsTest, SkipBiblesMakesAndFreesNoBibleList)
{
    CommandLine({QStringLiteral("-skipbibles")});
    InitializeGlobals();
    QStringList expected = StartupSteps;
    expected[12] = QStringLiteral("13 Bibles skipped");
    EXPECT_EQ(Trace, expected);
    EXPECT_EQ(Bibles(), nullptr);
    Trace.clear();
    FinalizeGlobalsUnit();
    EXPECT_EQ(Trace, ShutdownSteps + FinalisationSteps.mid(1));
}

// The modules of the Bibles folder are loaded at start-up; one that fails is reported and the
// start-up goes on. The unit's finalisation frees the list.
TEST_F(ProgramGlobalsTest, BiblesFolderIsLoadedAtStartUp)
{
    CommandLine({});
    const QString folder = GetBiblesDir();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    WriteBytes(folder + QStringLiteral("sub/start.bib"),
               TBible::EncipherLines({"#Name=Start-up", "---", "1=Genesis", "---", "010101Text"}));
    WriteBytes(folder + QStringLiteral("broken.bib"), QByteArray(12, 'x'));
    InitializeGlobals();
    ASSERT_NE(Bibles(), nullptr);
    EXPECT_EQ(Bibles()->Count(), 1);
    EXPECT_TRUE(Bibles()->ItemFromName(QStringLiteral("Start-up")));
    EXPECT_EQ(Messages, QStringList{"Error loading bible (ECipherException): \"" + folder + "broken.bib\""});
    FinalizeGlobalsUnit();
    EXPECT_EQ(Bibles(), nullptr);
}

// A settings file that cannot be written: one message with the reason, none for a second
// instance; start-up goes on either way. Run as root, file modes do not stop writing, so there
// another process holds the file instead.
TEST_F(ProgramGlobalsTest, UnwritableSettingsFileIsReportedUnlessSecondInstance)
{
    const QString config = Settings(ConfigFileName);
    for (bool secondInstance : {false, true}) {
        SCOPED_TRACE(secondInstance ? "/si" : "first instance");
        Messages.clear();
        Trace.clear();
        CommandLine(secondInstance ? QStringList{QStringLiteral("-si")} : QStringList{});
        std::unique_ptr<TOtherInstanceLock> lock;
        WriteBytes(config, QByteArray());
        QFile::remove(config);
        {
            TGpStructuredStorageEx make(config); // a valid, empty settings file
        }
        if (::geteuid() != 0) {
            ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0444), 0);
        } else {
            lock = std::make_unique<TOtherInstanceLock>(config);
            ASSERT_TRUE(lock->Locked);
        }
        const QByteArray before = ReadBytes(config);
        InitializeGlobals();
        EXPECT_EQ(Trace, StartupSteps);
        if (secondInstance) {
            EXPECT_TRUE(Messages.isEmpty());
        } else {
            ASSERT_EQ(Messages.size(), 1);
            const QString head = QString::fromUtf8(
                "QVConfig.sfs4 couldn't be opened for writing. Some settings will not be saved.\r\n"
                "QVConfig.sfs4 kann nicht zum Schreiben ge\xC3\xB6" "ffnet werden. Einige Einstellungen werden nicht gespeichert.\r\n\r\n");
            EXPECT_TRUE(Messages[0].startsWith(head)) << Messages[0].toStdString();
            EXPECT_GT(Messages[0].size(), head.size()); // the reason follows
        }
        FinalizeGlobalsUnit();
        EXPECT_EQ(ReadBytes(config), before);
        ::chmod(QFile::encodeName(config).constData(), 0600);
    }
}

TEST_F(ProgramGlobalsTest, DamagedStorageFileIsKeptAsideAndMadeAnew)
{
    const QString storage = Settings(StorageFileName);
    {
        TGpStructuredStorageEx make(storage);
        TStringList history;
        history.Add(QStringLiteral("typed once"));
        make.SaveStrings(QStringLiteral("History"), history);
    }
    QByteArray damaged = ReadBytes(storage);
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55); // a broken checksum
    WriteBytes(storage, damaged);

    InitializeGlobals();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(StorageFile()->CreationErrorMsg().isEmpty());
    EXPECT_FALSE(StorageFile()->Storage().FileExists(QStringLiteral("\\History")));
    FinalizeGlobalsUnit();
    EXPECT_EQ(ReadBytes(storage + QStringLiteral(".damaged")), damaged);
    // A later damaged file does not take the place of the first one kept.
    EXPECT_EQ(Internal::DamagedFileName(storage), storage + QStringLiteral(".damaged2"));
    TGpStructuredStorageEx fresh(storage);
    EXPECT_TRUE(fresh.CreationErrorMsg().isEmpty());
}

TEST_F(ProgramGlobalsTest, StorageFileHeldByAnotherInstanceIsLeftAlone)
{
    const QString storage = Settings(StorageFileName);
    {
        TGpStructuredStorageEx make(storage);
        TStringList history;
        history.Add(QStringLiteral("kept"));
        make.SaveStrings(QStringLiteral("History"), history);
    }
    const QByteArray before = ReadBytes(storage);
    TOtherInstanceLock lock(storage);
    ASSERT_TRUE(lock.Locked);
    InitializeGlobals();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(StorageFile()->CreationErrorMsg().isEmpty()); // in memory
    TStringList history;
    history.Add(QStringLiteral("typed in this run"));
    StorageFile()->SaveStrings(QStringLiteral("History"), history);
    FinalizeGlobalsUnit();
    EXPECT_EQ(ReadBytes(storage), before);
    EXPECT_FALSE(QFile::exists(storage + QStringLiteral(".damaged")));
}

TEST_F(ProgramGlobalsTest, FolderThatCannotBeMadeIsReportedAndStartUpGoesOn)
{
    // The songs folder would lie below a plain file.
    const QString blocker = Root.filePath(QStringLiteral("plainfile"));
    WriteBytes(blocker, "x");
    const QString songs = blocker + QStringLiteral("/Songs/");
    WriteBytes(AppData + QStringLiteral("Quenvaro.ini"),
               Utf16(QStringLiteral("[Folders-OSX]\r\nFolienBaseDir=") + songs + QStringLiteral("\r\n")));
    TMessageBoxCatcher boxes;
    InitializeGlobals();
    EXPECT_EQ(Trace, StartupSteps);
    ASSERT_GE(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Unable to create directory: Not a directory\r\n\r\n"
                                             "QVGlobal->ForceDirectories (GetSngBaseDirAbsolute = \"%1\")").arg(songs));
    EXPECT_EQ(boxes.Icons[0], QMessageBox::Critical);
    EXPECT_TRUE(QFileInfo(Root.filePath(QStringLiteral("home/Documents/Quenvaro/Videos"))).isDir());
}

} // namespace
