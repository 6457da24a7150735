// The program globals: the objects the whole program shares, created in one fixed order before
// the first form and freed in another fixed order at the end. Each object is reached through the
// registration point of its own layer (IniData(), ConfigFile(), SongCache(),
// PresentationBackground(), ...); this unit only creates and frees them, and owns them between.
//
// Main thread only. Start-up runs once; FinalizeGlobals may run again and then does nothing.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class IUsageStore;

// Start-up, in order: the program folder; the command-line settings; the settings folder; the
// local data folder; "QVConfig.sfs4" (an error message when it cannot be written, unless "/si");
// "QVStorage.sfs4" (a damaged one is kept aside under a new name and made anew; one that is
// locked or not writable is left alone and used in memory); the INI settings; the songs,
// background and video folders (a message box for each one that cannot be made); the structured
// settings; the monitor list; the image cache; the song index thread; the Bible list with the
// modules of the Bibles and plug-in folders (none with "/skipbibles"); the presentation background; the Bible book names (likewise); the song
// index's first update pass; the shortcut table; the two usage stores. Errors of the objects'
// own constructors are not caught: they end the start-up.
void InitializeGlobals();

// The shut-down, called by the main window as it goes and by FinalizeGlobalsUnit: the usage
// stores are cleaned up and freed, the song index thread freed (it writes "songs.idx"), the
// monitor list, shortcut table, presentation background and "QVStorage.sfs4" freed, the
// structured settings saved into "QVConfig.sfs4" and freed, then the INI settings (not saved
// here), the print layouts, "QVConfig.sfs4" and the command-line settings. Objects already
// freed are skipped, so a second call does nothing.
void FinalizeGlobals();

// The unit's finalisation: FinalizeGlobals, then what only it frees (the Bible list and the image
// cache), then the remembered folder texts are forgotten.
void FinalizeGlobalsUnit();

// The folder of the executable, with a trailing "/"; empty outside start-up and shut-down.
const QString& ProgramFolder();
// The local data folder ("…/Quenvaro/"), made at start-up.
const QString& LocalDataFolder();

// The file names of the settings folder that the globals open.
inline const QString ConfigFileName = QStringLiteral("QVConfig.sfs4");
inline const QString StorageFileName = QStringLiteral("QVStorage.sfs4");

namespace Internal {
// Receives one line per step of start-up, shut-down and finalisation ("5 ConfigFile",
// "free SongCache", ...). Empty: none. Tests only.
void SetGlobalsTrace(std::function<void(const QString&)> trace);
// Makes the usage stores: vg false for the online client, true for the VG store. Empty: the null
// store. Until the online services are wired in, only tests set it.
void SetUsageStoreFactory(std::function<std::unique_ptr<IUsageStore>(bool vg)> factory);
// The name a damaged compound file is kept under: "<name>.damaged", then "<name>.damaged2", ...
QString DamagedFileName(const QString& fileName);
} // namespace Internal
