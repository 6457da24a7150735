#include "App/ProgramGlobals.h"

#include "Bible/BibleList.h"
#include "Bible/BibleModuleKey.h"
#include "Compat/WinApi/Monitors.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/Dialogs/MessageDlg.h"
#include "Core/Folders.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/ProgramObjects.h"
#include "Core/ShortCuts.h"
#include "Core/StructuredSettings.h"
#include "Core/UsageStores.h"
#include "Presentation/BGProfiles.h"
#include "Presentation/ImageCache.h"
#include "Presentation/PresentationBackground.h"
#include "Songs/SongCache.h"
#include "Units/FileUtils.h"
#include "Units/StructuredStorage.h"
#include "Units/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the globals own between start-up and shut-down; the registration points only point here.
struct TGlobals {
    std::unique_ptr<TGpStructuredStorageEx> ConfigFile;
    std::unique_ptr<TGpStructuredStorageEx> StorageFile;
    std::unique_ptr<TIniData> IniData;
    std::unique_ptr<TIniSFS> IniSFS;
    std::unique_ptr<TKTMonitors> Monitors;
    bool ImageCacheMade = false;
    std::unique_ptr<TBibles> Bibles;
    std::unique_ptr<TSongCache> SongCache;
    std::unique_ptr<TPresentationBackground> PresentationBackground;
    std::unique_ptr<TKeyboardShortCuts> KeyboardShortCuts;
    std::unique_ptr<IUsageStore> SongSelectAPI;
    std::unique_ptr<IUsageStore> VGMusikReporting;
    bool PrintSettingsMade = false;
    bool GlobalSettingsMade = false;
};

TGlobals& Globals()
{
    static TGlobals globals;
    return globals;
}

QString GProgramFolder;
QString GLocalDataFolder;
std::function<void(const QString&)> GTrace;
std::function<std::unique_ptr<IUsageStore>(bool)> GUsageStoreFactory;

void Trace(const QString& step)
{
    if (GTrace)
        GTrace(step);
}

std::unique_ptr<IUsageStore> NewUsageStore(bool vg)
{
    std::unique_ptr<IUsageStore> store = GUsageStoreFactory ? GUsageStoreFactory(vg) : nullptr;
    return store ? std::move(store) : std::make_unique<TNullUsageStore>();
}

// Why a folder cannot be made: the system's answer for its first missing component.
QString CreateFailureReason(const QString& folder)
{
    QString missing = QDir::cleanPath(folder);
    for (;;) {
        const QString parent = QFileInfo(missing).path();
        if (parent == missing || QFileInfo::exists(parent) || QFileInfo(parent).isSymLink())
            break;
        missing = parent;
    }
    if (::mkdir(QFile::encodeName(missing).constData(), 0700) == 0) {
        ::rmdir(QFile::encodeName(missing).constData()); // it could be made now after all
        return QString::fromLocal8Bit(std::strerror(EEXIST));
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a folder and its missing parents; a folder that cannot be made is reported in a message
// box naming the function that gave it, and start-up goes on.
void ForceDirectories(const QString& folder, const char* function)
{
    try {
        if (!ForceDirectoriesEx(folder))
            throw EInOutError(QStringLiteral("Unable to create directory: %1").arg(CreateFailureReason(folder)));
    } catch (const Exception& e) {
        MessageBox(0, QStringLiteral("%1\r\n\r\nQVGlobal->ForceDirectories (%2 = \"%3\")").arg(e.Message(), QLatin1String(function), folder),
                   QString(), MB_OK | MB_ICONERROR);
    }
}

// "QVStorage.sfs4": only a damaged file is replaced, and it is kept aside first. A file that
// another running instance holds, or that cannot be written, is left alone: the object then
// works in memory (the input histories of this run are not kept), without a message.
std::unique_ptr<TGpStructuredStorageEx> OpenStorageFile(const QString& fileName)
{
    auto file = std::make_unique<TGpStructuredStorageEx>(fileName);
    const std::type_info* failure = file->CreationException();
    if (file->CreationErrorMsg().isEmpty() || !failure || *failure != typeid(EReadError))
        return file;
    file.reset();
    if (!QFile::rename(fileName, Internal::DamagedFileName(fileName)))
        return std::make_unique<TGpStructuredStorageEx>(fileName); // cannot keep it: leave it, in memory
    return std::make_unique<TGpStructuredStorageEx>(fileName);
}

template <class T> void Free(std::unique_ptr<T>& object, const char* name)
{
    if (!object)
        return;
    object.reset();
    Trace(QStringLiteral("free ") + QLatin1String(name));
}

} // namespace

const QString& ProgramFolder() { return GProgramFolder; }
const QString& LocalDataFolder() { return GLocalDataFolder; }

void InitializeGlobals()
{
    TGlobals& g = Globals();
    // 1, 2: where the program is, and what the command line says.
    GProgramFolder = GetProgramFolder();
    Trace(QStringLiteral("1 ProgramFolder"));
    TQVGlobalSettings& settings = GlobalSettings();
    g.GlobalSettingsMade = true;
    Trace(QStringLiteral("2 GlobalSettings"));
    // 3, 4: the settings folder and the local data folder.
    const QString appData = GetAppDataDir();
    ForceDirectoriesEx(appData);
    Trace(QStringLiteral("3 settings folder"));
    GLocalDataFolder = GetLocalAppDataFolder();
    if (GLocalDataFolder.isEmpty())
        GLocalDataFolder = GProgramFolder + QStringLiteral("Local Settings/Application Data/");
    GLocalDataFolder += QStringLiteral("Quenvaro/");
    ForceDirectoriesEx(GLocalDataFolder);
    Trace(QStringLiteral("4 LocalDataFolder"));
    // 5: the settings file; a second instance keeps quiet about it.
    g.ConfigFile = std::make_unique<TGpStructuredStorageEx>(appData + ConfigFileName);
    SetConfigFile(g.ConfigFile.get());
    if (!g.ConfigFile->CreationErrorMsg().isEmpty() && !settings.SecondInstance)
        MessageDlg(QStringLiteral("QVConfig.sfs4 couldn't be opened for writing. Some settings will not be saved.\r\n"
                                  "QVConfig.sfs4 kann nicht zum Schreiben geöffnet werden. Einige Einstellungen werden "
                                  "nicht gespeichert.\r\n\r\n")
                       + g.ConfigFile->CreationErrorMsg(),
                   mtError, mbOK, 0);
    Trace(QStringLiteral("5 ConfigFile"));
    // 6: the input histories.
    g.StorageFile = OpenStorageFile(appData + StorageFileName);
    SetStorageFile(g.StorageFile.get());
    Trace(QStringLiteral("6 StorageFile"));
    // 7: the INI settings (they also make the print layouts).
    g.IniData = std::make_unique<TIniData>(g.ConfigFile.get());
    SetIniData(g.IniData.get());
    g.PrintSettingsMade = true;
    Trace(QStringLiteral("7 IniData"));
    // 8: the configured folders.
    ForceDirectories(GetSngBaseDirAbsolute(), "GetSngBaseDirAbsolute");
    ForceDirectories(GetBackgroundBaseDirAbsolute(), "GetBackgroundBaseDirAbsolute");
    ForceDirectories(GetVideoBaseDirAbsolute(), "GetVideoBaseDirAbsolute");
    Trace(QStringLiteral("8 folders"));
    // 9: the structured settings (their OSC part starts the OSC server when it is enabled).
    g.IniSFS = std::make_unique<TIniSFS>(g.ConfigFile.get());
    SetIniSFS(g.IniSFS.get());
    g.IniSFS->Load();
    Trace(QStringLiteral("9 IniSFS"));
    // 10 - 12: monitors, image cache, song index thread (which loads "songs.idx").
    g.Monitors = std::make_unique<TKTMonitors>();
    g.Monitors->Refresh();
    SetMonitors(g.Monitors.get());
    Trace(QStringLiteral("10 Monitors"));
    ImageCache();
    g.ImageCacheMade = true;
    Trace(QStringLiteral("11 ImageCache"));
    TSongCacheSettings songCacheSettings = DefaultSongCacheSettings();
    songCacheSettings.IndexFolder = GLocalDataFolder;
    g.SongCache = std::make_unique<TSongCache>(std::move(songCacheSettings));
    Trace(QStringLiteral("12 SongCache"));
    // 13: the Bible list with every module of the Bibles folder, then of the plug-in folder (a
    // module that fails to load is reported and skipped); none with "/skipbibles".
    if (settings.LoadBibles) {
        LoadModuleKeySetting(appData + ModuleKeySecretsFileName);
        g.Bibles = std::make_unique<TBibles>();
        SetBibles(g.Bibles.get());
        g.Bibles->AddAll(GetBiblesDir(), true);
        g.Bibles->AddAll(GetPluginDirAbsolute(), false);
        Trace(QStringLiteral("13 Bibles"));
    } else {
        Trace(QStringLiteral("13 Bibles skipped"));
    }
    // 14: the background profiles (the background's mixer loads the three profile files).
    RegisterBGProfileClasses();
    g.PresentationBackground = std::make_unique<TPresentationBackground>();
    SetPresentationBackground(g.PresentationBackground.get());
    Trace(QStringLiteral("14 PresentationBackground"));
    // 15: the Bible book names belong to the Bible list.
    Trace(QStringLiteral("15 BibleBookNames not built"));
    // 16: the first update pass of the song index.
    g.SongCache->Synchronize(GetSngBaseDirAbsolute());
    Trace(QStringLiteral("16 SongCache.Synchronize"));
    // 17 - 19: shortcuts and the usage stores.
    g.KeyboardShortCuts = std::make_unique<TKeyboardShortCuts>();
    SetKeyboardShortCuts(g.KeyboardShortCuts.get());
    Trace(QStringLiteral("17 KeyboardShortCuts"));
    g.SongSelectAPI = NewUsageStore(false);
    SetSongSelectAPI(g.SongSelectAPI.get());
    g.SongSelectAPI->LoadConfig(appData + QStringLiteral("SongSelect.cfg"));
    g.SongSelectAPI->LoadFromFile(appData + QStringLiteral("CCLIAutomatedReporting.QVCCLIReport"));
    Trace(QStringLiteral("18 SongSelectAPI"));
    g.VGMusikReporting = NewUsageStore(true);
    SetVGMusikReporting(g.VGMusikReporting.get());
    g.VGMusikReporting->LoadFromFile(appData + QStringLiteral("VGMusikReporting.QVVGMReport"));
    Trace(QStringLiteral("19 VGMusikReporting"));
}

void FinalizeGlobals()
{
    TGlobals& g = Globals();
    // 1, 2: the usage stores save themselves as they are freed.
    if (g.VGMusikReporting) {
        g.VGMusikReporting->CleanUp();
        SetVGMusikReporting(nullptr);
        Free(g.VGMusikReporting, "VGMusikReporting");
    }
    if (g.SongSelectAPI) {
        g.SongSelectAPI->CleanUp();
        SetSongSelectAPI(nullptr);
        Free(g.SongSelectAPI, "SongSelectAPI");
    }
    // 3: the index thread ends and writes "songs.idx".
    Free(g.SongCache, "SongCache");
    // 4
    SetMonitors(nullptr);
    Free(g.Monitors, "Monitors");
    SetKeyboardShortCuts(nullptr);
    Free(g.KeyboardShortCuts, "KeyboardShortCuts");
    SetPresentationBackground(nullptr);
    Free(g.PresentationBackground, "PresentationBackground");
    SetStorageFile(nullptr);
    Free(g.StorageFile, "StorageFile");
    // 5: the structured settings are saved here, once.
    if (g.IniSFS) {
        g.IniSFS->Save();
        Trace(QStringLiteral("save IniSFS"));
        Free(g.IniSFS, "IniSFS"); // its destructor unregisters it
    }
    // 6: the INI settings were saved by the main window before.
    Free(g.IniData, "IniData"); // likewise
    if (g.PrintSettingsMade) {
        FreePrintSettingsList();
        g.PrintSettingsMade = false;
        Trace(QStringLiteral("free PrintSettingsList"));
    }
    SetConfigFile(nullptr);
    Free(g.ConfigFile, "ConfigFile");
    if (g.GlobalSettingsMade) {
        SetGlobalSettings(nullptr);
        g.GlobalSettingsMade = false;
        Trace(QStringLiteral("free GlobalSettings"));
    }
}

void FinalizeGlobalsUnit()
{
    TGlobals& g = Globals();
    FinalizeGlobals();
    if (g.Bibles) {
        SetBibles(nullptr);
        Free(g.Bibles, "Bibles");
    }
    // Freed by the shut-down already, unless it never ran its course.
    SetKeyboardShortCuts(nullptr);
    Free(g.KeyboardShortCuts, "KeyboardShortCuts");
    SetPresentationBackground(nullptr);
    Free(g.PresentationBackground, "PresentationBackground");
    if (g.ImageCacheMade) {
        FreeImageCache();
        g.ImageCacheMade = false;
        Trace(QStringLiteral("free ImageCache"));
    }
    GProgramFolder.clear();
    GLocalDataFolder.clear();
    Internal::ResetRememberedFolders();
    Trace(QStringLiteral("folders forgotten"));
}

namespace Internal {

void SetGlobalsTrace(std::function<void(const QString&)> trace) { GTrace = std::move(trace); }

void SetUsageStoreFactory(std::function<std::unique_ptr<IUsageStore>(bool vg)> factory)
{
    GUsageStoreFactory = std::move(factory);
}

QString DamagedFileName(const QString& fileName)
{
    QString name = fileName + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = fileName + QStringLiteral(".damaged") + QString::number(n);
    return name;
}

} // namespace Internal
