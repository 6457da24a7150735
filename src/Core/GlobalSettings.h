// What the command line gave and the run-time values that are not saved, plus the view of the
// structured settings that these units read before the structured settings exist.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QString>
#include <QStringList>

// The values of the structured settings' General object that the folder functions and the
// dark-mode question read. The structured settings implement it and register themselves.
class IGeneralSettingsView {
public:
    virtual ~IGeneralSettingsView() = default;
    virtual QString Folder_MyDocumentsQV() const = 0;
    virtual int32_t ColorScheme() const = 0; // 0 system, 2 dark, other light
};
// nullptr: none registered (the folder is "%My Documents%/Quenvaro/", the scheme 0).
void SetGeneralSettingsView(const IGeneralSettingsView* view);
const IGeneralSettingsView* GeneralSettingsView();

class TQVGlobalSettings : public TObject {
public:
    // Parses the given arguments (those after the program path).
    explicit TQVGlobalSettings(const QStringList& arguments);

    // Options begin with "-" (turned into "/", compared without regard to case); everything else
    // is a value. An error stops parsing with an error message; values set so far stay.
    void ParseCommandLine(const QStringList& arguments);

    QString StartupFileName;
    QString ParamRFileName;
    QString StartupURLParam;
    QString Folder_QVAppDataParam;     // expanded, ends in "/"
    QString Folder_QVProgramDataParam; // expanded, ends in "/"
    QString AutoRun;
    QString RegMime;
    bool AutoAdvance = false;
    double AutoAdvanceSeconds = -1.0;
    bool LoadBibles = true;
    bool SecondInstance = false;
    bool NoSplash = false;
    bool DirectShow_AddToROT = false;
    bool RegTemp = false;
    bool ShowCmdLineHelp = false;
    QString Folder_DlgOpenSong;

    const QString& AblaufplanFileName() const { return FAblaufplanFileName; }
    // Also sets the schedule-name node of the remote-control tree.
    void SetAblaufplanFileName(const QString& value);
    bool DarkMode() const;
    double DXVersion();

private:
    QString FAblaufplanFileName;
    double FDXVersion = 0;
};

// The program's object, created from the application's arguments on the first call.
TQVGlobalSettings& GlobalSettings();
// Replaces the program's object (taking ownership); nullptr frees it. Shut-down and tests.
void SetGlobalSettings(TQVGlobalSettings* settings);
