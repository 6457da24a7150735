/*
 * Holds the process-wide settings taken from the command line, created on first use by
 * GlobalSettings from the application's arguments without the program name. ParseCommandLine reads
 * options written with "-". An option that takes a value leaves it pending, and the next argument
 * without "-" fills it. The file also keeps the pointer to the general settings view, which
 * DarkMode reads here and the folder functions read elsewhere. SetGlobalSettings replaces the
 * instance, taking ownership.
 */
#include "Core/GlobalSettings.h"

#include "Compat/Dialogs/MessageDlg.h"
#include "Core/Folders.h"
#include "Core/OscServerStandIn.h"
#include "Units/NumberConversions.h"
#include "Units/PlatformShims.h"

#include <QCoreApplication>
#include <memory>

namespace {

// Not owned; it stays null until SetGeneralSettingsView, and readers fall back to defaults.
const IGeneralSettingsView* GeneralView = nullptr;
std::unique_ptr<TQVGlobalSettings>& Instance()
{
    static std::unique_ptr<TQVGlobalSettings> instance;
    return instance;
}

// Which option is still waiting for its value argument.
enum class TPending : uint8_t { None, R, AutoAdvance, AppData, ProgramData, AutoRun, RegMime, UrlProtocol };

// An empty value names no folder (not the root folder "/"): the default folder stays.
QString FolderParam(const QString& value)
{
    // Command-line expansion skips %QVAppData%, because that folder itself is read from these
    // settings. Example: "%My Documents%/QV" becomes the documents folder plus "/QV/".
    QString folder = ExpandPathMacros(value, true);
    if (folder.isEmpty())
        return folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

void SetGeneralSettingsView(const IGeneralSettingsView* view) { GeneralView = view; }
const IGeneralSettingsView* GeneralSettingsView() { return GeneralView; }

TQVGlobalSettings::TQVGlobalSettings(const QStringList& arguments)
{
    LoadBibles = true;
    ParseCommandLine(arguments);
}

void TQVGlobalSettings::ParseCommandLine(const QStringList& arguments)
{
    // −1 stands for "no seconds given" and is also the fallback for an unreadable number.
    AutoAdvanceSeconds = -1.0;
    TPending pending = TPending::None;
    try {
        for (const QString& arg : arguments) {
            // "-x" is compared as "/x". Arguments that already start with "/", such as absolute
            // paths, are not options and are read as values.
            if (arg.startsWith(u'-')) {
                const QString option = u'/' + arg.mid(1);
                auto is = [&option](const char* name) { return option.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
                // Any option, even an unknown one, drops a value still pending, so "-R -si a"
                // makes "a" the startup file.
                pending = TPending::None;
                if (is("/R"))
                    pending = TPending::R;
                else if (is("/autoadvance")) {
                    AutoAdvance = true;
                    pending = TPending::AutoAdvance;
                } else if (is("/QVAppData"))
                    pending = TPending::AppData;
                else if (is("/QVProgramData"))
                    pending = TPending::ProgramData;
                else if (is("/autorun"))
                    pending = TPending::AutoRun;
                else if (is("/regmime"))
                    pending = TPending::RegMime;
                else if (is("/ROT"))
                    DirectShow_AddToROT = true;
                else if (is("/si"))
                    SecondInstance = true;
                else if (is("/nosplash"))
                    NoSplash = true;
                else if (is("/skipbibles"))
                    LoadBibles = false;
                else if (is("/regtemp"))
                    RegTemp = true;
                else if (is("/urlprotocol"))
                    pending = TPending::UrlProtocol;
                else if (is("/?") || is("/help"))
                    ShowCmdLineHelp = true;
                // A flag option takes no value, so the next plain argument becomes
                // StartupFileName; with several plain arguments the last one wins.
                continue;
            }
            switch (pending) {
            case TPending::None: StartupFileName = arg; break;
            case TPending::R: ParamRFileName = arg; break;
            case TPending::UrlProtocol: StartupURLParam = arg; break;
            case TPending::ProgramData: Folder_QVProgramDataParam = FolderParam(arg); break;
            case TPending::AppData: Folder_QVAppDataParam = FolderParam(arg); break;
            case TPending::AutoRun: AutoRun = ExpandPathMacros(arg, true); break;
            case TPending::AutoAdvance: AutoAdvanceSeconds = StrToFloatDefTolerant(arg, -1.0); break;
            case TPending::RegMime: RegMime = arg; break;
            }
            // A value is used only once: "-R a b" sets ParamRFileName to "a" and StartupFileName
            // to "b".
            pending = TPending::None;
        }
    } catch (const Exception& e) {
        // An exception ends the parsing; later arguments are ignored and the message is shown in a
        // dialog.
        MessageDlg(e.Message(), mtError, mbOK, -1);
    }
}

void TQVGlobalSettings::SetAblaufplanFileName(const QString& value)
{
    FAblaufplanFileName = value;
    // The name is also published on the OSC node "/playlist/filename".
    GetOSCNodeTree().StringNode(QStringLiteral("/playlist/filename"))->SetValue(value);
}

bool TQVGlobalSettings::DarkMode() const
{
    // Scheme 0, or no view at all, follows the system; 2 means dark, and any other value light.
    const int32_t scheme = GeneralView ? GeneralView->ColorScheme() : 0;
    if (scheme == 0)
        return IsSystemDarkMode();
    return scheme == 2;
}

double TQVGlobalSettings::DXVersion()
{
    // 0 means "not asked yet", so when GetDXVersion returns 0 it is called again on every use.
    if (FDXVersion == 0)
        FDXVersion = GetDXVersion();
    return FDXVersion;
}

TQVGlobalSettings& GlobalSettings()
{
    if (!Instance()) {
        // Without a QCoreApplication the settings are built from an empty argument list.
        const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
        Instance() = std::make_unique<TQVGlobalSettings>(args);
    }
    return *Instance();
}

// Takes ownership and deletes the previous instance; passing nullptr makes the next
// GlobalSettings() build a fresh one from the arguments.
void SetGlobalSettings(TQVGlobalSettings* settings) { Instance().reset(settings); }
