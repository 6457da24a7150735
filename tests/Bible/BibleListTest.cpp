// The Bible list in a scratch Bibles folder: loading a folder tree with good and broken modules,
// replacing by name, writing module files (and refusing names that would leave the folder),
// short names, moving modules to the Trash, and modules that stay valid for their holders.
#include "Bible/BibleList.h"

#include "Bible/BlowfishCipher.h"
#include "BibleTestSupport.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/EventCentral.h"
#include "BibleFileTestSupport.h"

#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Builds a plain module: #Version, #Name, a #ShortName line only when shortName is non-empty, one
// book line and one verse with code 010101.
QStringList ModuleLines(const QString& name, const QString& verse = QStringLiteral("In the beginning"),
                        const QString& shortName = QString())
{
    QStringList lines{QStringLiteral("#Version=1"), QStringLiteral("#Name=") + name};
    if (!shortName.isEmpty())
        lines << QStringLiteral("#ShortName=") + shortName;
    lines << QStringLiteral("---") << QStringLiteral("1=Genesis·Gen") << QStringLiteral("---")
          << QStringLiteral("010101") + verse;
    return lines;
}

// Records the hub's announcements.
class TBibleObserver : public TObservedObject {
public:
    // Counts only Bible-added notifications and ignores every other category and action.
    void QVBroadcast(TQVBroadCastMessage& msg) override
    {
        if (msg.Category == QVNotify_Bible && msg.Action == QVAction_BibleAdded)
            ++Added;
    }
    int Added = 0;
};

class BibleListTest : public BibleTest {
protected:
    void SetUp() override
    {
        BibleTest::SetUp();
        Folder = Dir.filePath(QStringLiteral("Bibles/"));
        // The folder is created up front so tests can write files and links into it directly.
        QDir().mkpath(Folder);
        Answers.emplace();
        Answers->OnShown = [this](const TShownDialog& shown) { Messages << shown.Text; };
        List = std::make_unique<TBibles>(Folder);
    }
    void TearDown() override
    {
        Answers.reset();
        Internal::SetReplaceAnswer(std::nullopt);
        List.reset();
        BibleTest::TearDown();
    }
    void WriteModule(const QString& relative, const QStringList& lines)
    {
        // Creates the file's parent folders, so nested paths such as "sub/deeper/b.bib" can be
        // written.
        QDir().mkpath(QFileInfo(Folder + relative).absolutePath());
        // EncipherLines produces the on-disk form that the list loads.
        WriteBibleTestFile(Folder + relative, TBible::EncipherLines(lines));
    }
    QStringList FilesBelow(const QString& folder) const
    {
        QStringList files;
        // Hidden files are included and paths are made relative to folder, so before/after
        // comparisons see every file.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QString Folder;
    QStringList Messages;
    std::optional<TDialogAnswers> Answers; // records the messages shown
    std::unique_ptr<TBibles> List;
};

TEST_F(BibleListTest, AddAllLoadsTheTreeAndReportsEachBrokenFile)
{
    WriteModule(QStringLiteral("a.bib"), ModuleLines(QStringLiteral("Same"), QStringLiteral("first")));
    WriteModule(QStringLiteral("sub/deeper/b.bib"), ModuleLines(QStringLiteral("Other")));
    WriteModule(QStringLiteral("sub/c.bib"), ModuleLines(QStringLiteral("Same"), QStringLiteral("second")));
    // Twelve arbitrary bytes and an empty file cannot be deciphered. notes.txt is not a .bib file
    // and must not be loaded or reported.
    WriteBibleTestFile(Folder + QStringLiteral("twelve.bib"), QByteArray(12, 'x'));
    WriteBibleTestFile(Folder + QStringLiteral("sub/empty.bib"), QByteArray());
    WriteBibleTestFile(Folder + QStringLiteral("notes.txt"), QByteArray(12, 'x'));

    // Walks the folder tree, including subfolders. true empties the list first.
    List->AddAll(Folder, true);
    EXPECT_EQ(List->Count(), 3);
    // Both modules named "Same" are listed; the name finds the later one.
    int same = 0;
    for (int i = 0; i < List->Count(); ++i)
        same += List->Items(i)->GetName() == u"Same";
    EXPECT_EQ(same, 2);
    // When names repeat, ItemFromName returns the last matching entry in list order.
    const TBiblePtr found = List->ItemFromName(QStringLiteral("Same"));
    ASSERT_TRUE(found);
    int lastSame = -1;
    for (int i = 0; i < List->Count(); ++i)
        if (List->Items(i)->GetName() == u"Same")
            lastSame = i;
    EXPECT_EQ(found, List->Items(lastSame));
    // The name lookup is case-sensitive.
    EXPECT_FALSE(List->ItemFromName(QStringLiteral("same")));

    // One message per broken .bib file and none for notes.txt. The messages are sorted because the
    // traversal order is not fixed.
    ASSERT_EQ(Messages.size(), 2) << Messages.join('\n').toStdString();
    Messages.sort();
    EXPECT_EQ(Messages.at(0), QStringLiteral("Error loading bible (ECipherException): \"%1\"").arg(Folder + "sub/empty.bib"));
    EXPECT_EQ(Messages.at(1), QStringLiteral("Error loading bible (ECipherException): \"%1\"").arg(Folder + "twelve.bib"));

    // Without clearing, a second folder adds; with clearing, the list starts again.
    const QString plugins = Dir.filePath(QStringLiteral("PlugIns/"));
    QDir().mkpath(plugins);
    WriteBibleTestFile(plugins + QStringLiteral("p.bib"), TBible::EncipherLines(ModuleLines(QStringLiteral("Plugged"))));
    List->AddAll(plugins, false);
    EXPECT_EQ(List->Count(), 4);
    List->AddAll(plugins, true);
    EXPECT_EQ(List->Count(), 1);
}

TEST_F(BibleListTest, AddOrUpdateReplacesByNameDropsVanishedFilesAndAnnounces)
{
    TBibleObserver observer;
    EventCentral().Attach(&observer);
    WriteModule(QStringLiteral("one.bib"), ModuleLines(QStringLiteral("One"), QStringLiteral("old")));
    WriteModule(QStringLiteral("two.bib"), ModuleLines(QStringLiteral("Two")));
    List->AddAll(Folder, true);
    ASSERT_EQ(List->Count(), 2);

    WriteModule(QStringLiteral("one-new.bib"), ModuleLines(QStringLiteral("One"), QStringLiteral("new")));
    // The new file carries the name "One", so it replaces the old entry instead of adding a third.
    // The replacement goes to the end of the list and is announced once.
    List->AddOrUpdateBible(Folder + QStringLiteral("one-new.bib"));
    EXPECT_EQ(List->Count(), 2);
    EXPECT_EQ(observer.Added, 1);
    EXPECT_EQ(List->ItemFromName(QStringLiteral("One"))->FileName(), Folder + QStringLiteral("one-new.bib"));
    EXPECT_EQ(List->Items(1)->GetName(), QStringLiteral("One")); // appended at the end

    // A file that vanished takes its module with it at the next update.
    QFile::remove(Folder + QStringLiteral("two.bib"));
    WriteModule(QStringLiteral("three.bib"), ModuleLines(QStringLiteral("Three")));
    // The update first drops entries whose files are gone, so "Two" disappears while "Three" is
    // added.
    List->AddOrUpdateBible(Folder + QStringLiteral("three.bib"));
    EXPECT_EQ(List->Count(), 2);
    EXPECT_FALSE(List->ItemFromName(QStringLiteral("Two")));
    EXPECT_EQ(observer.Added, 2);

    // A load error reaches the caller; the list is as after dropping vanished files.
    WriteBibleTestFile(Folder + QStringLiteral("bad.bib"), QByteArray(12, 'x'));
    // The cipher error reaches the caller. The list keeps two entries and nothing new is
    // announced.
    EXPECT_THROW(List->AddOrUpdateBible(Folder + QStringLiteral("bad.bib")), ECipherException);
    EXPECT_EQ(List->Count(), 2);
    EXPECT_EQ(observer.Added, 2);
    EventCentral().Detach(&observer);
}

TEST_F(BibleListTest, SaveBibleWritesBelowTheFolderAndRefusesEverythingElse)
{
    // The relative name may include a subfolder, which is created. The return value is the full
    // path below Folder.
    const QString full = List->SaveBible(ModuleLines(QStringLiteral("Sub")), QStringLiteral("de/sub.bib"), true);
    EXPECT_EQ(full, Folder + QStringLiteral("de/sub.bib"));
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Items(0)->GetName(), QStringLiteral("Sub"));
    EXPECT_EQ(List->Items(0)->Text().GetStrings(List->Items(0)->BibleStart()), QStringLiteral("010101In the beginning"));
    // Written as the format says: UTF-8 with a byte-order mark, CR LF, enciphered.
    TBlowfishCipher cipher;
    cipher.SetKey(ModuleKey());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Deciphering with the module key must give a UTF-8 byte-order mark followed by CR LF lines.
    const QByteArray plain = cipher.Decipher(file.readAll());
    EXPECT_TRUE(plain.startsWith("\xEF\xBB\xBF#Version=1\r\n#Name=Sub\r\n---\r\n"));

    const QStringList before = FilesBelow(Dir.path());
    const QString outside = Dir.filePath(QStringLiteral("x"));
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(Dir.path(), Folder + QStringLiteral("out")));
    // Each name must be refused: parent steps, an absolute path outside, an empty name, the link,
    // a backslash parent step and a doubled slash.
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("de/../../x"), outside, QString(),
                                QStringLiteral("out/x.bib"), QStringLiteral("..\\x"), QStringLiteral("de//x.bib")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(List->SaveBible(ModuleLines(QStringLiteral("X")), name, true), EBibleFileNameError);
    }
    // The link is removed before comparing, because it did not exist when before was taken.
    QFile::remove(Folder + QStringLiteral("out"));
    EXPECT_EQ(FilesBelow(Dir.path()), before);
    EXPECT_EQ(List->Count(), 1);
}

TEST_F(BibleListTest, SafeModuleFileNameKeepsOnlyAPlainBaseName)
{
    const struct {
        const char* In;
        const char* Out;
    } rows[] = {
        {"kjv.xmm", "kjv.xmm"},          {"../../etc/passwd", "passwd"}, {"C:\\Bibles\\luther.xml", "luther.xml"},
        {"a..b.xml", "a.b.xml"},         {"..hidden.xml", "hidden.xml"}, {"we<ird>:\"|?*.xml", "weird.xml"},
        {"tab\tand\nline.xml", "tabandline.xml"}, {" Neue Bibel . ", "Neue Bibel"}, {"Schöne Bibel.xml", "Schöne Bibel.xml"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SafeModuleFileName(QString::fromUtf8(row.In)), QString::fromUtf8(row.Out)) << row.In;
    // Each of these inputs leaves nothing usable after cleaning, so each must throw.
    for (const char* bad : {"", "..", "dir/", "???", " . "})
        EXPECT_THROW(SafeModuleFileName(QString::fromUtf8(bad)), EBibleFileNameError) << bad;
}

TEST_F(BibleListTest, ShortNamesComeFromTheTableBeforeTheHeader)
{
    const struct {
        const char* Name;
        const char* Short;
    } rows[] = {
        {"Amplified Bible", "AMP"}, {"English Standard Version", "ESV"}, {"King James Version", "KJV"},
        {"La Biblia de las Américas", "LBLA"}, {"The Message", "MSG"}, {"New International Version", "NIV"},
        {"New King James Version", "NKJV"}, {"New Living Translation", "NLT"}, {"Neues Leben", "NL"},
        {"Nueva Versión Internacional", "NVI"}, {"Portuguese from IBS", "PRT-IBS"}, {"Levande Bibeln", "SVL"},
        {"Elberfelder 1905", "ELB-1905"}, {"Gute Nachricht Bibel 2000", "GNB"}, {"Luther 1984", "LUT84"},
        {"Luther 2017", "LUT17"}, {"NGÜ 2009", "NGÜ"}, {"NGÜ 2011", "NGÜ"}, {"Schlachter 2000", "SCHL"},
        {"Elberfelder 2006", "ELB"}, {"Revidierte Hoffnung für Alle", "HFA"},
        {"king james version", "KJV"}, {"LUTHER 2017", "LUT17"},
    };
    for (const auto& row : rows) {
        // Every module carries #ShortName=OTHER, yet the table name wins. The lowercase and
        // uppercase rows show the lookup ignores case.
        const auto bible = Module(ModuleLines(QString::fromUtf8(row.Name), QStringLiteral("x"), QStringLiteral("OTHER")));
        EXPECT_EQ(GetShortName(*bible), QString::fromUtf8(row.Short)) << row.Name;
    }
    // A name missing from the table falls back to the header's short name. With neither, the
    // result is empty.
    EXPECT_EQ(GetShortName(*Module(ModuleLines(QStringLiteral("Luther 1912"), QStringLiteral("x"), QStringLiteral("L12")))),
              QStringLiteral("L12"));
    EXPECT_EQ(GetShortName(*Module(ModuleLines(QStringLiteral("Luther 1912")))), QString());
}

TEST_F(BibleListTest, DeleteFromDiskMovesToTheTrashOrKeepsTheModule)
{
    TEnvGuard env;
    const QString home = Dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    // HOME and XDG_DATA_HOME point into the scratch directory, so the Trash created below is
    // inside it.
    env.Set("HOME", QFile::encodeName(home));
    env.Set("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    WriteModule(QStringLiteral("gone.bib"), ModuleLines(QStringLiteral("Gone")));
    WriteModule(QStringLiteral("kept.bib"), ModuleLines(QStringLiteral("Kept")));
    List->AddAll(Folder, true);
    ASSERT_EQ(List->Count(), 2);

    // The name must match the module at that index. On a mismatch, nothing is moved or removed.
    EXPECT_FALSE(List->DeleteFromDisk(0, QStringLiteral("Not loaded")));
    EXPECT_EQ(List->Count(), 2);

    EXPECT_TRUE(List->DeleteFromDisk(0, QStringLiteral("Gone")));
    EXPECT_EQ(List->Count(), 1);
    EXPECT_FALSE(List->ItemFromName(QStringLiteral("Gone")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("gone.bib")));
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    // The Trash keeps the freedesktop layout: the file under files/ and a matching .trashinfo
    // under info/.
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/gone.bib")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/gone.bib.trashinfo")));

    // A move that fails (the file went behind the list's back): the module stays loaded.
    ASSERT_TRUE(QFile::remove(Folder + QStringLiteral("kept.bib")));
    EXPECT_FALSE(List->DeleteFromDisk(0, QStringLiteral("Kept")));
    EXPECT_TRUE(List->ItemFromName(QStringLiteral("Kept")));
    EXPECT_EQ(List->Count(), 1);
}

// The list lets go of a replaced or deleted module; a holder's module stays readable (this test
// runs under AddressSanitizer in the sanitizer build).
TEST_F(BibleListTest, AHeldModuleOutlivesItsReplacement)
{
    WriteModule(QStringLiteral("held.bib"), ModuleLines(QStringLiteral("Held"), QStringLiteral("old text")));
    List->AddAll(Folder, true);
    const TBiblePtr held = List->ItemFromName(QStringLiteral("Held"));
    ASSERT_TRUE(held);
    // Saving under the same name replaces the list entry with a newly loaded module.
    List->SaveBible(ModuleLines(QStringLiteral("Held"), QStringLiteral("new text")), QStringLiteral("held.bib"), true);
    EXPECT_EQ(List->Count(), 1);
    EXPECT_NE(List->ItemFromName(QStringLiteral("Held")), held);
    List->Clear();
    // After Clear, held is the only owner, yet the old module must still read its original text.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(held->Text().GetStrings(held->BibleStart()), QStringLiteral("010101old text"));
    EXPECT_EQ(held->GetRange(QStringLiteral("010101")).Count(), 1);
}

TEST_F(BibleListTest, ConfirmReplaceAsksOnlyWhenSomethingWouldBeReplaced)
{
    // A new name and a new file name replace nothing, so no question is shown.
    EXPECT_TRUE(List->ConfirmReplace(QStringLiteral("New"), QStringLiteral("new.bib")));
    EXPECT_TRUE(Messages.isEmpty());
    List->SaveBible(ModuleLines(QStringLiteral("King James Version")), QStringLiteral("King James Version.bib"), true);
    // The message dialog's stand-in answers OK under its hook, which is no Yes: keep.
    EXPECT_FALSE(List->ConfirmReplace(QStringLiteral("King James Version"), QStringLiteral("other.bib")));
    EXPECT_EQ(Messages.size(), 1);
    // A clash on the file name alone also triggers the question.
    EXPECT_FALSE(List->ConfirmReplace(QStringLiteral("Another"), QStringLiteral("King James Version.bib")));
    Internal::SetReplaceAnswer(true);
    // With the answer set to yes, the replacement is confirmed.
    EXPECT_TRUE(List->ConfirmReplace(QStringLiteral("King James Version"), QStringLiteral("x.bib")));
}

} // namespace
