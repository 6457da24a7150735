/*
 * Tests saving and loading persistent objects through a temporary file that is renamed into place,
 * load errors that name the file, a config file that saves itself on destruction, a case-blind
 * logical sort, and moving a file into the freedesktop trash. TSampleConfig declares two
 * properties that the tests write, read back and compare. A save is checked in binary form first,
 * then in text form. A fault injected at the rename step shows that a failed save leaves the old
 * content whole.
 */
#include "Units/ObjectFiles.h"

#include "Platform/Rtl/ObjectText.h"
#include "Units/SafeSave.h"
#include "StorageTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A minimal config type with one string and one integer property; its destructor calls DoAutoSave,
// so destroying an instance with auto-save on writes it to its remembered file name.
class TSampleConfig : public TKTConfigFile {
public:
    using inherited = TKTConfigFile;
    const TClassInfo* ClassType() const override { return ClassOf<TSampleConfig>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Church", &TSampleConfig::Church);
        p.Integer("Count", &TSampleConfig::Count).Default(0);
    }
    ~TSampleConfig() override { DoAutoSave(); }
    QString Church;
    int32_t Count = 0;
};

} // namespace

TEST(ObjectFiles, SaveReplacesThroughTheTemporaryFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("songs.idx");
    TSampleConfig obj;
    obj.Church = QStringLiteral("St. Jürgen");
    obj.Count = 3;
    SavePersistentToFile(&obj, name); // no file yet: the temporary file is renamed into place
    const QByteArray first = ReadTestFile(name);
    // The plain save writes the binary form, which starts with "TPF0"; passing true as the third
    // argument gives the text form checked two lines below.
    EXPECT_TRUE(first.startsWith("TPF0"));
    obj.Count = 4;
    SavePersistentToFile(&obj, name, true);
    EXPECT_TRUE(ReadTestFile(name).startsWith("object SampleConfig: TSampleConfig"));
    // The temporary name is the target's name with its extension replaced by ".$$$"; a finished
    // save must remove it.
    EXPECT_FALSE(QFile::exists(dir.filePath("songs.$$$")));

    TSampleConfig loaded;
    EXPECT_TRUE(LoadPersistentFromFile(&loaded, name));
    EXPECT_EQ(loaded.Church, obj.Church);
    EXPECT_EQ(loaded.Count, 4);

    // A save that fails at the rename is reported; the file keeps its old content.
    const QByteArray before = ReadTestFile(name);
    // The hook returns true only for the rename step, so only that step fails; the hook is
    // process-wide, which is why it is cleared right after the expected throw.
    TSafeSave::SetFaultHook([](TSafeSaveStep s) { return s == TSafeSaveStep::ssRename; });
    obj.Count = 5;
    EXPECT_THROW(SavePersistentToFile(&obj, name), EWriteError);
    TSafeSave::SetFaultHook({});
    EXPECT_EQ(ReadTestFile(name), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("songs.$$$")));
}

TEST(ObjectFiles, LoadErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("SongStatistics.dat");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("TPF0\x0dTSampleConfig\x0cSampleConfig\x06" "Church\x06\x7f" "abc");
    f.close();
    TSampleConfig obj;
    obj.Church = "keep";
    // Both a stream that is cut off partway and a file that does not exist must raise
    // EParserError, with a message ending in a line break and the bare file name without its
    // folder.
    for (const QString& name : {damaged, dir.filePath("missing.dat")}) {
        try {
            LoadPersistentFromFile(&obj, name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EParserError& e) {
            EXPECT_TRUE(e.Message().endsWith("\r\n" + QFileInfo(name).fileName())) << e.Message().toStdString();
        }
    }
    // The failed loads must leave the field set before them unchanged.
    EXPECT_EQ(obj.Church, "keep");
}

TEST(ObjectFiles, ConfigFileLoadSaveAndAutoSave)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("new/folders/Usage.cfg");
    {
        TSampleConfig config;
        config.LoadFromFile(name); // missing: nothing read, the name remembered
        EXPECT_EQ(config.FileName(), name);
        config.Church = "A";
        config.SetAutoSave(true);
    } // saved by its destructor, creating the folders
    EXPECT_TRUE(ReadTestFile(name).startsWith("object SampleConfig: TSampleConfig"));
    TSampleConfig config;
    config.LoadFromFile(name);
    EXPECT_EQ(config.Church, "A");
    config.Church = "B";
    config.SaveToFile();
    TSampleConfig again;
    again.LoadFromFile(name);
    EXPECT_EQ(again.Church, "B");
    TSampleConfig unnamed;
    // A config that never got a file name has nowhere to save, and SaveToFile raises
    // EFCreateError.
    EXPECT_THROW(unnamed.SaveToFile(), EFCreateError);
}

TEST(ObjectFiles, LogicalSortIgnoresCase)
{
    TLogicalSortWideStringList list;
    list.AddStrings(QStringList{"b.jpg", "A.jpg", "c.JPG", "a.png"});
    list.Sort();
    EXPECT_EQ(list.ToStringList(), (QStringList{"A.jpg", "a.png", "b.jpg", "c.JPG"}));
    list.SetCaseSensitive(true); // the order stays without regard to case
    EXPECT_EQ(list.CompareStrings("a", "A"), 0);
}

TEST(RecycleFile, MovesToTheFreedesktopTrash)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("home/.local/share");
    // The guard points HOME and XDG_DATA_HOME into the temporary folder so that the trash is
    // created there rather than in the user's home.
    TEnvGuard env;
    env.Set("HOME", QFile::encodeName(dir.filePath("home")));
    env.Set("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home/.local/share")));
    const QString name = dir.filePath("home/Bible.bib");
    WriteTestFile(name, "module");

    EXPECT_TRUE(RecycleFile(name));
    EXPECT_FALSE(QFile::exists(name));
    const QString trash = dir.filePath("home/.local/share/Trash");
    EXPECT_TRUE(QFile::exists(trash + "/files/Bible.bib"));
    EXPECT_TRUE(QFile::exists(trash + "/info/Bible.bib.trashinfo"));
    // Recycling a list that contains a missing name reports false; the second name has also
    // already been moved away.
    EXPECT_FALSE(RecycleFiles({dir.filePath("home/missing.bib"), name}));
}
