// Where the program's files live: the settings and data folders, the configured song, background
// and video folders with their path macros, folder references ("backgrounds://…") and the song
// category list. Every folder is answered with a trailing "/".
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QString>

class TStrings;

// A folder reference that leads outside its base folder.
QV_DECLARE_EXCEPTION(EFolderReferenceError, Exception);

QString GetAppDataDir();     // "%QVAppData%": /QVAppData, else beside the program on a removable drive, else the user's data folder
QString GetLocalDataDir();   // the local data folder + "Quenvaro/"
QString GetProgramDataDir(); // /QVProgramData, else the shared program-data folder
QString GetBiblesDir();      // created on every call
QString GetSngBaseDirAbsolute();
QString GetBackgroundBaseDirAbsolute();
QString GetVideoBaseDirAbsolute();
QString GetPluginDirAbsolute();
QString GetUserFilesDir();
QString GetImportsDir();
// A configured folder setting with its path macros expanded, made absolute against the program
// folder, with a trailing "/".
QString ConfiguredFolderAbsolute(const QString& setting);
QString GetDropboxFolder(); // "%DropBox%"; empty when none is found
QString GetInstallDrive();  // "%InstallDrive%": empty on this system

// Replaces the macro a path begins with ("%My Documents%", … compared without regard to case);
// forCommandLine leaves "%QVAppData%" alone.
QString ExpandPathMacros(const QString& path, bool forCommandLine);
// A name or folder reference to a path. "songs", "backgrounds", "bgvideos", "plugins" and
// "imports" references resolve inside their folder ("\" and "/" separate folders); a reference
// that leads outside it raises EFolderReferenceError. Other schemes come back lowered; plain
// names are taken relative to baseFolder (empty: the songs folder).
QString ResolveItemPath(const QString& name, const QString& baseFolder = QString());
// A file in the background-image or background-video folder as "backgrounds://a\b.jpg" or
// "bgvideos://…"; anything else unchanged.
QString MakeItemReference(const QString& path);
// Fills the list from "Categories.txt" of the program-data folder ("%QUENVARO%" stands for the
// built-in categories), or with the built-in categories when there is no such file.
void LoadCategories(TStrings& list);

namespace Internal {
// Forgets the remembered folders (settings, program data, Dropbox). Tests only.
void ResetRememberedFolders();
} // namespace Internal
