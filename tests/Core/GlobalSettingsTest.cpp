/*
 * Tests TQVGlobalSettings. It covers how the command line is parsed into fields, how the settings
 * folder follows -QVAppData, how dark mode is derived from the general settings view's colour
 * scheme, and how the schedule file name reaches the OSC node tree. The options test builds a
 * fresh settings object from each argument list and runs that case's checks on it.
 */
#include "Core/OscServerStandIn.h"
#include "SettingsTestSupport.h"

namespace {

using CommandLineTest = SettingsTest;

TEST_F(CommandLineTest, Options)
{
    const QString docs = Home + "/Documents";
    const struct {
        QStringList Args;
        // Each check receives a TQVGlobalSettings constructed from Args alone.
        std::function<void(const TQVGlobalSettings&)> Check;
    } cases[] = {
        {{}, [](const TQVGlobalSettings& g) {
             EXPECT_TRUE(g.LoadBibles);
             EXPECT_EQ(g.AutoAdvanceSeconds, -1.0);
             // With no arguments, Bibles are loaded and -1 marks that no auto-advance time was
             // given.
             EXPECT_TRUE(g.StartupFileName.isEmpty() && g.Folder_QVAppDataParam.isEmpty() && !g.SecondInstance);
         }},
        {{"-QVAPPDATA", "~/x"}, [](const TQVGlobalSettings& g) { EXPECT_EQ(g.Folder_QVAppDataParam, "~/x/"); }},
        {{"-qvprogramdata", "%My Documents%/pd/"},
         [&](const TQVGlobalSettings& g) { EXPECT_EQ(g.Folder_QVProgramDataParam, docs + "/pd/"); }},
        {{"/QVAppData", "~/x"}, [](const TQVGlobalSettings& g) {
             EXPECT_EQ(g.StartupFileName, "~/x") << "\"/\" marks a value, the second replaces the first";
             EXPECT_TRUE(g.Folder_QVAppDataParam.isEmpty());
         }},
        {{"-autoadvance", "abc"}, [](const TQVGlobalSettings& g) {
             EXPECT_TRUE(g.AutoAdvance);
             EXPECT_EQ(g.AutoAdvanceSeconds, -1.0);
         }},
        {{"-autoadvance", "7,5"}, [](const TQVGlobalSettings& g) { EXPECT_EQ(g.AutoAdvanceSeconds, 7.5); }},
        {{"-skipbibles", "-SKIPBIBLES"}, [](const TQVGlobalSettings& g) { EXPECT_FALSE(g.LoadBibles); }},
        {{"-foo", "bar"}, [](const TQVGlobalSettings& g) { EXPECT_EQ(g.StartupFileName, "bar"); }},
        {{"-autorun", "-si"}, [](const TQVGlobalSettings& g) {
             EXPECT_TRUE(g.SecondInstance);
             EXPECT_TRUE(g.AutoRun.isEmpty()) << "an option is never a value";
         }},
        {{"-autorun", "%QVAppData%/x"}, [](const TQVGlobalSettings& g) { EXPECT_EQ(g.AutoRun, "%QVAppData%/x"); }},
        {{"-R", "r.col", "-urlprotocol", "qv://x", "-regmime", "m", "plain"}, [](const TQVGlobalSettings& g) {
             EXPECT_EQ(g.ParamRFileName, "r.col");
             EXPECT_EQ(g.StartupURLParam, "qv://x");
             EXPECT_EQ(g.RegMime, "m");
             EXPECT_EQ(g.StartupFileName, "plain");
         }},
        {{"-ROT", "-nosplash", "-regtemp", "-?"}, [](const TQVGlobalSettings& g) {
             EXPECT_TRUE(g.DirectShow_AddToROT && g.NoSplash && g.RegTemp && g.ShowCmdLineHelp);
         }},
        {{"-help"}, [](const TQVGlobalSettings& g) { EXPECT_TRUE(g.ShowCmdLineHelp); }},
        {{"-QVAppData", "", "-QVProgramData", ""}, [](const TQVGlobalSettings& g) {
             EXPECT_TRUE(g.Folder_QVAppDataParam.isEmpty()) << "an empty value is no folder, not \"/\"";
             EXPECT_TRUE(g.Folder_QVProgramDataParam.isEmpty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        // SCOPED_TRACE adds the argument list to every failure raised inside the check, so a
        // failing row can be identified.
        c.Check(TQVGlobalSettings(c.Args));
    }
}

TEST_F(CommandLineTest, SettingsFolderFollowsTheCommandLine)
{
    // The app-data folder given on the command line becomes GetAppDataDir with a trailing slash. A
    // TIniData created afterwards saves its file into that folder.
    SetGlobalSettings(new TQVGlobalSettings({"-QVAppData", Root.filePath("other")}));
    EXPECT_EQ(GetAppDataDir(), Root.filePath("other/"));
    TIniData ini(nullptr);
    ini.Save();
    EXPECT_TRUE(QFile::exists(Root.filePath("other/Quenvaro.ini")));
}

// TSchemeView supplies only a colour scheme that the test can change. Its document folder is
// empty.
class TSchemeView : public IGeneralSettingsView {
public:
    QString Folder_MyDocumentsQV() const override { return {}; }
    int32_t ColorScheme() const override { return Scheme; }
    int32_t Scheme = 0;
};

TEST_F(CommandLineTest, DarkModeAndScheduleName)
{
    TSchemeView view;
    SetGeneralSettingsView(&view);
    TQVGlobalSettings g({});
    // Of schemes 0 to 3, only scheme 2 counts as dark. With no view installed, dark mode is false.
    const std::pair<int, bool> schemes[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (auto [scheme, dark] : schemes) {
        view.Scheme = scheme;
        EXPECT_EQ(g.DarkMode(), dark) << scheme;
    }
    SetGeneralSettingsView(nullptr);
    EXPECT_FALSE(g.DarkMode());

    int changes = 0;
    // The handler counts change notifications. Setting the same file name twice must notify only
    // once.
    GetOSCNodeTree().StringNode("/playlist/filename")->OnChange = [&changes](TX32String*) { ++changes; };
    g.SetAblaufplanFileName("Sunday.col");
    g.SetAblaufplanFileName("Sunday.col");
    EXPECT_EQ(GetOSCNodeTree().StringNode("/playlist/filename")->Value(), "Sunday.col");
    EXPECT_EQ(changes, 1);
    // The node tree is global and the handler captures a local variable by reference, so the
    // handler is removed before that variable goes out of scope.
    GetOSCNodeTree().StringNode("/playlist/filename")->OnChange = nullptr;
    EXPECT_EQ(g.DXVersion(), 1.0);
}

} // namespace
