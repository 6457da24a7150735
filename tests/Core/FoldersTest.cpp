#include "SettingsTestSupport.h"

#include "Core/DefaultTexts.h"
#include "Platform/Rtl/Strings.h"

namespace {

class FoldersTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Ini = std::make_unique<TIniData>(nullptr);
        Ini->SetFolder_Songs(Root.filePath(QStringLiteral("songs/")));
        // The image folder is given as a macro, so every background result below depends on %My
        // Documents% expanding to Docs.
        Ini->SetFolder_BackgroundImages(QStringLiteral("%My Documents%/Bg/"));
        Ini->SetFolder_BackgroundVideos(Root.filePath(QStringLiteral("videos/")));
        Ini->PlugIns = Root.filePath(QStringLiteral("plugins/"));
        // Ini owns the object; SetIniData is given only its address, so the settings live as long
        // as the fixture.
        SetIniData(Ini.get());
        Docs = Home + QStringLiteral("/Documents");
    }
    std::unique_ptr<TIniData> Ini;
    QString Docs;
};

TEST_F(FoldersTest, PathMacros)
{
    const struct {
        const char* Path;
        bool ForCommandLine;
        QString Expected;
    } cases[] = {
        {"%my documents%/Songs", false, Docs + "/Songs"},           // case-insensitive
        {"Songs/%My Documents%", false, "Songs/%My Documents%"},   // only at the beginning
        {"%My Pictures%/x", true, Home + "/Pictures/x"},
        {"%My Videos%", true, Home + "/Videos"},
        {"%Profile%/a", true, Home + "/a"},
        {"%InstallDrive%/a", true, "/a"},                           // no drives here
        {"%QVAppData%/x", false, AppData + "x"},                    // the folder's "/" is dropped
        {"%QVAppData%/x", true, "%QVAppData%/x"},                   // not for the command line
        {"%DropBox%/Songs", false, "/Songs"},                       // no Dropbox: empty
        {"/plain/path", false, "/plain/path"},
    };
    // The path is streamed into each failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathMacros(QString::fromUtf8(c.Path), c.ForCommandLine), c.Expected) << c.Path;
}

TEST_F(FoldersTest, DropboxFolderFromInfoJson)
{
    QDir().mkpath(Home + "/.dropbox");
    WriteBytes(Home + "/.dropbox/info.json", "[1, 2]"); // no object: empty, and tried again
    EXPECT_EQ(GetDropboxFolder(), QString());
    // The "personal" entry has no "path", so the "business" path is taken. Once found, the
    // %DropBox% macro uses it too.
    WriteBytes(Home + "/.dropbox/info.json", R"j({"personal": {"host": 1}, "business": {"path": "/data/Dropbox (Firm)"}})j");
    EXPECT_EQ(GetDropboxFolder(), "/data/Dropbox (Firm)");
    EXPECT_EQ(ExpandPathMacros("%DropBox%/Songs", true), "/data/Dropbox (Firm)/Songs");
    WriteBytes(Home + "/.dropbox/info.json", R"j({"personal": {"path": "/p"}})j");
    EXPECT_EQ(GetDropboxFolder(), "/data/Dropbox (Firm)") << "remembered once found";
}

TEST_F(FoldersTest, DropboxInfoWithAByteOrderMark)
{
    // Text files may begin with a byte-order mark; the folder name keeps its non-ASCII letters.
    const QString folder = QString::fromUtf8("/data/Dropbox (Gemeinde Zürich)");
    const QString json = R"j({"personal": {"path": ")j" + folder + R"j("}})j";
    QDir().mkpath(Home + "/.dropbox");
    // The JSON is written once as UTF-8 behind the mark and once through the Utf16 helper.
    // Remembered folders are reset before each write so that the file is read afresh.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + json.toUtf8(), Utf16(json)}) {
        Internal::ResetRememberedFolders();
        WriteBytes(Home + "/.dropbox/info.json", bytes);
        EXPECT_EQ(GetDropboxFolder(), folder);
    }
}

TEST_F(FoldersTest, ConfiguredFolders)
{
    EXPECT_EQ(GetAppDataDir(), AppData);
    EXPECT_EQ(GetSngBaseDirAbsolute(), Root.filePath("songs/"));
    EXPECT_EQ(GetBackgroundBaseDirAbsolute(), Docs + "/Bg/");
    EXPECT_EQ(GetPluginDirAbsolute(), Root.filePath("plugins/"));
    EXPECT_EQ(GetUserFilesDir(), Docs + "/Quenvaro/");
    EXPECT_EQ(GetImportsDir(), Docs + "/Quenvaro/Imports/");
    EXPECT_TRUE(QFileInfo(GetBiblesDir()).isDir());
    Ini->SetFolder_Songs("%My Documents%/Other");
    EXPECT_EQ(GetSngBaseDirAbsolute(), Docs + "/Other/") << "a changed setting takes effect at once";

    // Without command-line folders: the user's data folder and the shared one (missing here, so
    // the per-user stand-in).
    SetGlobalSettings(new TQVGlobalSettings({}));
    Internal::ResetRememberedFolders();
    EXPECT_EQ(GetAppDataDir(), Root.filePath("data/Quenvaro/"));
    EXPECT_EQ(GetLocalDataDir(), Root.filePath("data/Quenvaro/"));
    EXPECT_EQ(GetProgramDataDir(), Root.filePath("data/Quenvaro/ProgramData/"));
    // Creating the shared folder after the first lookup does not change the answer, because the
    // folder found first is kept.
    QDir().mkpath(Root.filePath("system/Quenvaro"));
    EXPECT_EQ(GetProgramDataDir(), Root.filePath("data/Quenvaro/ProgramData/")) << "remembered";
}

TEST_F(FoldersTest, FolderReferences)
{
    const QString bg = Docs + "/Bg/";
    const QString songs = Root.filePath("songs/");
    // In references, backslashes become slashes and "." and ".." segments are resolved. Web
    // addresses keep their backslashes, and a scheme is matched without case and written back in
    // lower case.
    const struct {
        const char* Name;
        QString Expected;
    } cases[] = {
        {"backgrounds://sub\\img.jpg", bg + "sub/img.jpg"},
        {"Backgrounds:///a.jpg", bg + "a.jpg"},
        {"backgrounds://a/./b/../c.jpg", bg + "a/c.jpg"},                 // stays inside: allowed
        {"songs://Amazing Grace.sng", songs + "Amazing Grace.sng"},
        {"bgvideos://clip.mp4", Root.filePath("videos/clip.mp4")},
        {"plugins://x.bib", Root.filePath("plugins/x.bib")},
        {"imports://list\\a.col", Docs + "/Quenvaro/Imports/list/a.col"},
        {"http://host/a\\b", "http://host/a\\b"},                          // web addresses keep "\"
        {"HTTP://host/x", "http://host/x"},
        {"color://$000000", "color://$000000"},
        {"Song.sng", songs + "Song.sng"},                                  // plain: the songs folder
        {"/abs/Song.sng", "/abs/Song.sng"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveItemPath(QString::fromUtf8(c.Name)), c.Expected) << c.Name;
    // A plain name resolves against the given base folder instead of the songs folder.
    EXPECT_EQ(ResolveItemPath("x.jpg", "/base/"), "/base/x.jpg");

    // References come from schedules and packages made elsewhere: none may leave its folder.
    for (const char* escape : {"backgrounds://../secret.txt", "songs://..\\..\\etc\\passwd", "bgvideos://a/../../x",
                               "backgrounds://sub/../../Bg2/x.jpg", "imports://..", "songs:///../x"}) {
        // Each escape must throw EFolderReferenceError with the rejected reference in its message;
        // returning a path counts as a failure.
        try {
            ResolveItemPath(QString::fromUtf8(escape));
            ADD_FAILURE() << "accepted " << escape;
        } catch (const EFolderReferenceError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(escape))) << e.Message().toStdString();
        }
    }

    // A folder configured as the root folder holds every path.
    Ini->PlugIns = "/";
    // With the root as the folder, a reference maps straight onto an absolute path and a bare
    // scheme gives the root itself, while ".." above the root is still refused.
    EXPECT_EQ(ResolveItemPath("plugins://x.bib"), "/x.bib");
    EXPECT_EQ(ResolveItemPath("plugins://"), "/");
    EXPECT_THROW(ResolveItemPath("plugins://../x.bib"), EFolderReferenceError);
}

TEST_F(FoldersTest, ItemReferencesRoundTrip)
{
    const QString video = Root.filePath("videos/sub dir/clip.mp4");
    // A file inside a configured folder becomes that folder's scheme, with the rest of the path in
    // backslashes; resolving the reference gives the original file back.
    EXPECT_EQ(MakeItemReference(video), "bgvideos://sub dir\\clip.mp4");
    EXPECT_EQ(ResolveItemPath(MakeItemReference(video)), video);
    EXPECT_EQ(MakeItemReference(Docs + "/BG/a/b.png"), "backgrounds://a\\b.png") << "folder compared without case";
    // Paths outside every folder, text that already has a scheme, and the empty string all come
    // back unchanged.
    EXPECT_EQ(MakeItemReference("/elsewhere/b.png"), "/elsewhere/b.png");
    EXPECT_EQ(MakeItemReference("Songs://x"), "Songs://x");
    EXPECT_EQ(MakeItemReference(QString()), QString());
}

TEST_F(FoldersTest, CategoriesFromTheProgramDataFolder)
{
    // The program data folder comes from the command line and exists, but it holds no
    // Categories.txt yet.
    SetGlobalSettings(new TQVGlobalSettings({"-QVAppData", AppData, "-QVProgramData", Root.filePath("pd")}));
    QDir().mkpath(Root.filePath("pd"));
    TStringList list;
    LoadCategories(list);
    EXPECT_EQ(list.ToStringList(), DefaultSongCategories) << "no file: the built-in list";

    // The file's lines replace what the list held.
    WriteBytes(Root.filePath("pd/Categories.txt"), "Eigene\r\nJugend\r\n");
    list.Clear();
    list.Add("left over");
    LoadCategories(list);
    EXPECT_EQ(list.ToStringList(), QStringList({"Eigene", "Jugend"})) << "no marker: only the file's lines";

    // Windows-1252 without a mark; the marker in lower case stands for the built-in list.
    WriteBytes(Root.filePath("pd/Categories.txt"), "Eigene\r\n  %quenvaro% \r\nAdvent\r\nGr\xFC\xDF" "e\r\n");
    list.Clear();
    LoadCategories(list);
    // The trimmed marker is dropped from its place, and the built-in categories follow all the
    // file lines. Advent, already in the file, is not added again, so the count is one less than
    // the full built-in list, and Ermahnung sits right after the three file lines, at index 3.
    ASSERT_GE(list.Count(), 3);
    EXPECT_EQ(list[0], "Eigene");
    EXPECT_EQ(list[1], "Advent");
    EXPECT_EQ(list[2], QString::fromUtf8("Grüße"));
    EXPECT_EQ(list.Count(), 3 + DefaultSongCategories.size() - 1) << "Advent is not repeated";
    EXPECT_EQ(list.IndexOf("Ermahnung"), 3);
}

} // namespace
