// File, folder, path and system functions: the special folders the program asks for by their
// Windows identifiers (mapped onto the freedesktop folders), the program and data folders,
// folder chains, Windows/POSIX path forms, relative and absolute paths, file-name clean-up,
// drive kinds and a few system questions.
//
// Every folder the folder functions answer ends with "/". Stateless; any thread may call.
#pragma once

#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Exceptions.h"
#include "Units/TextUtils.h"

#include <QString>
#include <cstdint>
#include <sys/types.h>

// The Windows special-folder identifiers the program passes.
constexpr int32_t CSIDL_PERSONAL = 5;
constexpr int32_t CSIDL_MYVIDEO = 14;
constexpr int32_t CSIDL_APPDATA = 26;
constexpr int32_t CSIDL_LOCAL_APPDATA = 28;
constexpr int32_t CSIDL_COMMON_APPDATA = 35;
constexpr int32_t CSIDL_PROGRAM_FILES = 38;
constexpr int32_t CSIDL_MYPICTURES = 39;
constexpr int32_t CSIDL_PROFILE = 40;
constexpr int32_t CSIDL_COMMON_DOCUMENTS = 46;
constexpr int32_t CSIDL_PROGRAM_FOLDER = 0xF000;

// Special folders:
//   5 documents, 14 videos, 39 pictures, 46 public share: the XDG user folders;
//   26, 28 the user's data folder ($XDG_DATA_HOME); 35 the machine-wide data folder (first entry
//   of $XDG_DATA_DIRS, never created); 38 /opt; 40 the home folder;
//   0xF000 and every other value: the program's folder.
// create makes a missing per-user folder (owner-only). A folder that cannot be found or made
// raises EOSError "Could not retrieve folder for ID %d" with the directory number of the lookup.
QString GetSpecialFolderPath(int32_t folderID, bool create);
QString GetProgramFolder();   // the folder of the running executable
QString GetLocalAppDataFolder();
QString GetUserAppDataFolder(const QString& subFolder = QString());
// The machine-wide data folder + subFolder when it exists, else the user's data folder +
// subFolder + "/ProgramData/" (created).
QString GetCommonAppDataFolder(const QString& subFolder = QString());
QString GetHomeFolder();
QString GetPicturesFolder();
QString GetDocumentsFolder();
QString GetMoviesFolder();
// $TMPDIR, or the system's temporary folder when it is unset or no absolute path; never the
// current folder.
QString GetTempFolder();

// Creates dir and every missing parent (owner-only, under the umask); answers whether the chain
// exists afterwards. An empty dir raises EInOutError "Unable to create directory" (code 3).
bool ForceDirectoriesEx(const QString& dir);
// mkdir of one folder with `mode` (the umask applies). Never changes an existing folder's mode;
// answers whether mkdir succeeded.
bool CreateDirWithMode(const QString& dir, mode_t mode = 0700);
int64_t FileSizeByName(const QString& fileName);   // first match (wildcards allowed); -1 when none
QString ExtractFileNameNoExt(const QString& path);
QString RemoveInvalidFileNameChars(const QString& text);
QString NewGUIDString();   // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

// Paths.
QString ToPosixPath(const QString& path);
QString ToWindowsPath(const QString& path);
bool IsRelativePath(const QString& path);
// A path stored relative to a base folder: "../" for each folder of the base not shared; paths
// with a scheme ("color://...") unchanged; the base itself gives "".
QString MakeRelativePath(const QString& basePath, const QString& path);
// The reverse; a path of at most one character or a base of at most one gives "".
QString MakeAbsolutePath(const QString& basePath, const QString& path);
// Absolute and normalised: relative to the current folder, "~" expanded, "." and ".." resolved.
QString ExpandPath(const QString& path);

// Drive kinds: 0 unknown, 1 no root folder, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
int GetDriveKind(const QString& path);
bool IsRemovableDrive(const QString& path);
bool LocaleUsesInches();
bool IsGermanUILanguage();
bool IsRemoteSession();

// The position of the message being handled (GetMessagePos) as a point: X from the low and Y
// from the high 16 bits, both signed (a second monitor left of the first gives negative X).
POINT GetMessagePosPoint();
// Turns a window's redrawing on or off (WM_SETREDRAW) and invalidates its whole client area
// without erasing, whichever way it was switched.
void SetRedraw(HWND Wnd, bool Enabled);
