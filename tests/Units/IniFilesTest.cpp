/*
 * Checks the INI classes in three settings. TMemIniFile parses, looks up, edits and converts
 * values held only in memory. TIniFileEx is checked for its encodings: ".ini" files are held as
 * UTF-16 LE with a mark, and ".url" files in Windows-1252 with twin sections. TIniFile's
 * write-through is checked with a save made to fail through TSafeSave's fault hook. Where iconv
 * and python3 exist, the written files are converted to UTF-8 and parsed by Python's configparser
 * through the fixture script as an independent reader; otherwise those parts are skipped.
 */
#include "Units/IniFiles.h"

#include "Units/SafeSave.h"
#include "StorageTestSupport.h"

#include "Platform/Rtl/Strings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file converted to UTF-8 by iconv and read by Python's configparser: its JSON lines.
QList<QByteArray> ConfigParserView(const QString& file, const char* fromCharset, const QStringList& extra = {})
{
    // The temporary folder, with the UTF-8 copy, lives until both tools have run.
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("utf8.ini");
    WriteTestFile(utf8, RunTool(QStringLiteral("iconv"), {"-f", fromCharset, "-t", "UTF-8", file}));
    // The first output line is the JSON object of all sections; with the "--utf7" option a second
    // line holds the decoded value.
    return RunTool(QStringLiteral("python3"), QStringList{kStorageFixtures + "ini_dump.py", utf8} + extra).split('\n');
}

bool ToolsPresent()
{
    // Both tools are needed, because the conversion and the parse run in sequence.
    return !QStandardPaths::findExecutable("iconv").isEmpty() && !QStandardPaths::findExecutable("python3").isEmpty();
}

} // namespace

TEST(MemIniFile, ReadsWritesAndKeepsLayout)
{
    // With an empty file name the object works on its text only.
    TMemIniFile ini(QString{});
    // The text mixes a comment, spaces around the name and value, a line without '=', a blank
    // line, and a second section header that differs only in case.
    ini.SetText("; leading comment\n[General]\n Name = Value with spaces \n;kept\nnoequals\n\n[general]\nExtra=1\n[Other]\nA=\n");
    // Section and key names match ignoring case, and the value is trimmed.
    EXPECT_EQ(ini.ReadString("GENERAL", "name", "d"), "Value with spaces");
    EXPECT_EQ(ini.ReadString("General", "Extra", "d"), "1"); // a repeated section continues the first
    EXPECT_EQ(ini.ReadString("Other", "A", "d"), "");
    EXPECT_EQ(ini.ReadString("Other", "B", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "A", "d"), "d");
    TStringList list;
    ini.ReadSections(list);
    // The two headers "General" and "general" count as one section, listed under the first
    // spelling.
    EXPECT_EQ(list.ToStringList(), (QStringList{"General", "Other"}));
    ini.ReadSection("general", list);
    EXPECT_EQ(list.ToStringList(), (QStringList{"Name", "Extra"}));
    ini.ReadSectionValues("Other", list);
    // An empty value keeps its '=' in the name=value form.
    EXPECT_EQ(list.ToStringList(), QStringList{"A="});
    EXPECT_TRUE(ini.ValueExists("other", "a"));
    EXPECT_FALSE(ini.SectionExists("Missing"));

    // A value cannot add lines; names that would change the layout are refused.
    ini.WriteString("Other", "B", "line one\r\nline two\n[Evil]\nX=1");
    // The expected text shows that a CR LF pair and a lone LF each become a single space, so the
    // "[Evil]" text stays inside the value.
    EXPECT_EQ(ini.ReadString("Other", "B", ""), "line one line two [Evil] X=1");
    ini.ReadSections(list);
    EXPECT_EQ(list.Count(), 2);
    // A '=' in a key, a ']' in a section name and a key of only spaces would each change how the
    // line parses back, so each of them throws.
    EXPECT_THROW(ini.WriteString("Other", "K=V", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("Bad]", "K", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("Other", "  ", "x"), EIniFileException);

    ini.DeleteKey("general", "EXTRA");
    ini.EraseSection("other");
    ini.WriteString("New", "Key", "v");
    // The expected text keeps the comments and the line without '='. The name=value line is
    // rewritten without the spaces, the repeated [general] header goes with its only key, [Other]
    // goes with its keys, [New] is appended, and each section is preceded by a blank line.
    EXPECT_EQ(ini.Text(), "; leading comment\n\n[General]\nName=Value with spaces\n;kept\nnoequals\n\n[New]\nKey=v\n");

    TMemIniFile prefixed(QString{});
    prefixed.SetText("[PrintSettings]\n[PrintSettings\\0]\n[PrintSettings\\1]\n[PrintSettingsX]\n");
    // A prefix lists only the sections named prefix + "\" + something, matched ignoring case;
    // "PrintSettings" itself and "PrintSettingsX" are excluded.
    prefixed.ReadSections("printsettings", list);
    EXPECT_EQ(list.ToStringList(), (QStringList{"PrintSettings\\0", "PrintSettings\\1"}));
}

TEST(MemIniFile, TypedValues)
{
    TMemIniFile ini(QString{});
    struct Row { const char* text; int32_t integer; bool boolean; double number; };
    // The columns are the expected ReadInteger, ReadBool and ReadFloat results, with defaults 7,
    // true and 7.0. Hex with "$" or "0x" is accepted for integers but not floats, "$FFFFFFFF"
    // wraps to −1, and a value outside int32 falls back to the default. Both ',' and '.' are
    // accepted as decimal marks.
    const Row rows[] = {
        {"12", 12, true, 12.0},   {"-5", -5, true, -5.0},     {"$1F", 31, true, 7.0},
        {"0x1f", 31, true, 7.0},  {"$FFFFFFFF", -1, true, 7.0}, {"0", 0, false, 0.0},
        {"1,5", 7, true, 1.5},    {"2.25", 7, true, 2.25},   {"abc", 7, true, 7.0},
        {"", 7, true, 7.0},       {"99999999999", 7, true, 99999999999.0}, {"--1", 7, true, 7.0},
    };
    for (const Row& r : rows) {
        ini.WriteString("S", "K", r.text);
        EXPECT_EQ(ini.ReadInteger("S", "K", 7), r.integer) << r.text;
        EXPECT_EQ(ini.ReadBool("S", "K", true), r.boolean) << r.text;
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "K", 7.0), r.number) << r.text;
    }
    ini.WriteBool("S", "B", false);
    ini.WriteInteger("S", "I", -42);
    ini.WriteFloat("S", "F", 0.1);
    // Booleans are written as "0" and "1", and 0.1 in its shortest form.
    EXPECT_EQ(ini.ReadString("S", "B", ""), "0");
    EXPECT_EQ(ini.ReadString("S", "I", ""), "-42");
    EXPECT_EQ(ini.ReadString("S", "F", ""), "0.1");
}

// An ".ini" file in Windows-1252 becomes UTF-16 LE with a mark; what we write, Python reads.
TEST(IniFileEx, IniFilesAreUtf16AndReadableByConfigParser)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Quenvaro.ini");
    QFile::copy(kStorageFixtures + "cp1252.ini", name);
    {
        TIniFileEx ini(name);
        // The conversion to UTF-16 LE with a mark happens on opening, before anything is written.
        EXPECT_TRUE(ReadTestFile(name).startsWith("\xFF\xFE"));
        // The Windows-1252 fixture value is decoded, including the euro sign.
        EXPECT_EQ(ini.ReadString("General", "Name", ""), QStringLiteral("Grüße \u20AC 5"));
        ini.WriteString("General", "Chinese", QStringLiteral("\u4E2D\u6587 \U0001F3B5"));
        ini.WriteString("Remote", "Percent", "100% = done; # not a comment");
    }
    // A new object must read the UTF-16 file back, including a character outside the Basic
    // Multilingual Plane.
    TIniFileEx again(name);
    EXPECT_EQ(again.ReadString("General", "Chinese", ""), QStringLiteral("\u4E2D\u6587 \U0001F3B5"));

    const QString fresh = dir.filePath("new.INI");
    { TIniFileEx created(fresh); }
    // A new file on which nothing is written still gets created, holding only the mark.
    EXPECT_EQ(ReadTestFile(fresh), QByteArray("\xFF\xFE", 2));

    if (!ToolsPresent())
        GTEST_SKIP() << "iconv or python3 is not installed";
    const QList<QByteArray> lines = ConfigParserView(name, "UTF-16");
    const QJsonObject view = QJsonDocument::fromJson(lines.value(0)).object();
    EXPECT_EQ(view["General"].toObject()["Name"].toString(), QStringLiteral("Grüße \u20AC 5"));
    EXPECT_EQ(view["General"].toObject()["Chinese"].toString(), QStringLiteral("\u4E2D\u6587 \U0001F3B5"));
    // Keys written only in the fixture, such as Language and the Empty section, survive the
    // rewrite.
    EXPECT_EQ(view["General"].toObject()["Language"].toString(), "Deutsch");
    EXPECT_EQ(view["Remote"].toObject()["Percent"].toString(), "100% = done; # not a comment");
    EXPECT_TRUE(view.contains("Empty"));
}

// Internet shortcuts stay in Windows-1252; other characters survive in the UTF-7 twin.
TEST(IniFileEx, UrlFilesKeepTwinSections)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Link.URL");
    const QString value = QStringLiteral("https://example.org/Grüße/\u4E2D\u6587");
    {
        TIniFileEx url(name);
        // The check of the upper-case ".URL" extension ignores case.
        EXPECT_TRUE(url.UrlFile());
        url.WriteString("InternetShortcut", "URL", value);
        TStringList sections;
        url.ReadSections(sections);
        // The twin sections are hidden from both forms of ReadSections.
        EXPECT_EQ(sections.ToStringList(), QStringList{"InternetShortcut"});
        url.ReadSections("InternetShortcut", sections);
        EXPECT_EQ(sections.Count(), 0);
    }
    const QByteArray bytes = ReadTestFile(name);
    EXPECT_FALSE(bytes.startsWith("\xFF\xFE"));
    EXPECT_TRUE(bytes.contains("[InternetShortcut.A]\r\n")) << bytes.toStdString();
    // Characters outside Windows-1252 become '?' in the plain value, as the two Chinese characters
    // do, and lines end in CR LF.
    EXPECT_TRUE(bytes.contains("URL=https://example.org/Gr\xFC\xDF" "e/??\r\n")) << bytes.toStdString();
    {
        TIniFileEx url(name);
        // The full value comes back from the UTF-7 twin while the plain value still matches it.
        EXPECT_EQ(url.ReadString("InternetShortcut", "URL", ""), value);
        if (ToolsPresent()) {
            // The "--utf7" option makes the script decode the URL key of "InternetShortcut.W" on
            // the second output line.
            const QList<QByteArray> lines = ConfigParserView(name, "WINDOWS-1252", {"--utf7", "InternetShortcut.W", "URL"});
            const QJsonObject view = QJsonDocument::fromJson(lines.value(0)).object();
            EXPECT_EQ(view.keys(), (QStringList{"InternetShortcut", "InternetShortcut.A", "InternetShortcut.W"}));
            EXPECT_EQ(QJsonDocument::fromJson("[" + lines.value(1) + "]").array().at(0).toString(), value);
        }
        // The plain value changed by another program: the twin no longer counts.
        url.TIniFile::WriteString("InternetShortcut", "URL", "https://other.example/");
        // The base-class write changes only the plain value, so the twin no longer matches and the
        // plain value is answered.
        EXPECT_EQ(url.ReadString("InternetShortcut", "URL", ""), "https://other.example/");
        // A value that Windows-1252 holds fully needs no twin, so the stale twin keys are removed.
        url.WriteString("InternetShortcut", "URL", "https://plain.example/");
        TStringList keys;
        url.ReadSection("InternetShortcut.A", keys);
        EXPECT_EQ(keys.Count(), 0);
        url.ReadSection("InternetShortcut.W", keys);
        EXPECT_EQ(keys.Count(), 0);
        url.WriteString("InternetShortcut", "IconFile", value);
        // Deleting a key also deletes its twins.
        url.DeleteKey("InternetShortcut", "IconFile");
        url.ReadSection("InternetShortcut.W", keys);
        EXPECT_EQ(keys.Count(), 0);
    }
}

// Each write of a file-based INI file is saved at once; a failed save is reported and leaves
// the file as it was.
TEST(IniFile, WriteThroughFailureIsReported)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("settings.ini");
    TIniFile ini(name);
    ini.WriteString("S", "K", "old");
    const QByteArray before = ReadTestFile(name);
    // Sections and keys are written with CR LF line ends.
    EXPECT_EQ(before, "[S]\r\nK=old\r\n");
    // The hook fails the save at its rename step, after the new content was prepared.
    TSafeSave::SetFaultHook([](TSafeSaveStep s) { return s == TSafeSaveStep::ssRename; });
    EXPECT_THROW(ini.WriteString("S", "K", "new"), EIniFileException);
    // The hook is cleared so that later writes in the process save normally.
    TSafeSave::SetFaultHook({});
    EXPECT_EQ(ReadTestFile(name), before);
}
