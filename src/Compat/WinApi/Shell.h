// Shell functions: opening web addresses, documents and folders, starting programs, reading
// dropped file lists, and upper-casing text. Web addresses, documents and programs are separate
// operations so that a file name or address from outside can never start a program by accident.
// Main thread only.
#pragma once

#include "Compat/WinApi/KernelServices.h"
#include "Compat/WinApi/Windows.h"

#include <QString>
#include <QStringList>

constexpr int SE_ERR_FNF = 2;        // ShellExecute: no file given
constexpr int SHELL_SUCCESS = 33;    // ShellExecute: the desktop took the request

// The argument list of a parameter text.
struct TRecStringDynArray {
    QStringList Items;
    int Count = 0;
};
// Splits at blanks; a double-quoted part is one argument (without its quotes).
TRecStringDynArray SplitShellParameters(const QString& parameters);

// Opens an http or https address with the desktop's browser; 33, or 0 for any other scheme, an
// invalid address or when no handler took it.
int ShellOpenURL(const QString& url);
// Opens an existing document with its default application; 33 or 0. Refuses (0) what is no
// regular file, and programs in any form: files with an execute permission, executables,
// libraries, scripts and desktop entries.
int ShellOpenDocument(const QString& path);
// Shows an existing folder in the file manager; 33 or 0.
int ShellExploreFolder(const QString& path);
// Starts a program that was allowed beforehand (AllowShellProgram), with the arguments as a
// list, never through a shell; 33 when it started, 0 when it is not allowed or did not start.
int ShellStartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder);
// The programs the settings name (the external video player, for example).
void AllowShellProgram(const QString& program);
void ClearShellPrograms();

// The Win32 entry point over the operations above. A null file answers 2. A null operation is
// "open": http(s) addresses open in the browser; an allowed program starts with the parameters
// split into arguments; any other existing file opens as a document. "explore" shows a
// folder. Anything else answers 0. The window and the show command are not used.
int ShellExecute(HWND wnd, const QString& operation, const QString& file, const QString& parameters,
                 const QString& directory, int showCommand);

// The names of a drop-file block: index 0xFFFFFFFF answers the count; a valid index the name's
// length, copying the name when it fits the buffer; an index past the end 0. A block that is
// not wide, or that holds no terminated list, raises EAssertionFailed.
UINT DragQueryFile(HGLOBAL drop, UINT index, char16_t* buffer, UINT bufferLength);

// Upper-cases the zero-terminated text in place (locale-aware, cut to its length).
char16_t* CharUpper(char16_t* text);
// The upper case of one character (0 when it has none).
char16_t CharUpper(char16_t ch);

class TGraphic;
// Loads the graphic from the file (the graphic's own LoadFromFile: bounded decoding, a clear
// error for a missing or damaged file).
void LoadGraphicFromFile(TGraphic& graphic, const QString& fileName);
