#include "Units/PreferenceFiles.h"

#include "StorageTestSupport.h"

#include "Platform/Rtl/Strings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file as Python's plistlib reads it, as JSON; empty when python3 is absent.
QJsonObject PlistLibView(const QString& file)
{
    bool found = false;
    const QByteArray out = RunTool(QStringLiteral("python3"), {kStorageFixtures + "plist_dump.py", file}, &found);
    return QJsonDocument::fromJson(out).object();
}

struct DefaultsGuard {
    ~DefaultsGuard() { TQVMacIniFile::SetUserDefaultsFile({}); }
};

} // namespace

// A property-list file: the key is the identifier alone; values keep their types; what we write
// plistlib reads, with the values we did not touch (nested ones too) unchanged.
TEST(PreferenceFile, PropertyListFileRoundTrip)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("com.apple.spaces.plist");
    QFile::copy(kStorageFixtures + "com.apple.spaces.plist", name);
    const QJsonObject before = PlistLibView(name);
    {
        TQVMacIniFile prefs(name);
        EXPECT_TRUE(prefs.ReadBool("", "spans-displays", true));
        EXPECT_FALSE(prefs.ReadBool("", "spans-displays", false));
        EXPECT_TRUE(prefs.ReadBool("ignored", "enabled", false));
        EXPECT_EQ(prefs.ReadInteger("ignored", "version", 0), 1);
        EXPECT_EQ(prefs.ReadInteger("", "name", -1), -1);     // a text is no number here
        EXPECT_EQ(prefs.ReadString("", "version", "d"), "d"); // nor a number a text
        EXPECT_EQ(prefs.ReadString("", "name", ""), QStringLiteral("Grüße <&>"));
        EXPECT_FALSE(prefs.Modified());
        prefs.WriteBool("", "spans-displays", false);
        prefs.WriteInteger("", "count", -7);
        prefs.WriteString("", "text", "a\tb");
        EXPECT_EQ(prefs.ReadInteger("", "count", 0), -7);
    } // saved by the destructor
    TQVMacIniFile again(name);
    EXPECT_FALSE(again.ReadBool("", "spans-displays", true));
    EXPECT_EQ(again.ReadString("", "text", ""), "a\tb");

    const QJsonObject after = PlistLibView(name);
    if (before.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QJsonObject expected = before;
    expected["spans-displays"] = false;
    expected["count"] = -7;
    expected["text"] = "a\tb";
    EXPECT_EQ(after, expected);
}

TEST(PreferenceFile, MissingAndUnreadableFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("sub/new.plist");
    {
        TQVMacIniFile prefs(missing);
        EXPECT_TRUE(prefs.ReadBool("", "spans-displays", true));
        prefs.WriteString("", "k", "v");
        prefs.UpdateFile();
    }
    EXPECT_EQ(TQVMacIniFile(missing).ReadString("", "k", ""), "v");

    // Binary or damaged property lists: defaults, and the file is never overwritten.
    const QString binary = dir.filePath("binary.plist");
    QFile::copy(kStorageFixtures + "binary.plist", binary);
    const QString damaged = dir.filePath("damaged.plist");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>12x</integer></dict></plist>");
    f.close();
    for (const QString& name : {binary, damaged}) {
        const QByteArray bytes = ReadTestFile(name);
        {
            TQVMacIniFile prefs(name);
            EXPECT_TRUE(prefs.ReadBool("", "spans-displays", true));
            prefs.WriteBool("", "spans-displays", true);
            EXPECT_THROW(prefs.UpdateFile(), EWriteError);
        } // the destructor's save fails quietly
        EXPECT_EQ(ReadTestFile(name), bytes);
    }
}

// Without a file name: one store for the whole program, keys "Section.Ident", values converted
// the way the defaults store converts them.
TEST(PreferenceFile, UserDefaultsStore)
{
    DefaultsGuard guard;
    QTemporaryDir dir;
    const QString store = dir.filePath("config/UserDefaults.plist");
    TQVMacIniFile::SetUserDefaultsFile(store);
    {
        TQVMacIniFile a;
        a.WriteString("General", "Text", "12abc");
        a.WriteString("General", "Yes", " YES");
        a.WriteInteger("General", "Number", 42);
        TQVMacIniFile b; // the same store
        EXPECT_EQ(b.ReadInteger("General", "Text", 0), 12);
        EXPECT_TRUE(b.ReadBool("General", "Yes", false));
        EXPECT_TRUE(b.ReadBool("General", "Text", false)); // a leading 1-9 is true
        a.WriteString("General", "No", "no");
        EXPECT_FALSE(b.ReadBool("General", "No", true));
        EXPECT_EQ(b.ReadString("General", "Number", ""), "42");
        EXPECT_EQ(b.ReadInteger("General", "Missing", 5), 5);
        TStringList list;
        b.ReadSection("general", list);
        EXPECT_EQ(list.ToStringList(), (QStringList{"No", "Number", "Text", "Yes"}));
        b.ReadSections(list);
        EXPECT_EQ(list.ToStringList(), QStringList{"General"});
    }
    EXPECT_TRUE(QFile::exists(store));
    TQVMacIniFile::SetUserDefaultsFile(store); // read again from the disk
    TQVMacIniFile c;
    EXPECT_EQ(c.ReadInteger("General", "Number", 0), 42);
    const QJsonObject view = PlistLibView(store);
    if (!view.isEmpty()) {
        EXPECT_EQ(view["General.Number"].toInt(), 42);
    }
}

TEST(PreferenceFile, PropertyListReaderRefusesBadInput)
{
    const char* bad[] = {
        "",
        "<plist><array/></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a</key><date>yesterday</date></dict></plist>",
        "<plist><dict><key>a</key><unknown/></dict></plist>",
        "<plist><dict><key>a</key><string>unclosed</dict></plist>",
    };
    for (const char* xml : bad)
        EXPECT_THROW(Internal::ReadPropertyList(xml, "test"), EReadError) << xml;
    QByteArray deep = "<plist><dict><key>a</key>";
    deep += QByteArray("<array>").repeated(100) + QByteArray("</array>").repeated(100) + "</dict></plist>";
    EXPECT_THROW(Internal::ReadPropertyList(deep, "test"), EReadError);
}

// Reals of a property-list file read as integers: truncated and kept inside 32 bits, whatever
// their size.
TEST(PreferenceFile, RealsReadAsIntegersStayInRange)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("reals.plist");
    WriteTestFile(name, "<plist><dict><key>big</key><real>1e300</real><key>small</key><real>-1e300</real>"
                        "<key>nan</key><real>nan</real><key>frac</key><real>-2.75</real></dict></plist>");
    TQVMacIniFile prefs(name);
    const struct {
        const char* Key;
        int32_t Value;
    } rows[] = {{"big", INT32_MAX}, {"small", INT32_MIN}, {"nan", 0}, {"frac", -2}};
    for (const auto& r : rows)
        EXPECT_EQ(prefs.ReadInteger("", r.Key, 99), r.Value) << r.Key;
}
