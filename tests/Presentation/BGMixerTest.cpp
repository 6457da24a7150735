// The profile mixer: which source sets each value of a mix, the style-letter merge, the three
// files (order, forms, settings, damaged and unwritable files, a save ended at every step), and
// Free Pascal's reading of the files we write.
#include "Presentation/BGMixer.h"

#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Units/SafeSave.h"

#include "../fpc/StreamCheckProgram.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a file that was never written fails the
// startsWith checks instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates first, so the given bytes replace an existing file whole. A fatal assertion on open
// returns from this helper only, and the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Saves the text form whatever form the collection is set to, then puts the flag back. Tests can
// then compare contents without changing the form a later SaveToFiles writes.
QByteArray TextOf(TmxJsCollection& collection)
{
    const bool binary = collection.Binary();
    collection.SetBinary(false);
    TMemoryStream stream;
    collection.SaveToStream(stream);
    collection.SetBinary(binary);
    return stream.Bytes();
}

// Each test gets its own temporary folder with bg, songs and settings inside. SetUp installs the
// settings objects the mixer reads through SetIniData and SetIniSFS, and TearDown removes them
// together with the save fault hook, so nothing reaches the next test.
class BGMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBGProfileClasses();
        Ini = std::make_unique<TIniData>(nullptr);
        // Both folders end in a slash. Bg and Song build paths under them, and the collections
        // store names relative to these folders.
        Ini->SetFolder_BackgroundImages(Temp.filePath(QStringLiteral("bg")) + u'/');
        Ini->SetFolder_Songs(Temp.filePath(QStringLiteral("songs")) + u'/');
        SetIniData(Ini.get());
        Sfs = std::make_unique<TIniSFS>(nullptr);
        SetIniSFS(Sfs.get());
        Folder = Temp.filePath(QStringLiteral("settings")) + u'/';
        // Only the settings folder is created; the picture and song files named by the tests never
        // need to exist.
        QDir().mkpath(Folder);
        Mixer.SetProfileFolder(Folder);
        Answers.emplace();
        // The text of every dialog lands in Messages, so an empty list shows that no load or save
        // reported a problem.
        Answers->OnShown = [this](const TShownDialog& shown) { Messages << shown.Text; };
    }
    void TearDown() override
    {
        Answers.reset();
        // Cleared here as well, so a test that fails between setting and clearing the hook leaves
        // none behind for the next test.
        TSafeSave::SetFaultHook({});
        SetIniSFS(nullptr);
        SetIniData(nullptr);
    }
    QString Bg(const char* name) const { return Temp.filePath(QStringLiteral("bg/")) + QString::fromLatin1(name); }
    QString Song(const char* name) const { return Temp.filePath(QStringLiteral("songs/")) + QString::fromLatin1(name); }
    // The three collections as texts, named file order.
    QByteArray AllText(TBGMixer& m) { return TextOf(*m.ImgProfiles()) + TextOf(*m.SngProfiles()) + TextOf(*m.Profiles()); }

    // Declared first, so it is destroyed after every member below that holds a path inside it.
    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TIniSFS> Sfs;
    QString Folder;
    TBGMixer Mixer;
    QStringList Messages;
    std::optional<TDialogAnswers> Answers; // records the messages shown
};

} // namespace

// With no files in the settings folder, loading shows no message. Mix then adds a picture profile
// for sea.jpg and the $$DEFAULT and $$MASTER named profiles, which are listed with CR LF between
// them.
TEST_F(BGMixerTest, FirstMixWithoutFiles)
{
    Mixer.LoadFromFiles();
    Mixer.LoadImgFromImgFileName(Bg("sea.jpg"));
    Mixer.LoadSngFromSngFileName(Song("a.sng"));
    Mixer.Mix();
    EXPECT_EQ(Mixer.ImgProfiles()->Count(), 1);
    EXPECT_EQ(Mixer.SngProfiles()->Count(), 0) << "song profiles are never made by mixing";
    EXPECT_EQ(Mixer.Profiles()->GetProfileNames(), QStringLiteral("$$DEFAULT\r\n$$MASTER"));
    const TBGMixedProfile& m = Mixer.MixedProfile();
    // The white and yellow come from $$DEFAULT, the profile a new picture names, since the master
    // sets no colour. The styles and the outline stay the master's, because $$DEFAULT's styles are
    // '?' and it marks no outline as set.
    EXPECT_EQ(m.Lang1Color, TColor(0xFFFFFF));
    EXPECT_EQ(m.TitleColor, TColor(0xFFFF));
    EXPECT_TRUE(m.Outline);
    EXPECT_EQ(m.TitleStyle, QStringLiteral("UC"));
    EXPECT_EQ(m.Lang1Style, QStringLiteral("BC"));
    EXPECT_EQ(m.Lang2Style, QStringLiteral("I"));
    EXPECT_EQ(m.ProfileName(), QStringLiteral("$$MASTER"));
    EXPECT_TRUE(Messages.isEmpty());
}

// Letters come out in upper case and in the order B I U P L C R J A, so bc with ir gives IR and
// PIJ gives IPJ. An over string without '?' replaces the base: BC with IR gives IR. One with '?'
// keeps the base's other letters: BC with ?R gives BR. An empty over string keeps the base.
TEST_F(BGMixerTest, MergeStyleLetters)
{
    const struct {
        const char *Base, *Over, *Result;
    } cases[] = {
        {"BC", "IR", "IR"},  {"BC", "?R", "BR"}, {"UC", "?", "UC"},   {"?", "B", "?B"},
        {"bc", "ir", "IR"},  {"BUC", "PIJ", "IPJ"}, {"C", "", "C"},   {"BIUPLCRJA", "UA", "UA"},
        {"UC", "BUC", "BUC"}, {"?", "?", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBGMixer::MergeStyleLetters(QString::fromLatin1(c.Base), QString::fromLatin1(c.Over)),
                  QString::fromLatin1(c.Result))
            << c.Base << " + " << c.Over;
}

// Which source sets each value, for the four mixes.
TEST_F(BGMixerTest, WhichSourceSetsEachValue)
{
    // One set of sources serves all six cases: the master, the output layer and Evening, a picture
    // linked by a lower-case name, a picture with its own values, a song profile, and the Bible
    // colours and style of the settings. The cases run in order on the same mixer, so
    // UseSongProfile stays true from the second case on.
    TBGProfilesItem* master = Mixer.Profiles()->ForceItem(ProfileMaster);
    master->ChordColor = 0x01;
    master->TextBounds = TRect{10, 0, 10, 0};
    master->Shading = true;
    TBGProfilesItem* output = Mixer.Profiles()->ForceItem(ProfileOutput);
    output->Lang1Color = 0x0A;
    output->ShadingPadding = 11;
    output->Shading = false;
    TBGProfilesItem* evening = Mixer.Profiles()->ForceItem(QStringLiteral("Evening"));
    evening->Lang1Color = 0x02;
    evening->Lang2Color = 0x03;
    evening->Lang1Style = QStringLiteral("?R");
    evening->ShadingPadding = 99; // a picture passes no shading values on
    evening->ChordColor = ProfileColorNotSet;
    // Neither Evening nor the output layer sets a chord colour, so every mix ends with the
    // master's 0x01.
    output->ChordColor = ProfileColorNotSet;

    TBGImgProfilesItem* named = Mixer.ImgProfiles()->ForceItem(Bg("named.jpg"));
    // Given in lower case; the mix still reaches the profile created as Evening, since named
    // look-ups ignore case.
    named->Profile = QStringLiteral("evening");
    named->Lang1Color = 0x7777; // replaced by the named profile's at every load
    named->TRLayerAlpha = 60;
    // Against the master's {10, 0, 10, 0} this gives {10, 20, 10, 20} in the named cases. The
    // master's zeros take the picture's 20s, while the picture's 5 does not replace the master's
    // 10.
    named->TextBounds = TRect{0, 20, 5, 20};
    TBGImgProfilesItem* custom = Mixer.ImgProfiles()->ForceItem(Bg("custom.jpg"));
    custom->Profile = ProfileCustom;
    custom->Lang1Color = 0x04;
    // The custom case expects this unset title colour to come through unset, with no yellow from
    // any named profile.
    custom->TitleColor = ProfileColorNotSet;
    custom->ChordColor = ProfileColorNotSet;
    custom->Copyright = QStringLiteral("(c) sea");

    TBGSngProfilesItem* song = Mixer.SngProfiles()->ForceItem(Song("a.sng"));
    song->Lang2Color = 0x05;
    song->ShadowSet = true;
    song->Shadow = true;
    song->ShadingAlpha = 12;

    // Index 10 left unset keeps the picture profile's Lang1 of 0x02 in the Bible mixes. Index 9
    // gives them title colour 0x06, and the second translation's colour gives Lang2 0x08.
    Ini->Colors[10] = ProfileColorNotSet; // Bible text colour not set
    Ini->Colors[9] = 0x06;                // Bible title colour
    Ini->BibleTextStyle = QStringLiteral("L");
    Sfs->Bible()->Color2ndTranslation = 0x08;

    struct TExpect {
        const char* What;
        std::function<void()> Run;
        TColor Lang1, Lang2, Title, Chord;
        const char* Lang1Style;
        bool Shadow;
        uint8_t Layer, ShadingAlpha;
        int32_t Padding;
        TRect Bounds;
        const char* Copyright;
    };
    // The title colour of a new named profile such as Evening or $$OUTPUT.
    const TColor yellow = 0xFFFF;
    const TExpect cases[] = {
        {"named picture, song off",
         [&] {
             // Evening gives Lang1 0x02 and Lang2 0x03, and its ?R over the master's BC gives BR.
             // The picture gives layer alpha 60. The song's values play no part while
             // UseSongProfile is off.
             song->UseSongProfile = false;
             Mixer.LoadImgFromImgFileName(Bg("named.jpg"));
             Mixer.LoadSngFromSngFileName(Song("a.sng"));
             Mixer.Mix();
         },
         0x02, 0x03, yellow, 0x01, "BR", false, 60, 255, 0, {10, 20, 10, 20}, ""},
        {"named picture, song on",
         [&] {
             song->UseSongProfile = true;
             Mixer.LoadImgFromImgFileName(Bg("named.jpg"));
             // Upper case finds the same song profile. With it switched on, its Lang2 0x05, its
             // shadow and its shading alpha 12 replace the values of the earlier sources.
             Mixer.LoadSngFromSngFileName(Song("A.SNG"));
             Mixer.Mix();
         },
         0x02, 0x05, yellow, 0x01, "BR", true, 60, 12, 0, {10, 20, 10, 20}, ""},
        {"custom picture",
         [&] {
             Mixer.LoadImgFromImgFileName(Bg("custom.jpg"));
             Mixer.LoadSngFromSngFileName(Song("other.sng"));
             Mixer.Mix();
         },
         0x04, 0xFF7D7D, ProfileColorNotSet, 0x01, "BC", false, 0, 255, 0, {10, 0, 10, 0}, "(c) sea"},
        {"Bible over the named picture",
         [&] {
             Mixer.LoadImgFromImgFileName(Bg("named.jpg"));
             // MixBible takes no song profile: the one still switched on from the second case
             // leaves Shadow false here.
             Mixer.MixBible();
         },
         0x02, 0x08, 0x06, 0x01, "L", false, 60, 255, 0, {10, 20, 10, 20}, ""}, // "L" has no "?": not bold
        {"output layer",
         [&] { Mixer.MixOutput(); },
         0x0A, 0xFF7D7D, yellow, 0x01, "BC", false, 0, 127, 11, {10, 0, 10, 0}, ""},
        {"output layer of a Bible passage",
         [&] { Mixer.MixOutputBible(); },
         0x0A, 0x08, 0x06, 0x01, "L", false, 0, 127, 11, {10, 0, 10, 0}, ""},
    };
    // The output mixes have no picture, so the layer is 0 and the bounds are the master's. Lang1
    // 0x0A, padding 11 and alpha 127 come from $$OUTPUT over the master, and the output Bible mix
    // adds the settings' Bible colours and the L style.
    for (const TExpect& c : cases) {
        SCOPED_TRACE(c.What);
        c.Run();
        const TBGMixedProfile& m = Mixer.MixedProfile();
        EXPECT_EQ(m.Lang1Color, c.Lang1);
        EXPECT_EQ(m.Lang2Color, c.Lang2);
        EXPECT_EQ(m.TitleColor, c.Title);
        EXPECT_EQ(m.ChordColor, c.Chord);
        EXPECT_EQ(m.Lang1Style, QString::fromLatin1(c.Lang1Style));
        EXPECT_EQ(m.Shadow, c.Shadow);
        EXPECT_TRUE(m.Outline);
        EXPECT_TRUE(m.Shading) << "no later source switches the master's shading off";
        EXPECT_EQ(m.TRLayerAlpha, c.Layer);
        EXPECT_EQ(m.ShadingAlpha, c.ShadingAlpha);
        EXPECT_EQ(m.ShadingPadding, c.Padding);
        EXPECT_EQ(m.TextBounds, c.Bounds);
        EXPECT_EQ(m.Copyright, QString::fromLatin1(c.Copyright));
    }
    // The named picture's stored colour stays as it was; only the working copy took the profile's.
    EXPECT_EQ(named->Lang1Color, TColor(0x7777));
    // ImgProfile is the working copy made by the last load, so it holds Evening's colour.
    EXPECT_EQ(Mixer.ImgProfile()->Lang1Color, TColor(0x02));
}

TEST_F(BGMixerTest, WorkingCopiesGoBackIntoTheirCollections)
{
    // SaveImgProfile puts this working copy, with its alpha of 33, into the collection as its one
    // item under the subfolder path.
    Mixer.LoadImgFromImgFileName(Bg("sub/sea.jpg"));
    Mixer.ImgProfile()->TRLayerAlpha = 33;
    Mixer.SaveImgProfile();
    EXPECT_EQ(Mixer.ImgProfiles()->Count(), 1);
    EXPECT_EQ(Mixer.ImgProfiles()->Items(0)->TRLayerAlpha, 33);

    // The relative name is set by hand, with no song loaded. Saving files the profile under that
    // name, and a later load of the full path under the songs folder finds it.
    Mixer.SngProfile()->SngRelFileName = QStringLiteral("Hymns/a.sng");
    Mixer.SngProfile()->UseSongProfile = true;
    Mixer.SaveSngProfile();
    ASSERT_EQ(Mixer.SngProfiles()->Count(), 1);
    EXPECT_EQ(Mixer.SngProfiles()->Items(0)->SngRelFileName, QStringLiteral("Hymns/a.sng"));
    Mixer.LoadSngFromSngFileName(Song("Hymns/a.sng"));
    EXPECT_TRUE(Mixer.SngProfile()->UseSongProfile);

    TBGMixer copy;
    copy.Assign(&Mixer);
    EXPECT_EQ(AllText(copy), AllText(Mixer));
    EXPECT_EQ(copy.MixedProfile().TRLayerAlpha, 0) << "only the collections are copied";
}

TEST_F(BGMixerTest, FilesRoundTripInTheirForms)
{
    Mixer.LoadImgFromImgFileName(Bg("a.jpg"));
    Mixer.Mix();
    Mixer.SngProfiles()->ForceItem(Song("s.sng"))->UseSongProfile = true;
    // Setting the picture collection to binary does not make its file binary: all three files come
    // out in the text form.
    Mixer.ImgProfiles()->SetBinary(true);
    Mixer.SaveToFiles();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    for (const QString& name : {BGImgProfilesFileName, BGSngProfilesFileName, BGProfilesFileName})
        EXPECT_TRUE(ReadAll(Folder + name).startsWith("object ")) << name.toStdString() << " in the text form";

    TBGMixer loaded;
    loaded.SetProfileFolder(Folder);
    loaded.LoadFromFiles();
    EXPECT_EQ(AllText(loaded), AllText(Mixer));

    // A song file read in the binary form is written back in it; the others are always text.
    TMemoryStream binary;
    // The song file is replaced by hand with the binary form, which starts with TPF0. Loading
    // records the form it read, and saving keeps that form for this one file.
    Mixer.SngProfiles()->SetBinary(true);
    Mixer.SngProfiles()->SaveToStream(binary);
    WriteAll(Folder + BGSngProfilesFileName, binary.Bytes());
    TBGMixer again;
    again.SetProfileFolder(Folder);
    again.LoadFromFiles();
    EXPECT_TRUE(again.SngProfiles()->Binary());
    again.SaveToFiles();
    EXPECT_TRUE(ReadAll(Folder + BGSngProfilesFileName).startsWith("TPF0"));
    EXPECT_TRUE(ReadAll(Folder + BGImgProfilesFileName).startsWith("object "));
    EXPECT_EQ(AllText(again), AllText(Mixer));
}

TEST_F(BGMixerTest, NoSaveSettingsWritesNothing)
{
    // With NoSaveSettings on, SaveToFiles creates no file in the folder, not even for the master
    // forced in here, and shows no message.
    Ini->NoSaveSettings = true;
    Mixer.Profiles()->ForceItem(ProfileMaster);
    Mixer.SaveToFiles();
    EXPECT_TRUE(QDir(Folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
}

// Loading goes picture, song, named: three damaged files give three messages in that order.
// Saving goes the same way and stops at the first file that cannot be written.
TEST_F(BGMixerTest, LoadAndSaveOrder)
{
    // Each file is cut inside an item whose one property has no value, so each load fails and
    // shows its own message.
    for (const QString& name : {BGImgProfilesFileName, BGSngProfilesFileName, BGProfilesFileName})
        WriteAll(Folder + name, "object X: Y\n  items = <\n    item\n      Nonsense = \n");
    Mixer.LoadFromFiles();
    ASSERT_EQ(Messages.size(), 3);
    EXPECT_TRUE(Messages[0].contains(BGImgProfilesFileName));
    EXPECT_TRUE(Messages[1].contains(BGSngProfilesFileName));
    EXPECT_TRUE(Messages[2].contains(BGProfilesFileName));

    // Each round saves an empty mixer into a fresh folder while the hook fails the create step
    // numbered failing. The files before that one are written; it and the ones after are not, and
    // the one message names it without its last four characters.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        QTemporaryDir dir;
        TBGMixer m;
        m.SetProfileFolder(dir.path());
        int creates = 0;
        // The hook returns true to make a step fail; only create steps are counted.
        TSafeSave::SetFaultHook([&](TSafeSaveStep step) { return step == TSafeSaveStep::ssCreate && ++creates == failing; });
        Messages.clear();
        m.SaveToFiles();
        TSafeSave::SetFaultHook({});
        ASSERT_EQ(Messages.size(), 1);
        const QString names[] = {BGImgProfilesFileName, BGSngProfilesFileName, BGProfilesFileName};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QFileInfo::exists(dir.filePath(names[i])), i < failing - 1) << names[i].toStdString();
        EXPECT_TRUE(Messages[0].contains(names[failing - 1].chopped(4))) << Messages[0].toStdString();
    }
}

// One damaged file: its message, the whole others, the good part of it, and at the next save
// the damaged file kept aside before the new one replaces it.
TEST_F(BGMixerTest, DamagedFileIsKeptAsideAtTheNextSave)
{
    // A valid set of three files is written first. The named-profile file is then cut just before
    // the second item's ProfileName and ended with a stray control byte.
    TBGMixer source;
    source.SetProfileFolder(Folder);
    source.Profiles()->ForceItem(QStringLiteral("First"));
    source.Profiles()->ForceItem(QStringLiteral("Second"));
    source.ImgProfiles()->ForceItem(Bg("a.jpg"));
    source.SngProfiles()->ForceItem(Song("s.sng"));
    source.SaveToFiles();
    QByteArray named = ReadAll(Folder + BGProfilesFileName);
    const QByteArray damaged = named.left(named.indexOf("ProfileName = 'Second'")) + "Pro\x01";
    WriteAll(Folder + BGProfilesFileName, damaged);

    Mixer.LoadFromFiles();
    ASSERT_EQ(Messages.size(), 1);
    // The message names both the full path of the damaged file and the name it will be kept under.
    EXPECT_TRUE(Messages[0].contains(Folder + BGProfilesFileName)) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("BGProfiles.cfg.damaged"))) << Messages[0].toStdString();
    // The item read whole before the cut, First, stays; the other two files load in full.
    EXPECT_EQ(Mixer.Profiles()->GetProfileNames(), QStringLiteral("First")) << "the entries read whole stay";
    EXPECT_EQ(Mixer.ImgProfiles()->Count(), 1);
    EXPECT_EQ(Mixer.SngProfiles()->Count(), 1);

    // This save first keeps the damaged bytes as BGProfiles.cfg.damaged, then writes the file anew
    // from what was read.
    Mixer.SaveToFiles();
    EXPECT_EQ(ReadAll(Folder + QStringLiteral("BGProfiles.cfg.damaged")), damaged);
    EXPECT_TRUE(ReadAll(Folder + BGProfilesFileName).contains("ProfileName = 'First'"));
    // Only once: the next save replaces the file as usual.
    Mixer.SaveToFiles();
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("BGProfiles.cfg.damaged2")));
}

// A save ended at every step: each file afterwards is the old one or the new one, whole.
TEST_F(BGMixerTest, SaveEndedAtEveryStepLeavesWholeFiles)
{
    // old rewrites the folder before each round, and each round stops Mixer's save at one more
    // call of the fault hook. Fifteen calls cover five steps for each of the three files, as long
    // as the hook is called once per step, in this order, for each file in turn.
    TBGMixer old;
    old.SetProfileFolder(Folder);
    old.Profiles()->ForceItem(QStringLiteral("Old"));
    old.ImgProfiles()->ForceItem(Bg("old.jpg"));
    old.SngProfiles()->ForceItem(Song("old.sng"));
    Mixer.Profiles()->ForceItem(QStringLiteral("New"));
    Mixer.ImgProfiles()->ForceItem(Bg("new.jpg"));
    Mixer.SngProfiles()->ForceItem(Song("new.sng"));
    const QString names[] = {BGImgProfilesFileName, BGSngProfilesFileName, BGProfilesFileName};

    const TSafeSaveStep steps[] = {TSafeSaveStep::ssCreate, TSafeSaveStep::ssWrite, TSafeSaveStep::ssFlush,
                                   TSafeSaveStep::ssRename, TSafeSaveStep::ssSyncFolder};
    for (int call = 1; call <= 15; ++call) {
        SCOPED_TRACE(call);
        old.SaveToFiles();
        // The save runs in a child process that leaves through _exit at the chosen call, skipping
        // all clean-up, as if the program had ended there. The parent then reads the files as the
        // child left them.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int seen = 0;
            TSafeSave::SetFaultHook([&](TSafeSaveStep) {
                if (++seen == call)
                    ::_exit(0);
                return false;
            });
            Mixer.SaveToFiles();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // An exit status of 1 would mean the save finished before the hook had been called call
        // times.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        TBGMixer read;
        read.SetProfileFolder(Folder);
        read.LoadFromFiles();
        // A stop at any step must leave no file that loads as damaged.
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        Messages.clear();
        // Call 9 gives file 1, the song file, at step 3, ssRename, and the test expects that file
        // still old. Call 10 stops at ssSyncFolder, after the rename, so the song file is then
        // new. Files before fileOfCall are always new, and those after it old.
        const int fileOfCall = (call - 1) / int(std::size(steps));
        const TSafeSaveStep step = steps[(call - 1) % int(std::size(steps))];
        TmxJsCollection* collections[] = {read.ImgProfiles(), read.SngProfiles(), read.Profiles()};
        TmxJsCollection* newOnes[] = {Mixer.ImgProfiles(), Mixer.SngProfiles(), Mixer.Profiles()};
        TmxJsCollection* oldOnes[] = {old.ImgProfiles(), old.SngProfiles(), old.Profiles()};
        for (int i = 0; i < 3; ++i) {
            const bool isNew = i < fileOfCall || (i == fileOfCall && step == TSafeSaveStep::ssSyncFolder);
            EXPECT_EQ(TextOf(*collections[i]), TextOf(isNew ? *newOnes[i] : *oldOnes[i])) << names[i].toStdString();
        }
    }
}

// Free Pascal's ObjectTextToBinary reads the three files we write; its binary form reads back
// through our loader to the same collections.
TEST_F(BGMixerTest, FreePascalReadsTheFiles)
{
    QTemporaryDir tools;
    QString program;
    // A non-empty string is the reason the check program could not be built, and the test is
    // skipped with it.
    const std::string skip = BuildStreamCheck(tools, program);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    TBGProfilesItem* master = Mixer.Profiles()->ForceItem(ProfileMaster);
    master->TextBounds = TRect{1, 2, 3, 4};
    Mixer.Profiles()->ForceItem(QStringLiteral("Gr\u00FCn"))->ChordStyle = QStringLiteral("B");
    TBGImgProfilesItem* image = Mixer.ImgProfiles()->ForceItem(Bg("a b.jpg"));
    image->Profile = ProfileCustom;
    image->Copyright = QStringLiteral("\u00A9 2024 'quoted'");
    image->TRLayerAlpha = 200;
    Mixer.SngProfiles()->ForceItem(Song("s.sng"))->UseSongProfile = true;
    Mixer.SaveToFiles();

    for (const QString& name : {BGImgProfilesFileName, BGSngProfilesFileName, BGProfilesFileName}) {
        SCOPED_TRACE(name.toStdString());
        const QString bin = tools.filePath(name + QStringLiteral(".bin"));
        QProcess convert;
        // The t2b command converts each text file within 30 seconds, and the binary result then
        // replaces that file in the settings folder.
        convert.start(program, {QStringLiteral("t2b"), Folder + name, bin});
        ASSERT_TRUE(convert.waitForFinished(30000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAll().toStdString();
        ASSERT_TRUE(ReadAll(bin).startsWith("TPF0"));
        QFile::remove(Folder + name);
        QFile::copy(bin, Folder + name);
    }
    TBGMixer loaded;
    loaded.SetProfileFolder(Folder);
    loaded.LoadFromFiles();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // The binary files load with no message to the same contents as the collections that were
    // saved.
    EXPECT_EQ(AllText(loaded), AllText(Mixer));
}
