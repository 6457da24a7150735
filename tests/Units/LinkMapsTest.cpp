/*
 * Checks the linker map reader and the crash-log merger on fixtures under QV_TEST_DATA/linkmap.
 * TQVMapFile loads segments, public symbols and line numbers, and is then checked on name, line
 * and address lookups and on malformed maps. TQVOSXCrashLog takes a loaded map and appends names
 * to the frames of a crash report, a deadlock sample, start-up debug lines and log lines, leaving
 * the other lines alone. TQVMapFileMacOS64 is checked only for the sections it recognises. Each
 * test loads its own map.
 */
#include "Units/LinkMaps.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QV_TEST_DATA is a string literal joined at compile time with the folder name.
const QString Dir = QStringLiteral(QV_TEST_DATA "/linkmap/");

TEST(LinkMapsTest, LoadsSegmentsSymbolsAndLines)
{
    TQVMapFile map;
    map.LoadFromFile(Dir + "sample.map");
    ASSERT_EQ(map.SegmentTypes().size(), 3u); // the default segment and .text, .data
    const TQVMapSegmentType& text = *map.SegmentTypes()[1];
    EXPECT_EQ(text.Name(), ".text");
    EXPECT_EQ(text.NameOfClass(), "CODE");
    // The segment's start and length are read as hex.
    EXPECT_EQ(text.Offset(), 0x401000u);
    EXPECT_EQ(text.Length(), 0x2000u);
    EXPECT_EQ(map.SegmentTypes()[2]->NameOfClass(), "DATA");
    // Both public lists add their symbols; sorted by offset after loading.
    ASSERT_EQ(text.Addresses().size(), 8u);
    // Each offset is no less than the one before it.
    for (size_t i = 1; i < text.Addresses().size(); ++i)
        EXPECT_LE(text.Addresses()[i - 1]->Offset(), text.Addresses()[i]->Offset());
    ASSERT_EQ(text.LineNumbers().size(), 7u);
    // Line entries are ordered by address, not by unit, so System.pas entries come before
    // QVMain.pas entries.
    EXPECT_EQ(text.LineNumbers()[0]->UnitName(), "System.pas"); // sorted across units
    EXPECT_EQ(text.LineNumbers()[2]->UnitName(), "QVMain.pas");
    EXPECT_EQ(text.LineNumbers()[2]->LineNr(), 40);
}

TEST(LinkMapsTest, ResolvesAddressesToNamesAndLines)
{
    TQVMapFile map;
    map.LoadFromFile(Dir + "sample.map");
    struct {
        uint64_t Address;
        const char* Name;
        const char* WithLine;
    } rows[] = {
        {0x401000, "System.@HandleFinally", "System.@HandleFinally"}, // before the first line entry
        {0x401105, "System.Move", "System.Move [1200] + $5"},
        {0x401110, "System.Move", "System.Move [1201]"},
        {0x401812, "QVMain.TMainForm.FormCreate", "QVMain.TMainForm.FormCreate [41]"},
        {0x401C50, "QVMain.TMainForm.ButtonClick", "QVMain.TMainForm.ButtonClick [57] + $10"},
        {0x402FFF, "QVMain.TMainForm.ButtonClick", "QVMain.TMainForm.ButtonClick [58] + $13AD"}, // past the last
        {0x403010, "QVMain.MainForm", "QVMain.MainForm"},
        {0x403005, "", ""}, // before the first symbol of .data
        {0x500000, "", ""}, // in no segment
        {0x7FF81B4A7FFE, "", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(map.GetFunctionName(r.Address), r.Name) << std::hex << r.Address;
        EXPECT_EQ(map.GetFunctionNameWithLineNr(r.Address), r.WithLine) << std::hex << r.Address;
    }
    // Name lookup ignores case, and an unknown name answers 0.
    EXPECT_EQ(map.GetAddress("system.move"), 0x401100u);
    EXPECT_EQ(map.GetAddress("QVMain.MainForm"), 0x403010u);
    EXPECT_EQ(map.GetAddress("Nowhere"), 0u);
    // .text starts at 0x401000 and is 0x2000 long, and the address 0x403000 at its end still
    // counts as inside.
    EXPECT_TRUE(map.SegmentTypes()[1]->Contains(0x403000)); // the end is inclusive
    EXPECT_EQ(map.SegmentTypes()[1]->Find(0x400FFF), -1);
}

TEST(LinkMapsTest, MalformedMapsRaiseAndKeepTheLoadedMap)
{
    TQVMapFile map;
    map.LoadFromFile(Dir + "sample.map");
    struct {
        const char* Text;
        const char* Kind;
    } rows[] = {
        {" Start\n 0002:00401000 00001000H .text CODE\n", "assertion"},
        {" Start\n 0001:00401000 00001000H .text CODE\n  Address\n 0009:00000010 Foo\n", "list"},
        {" Start\n 0001:0040G000 00001000H .text CODE\n", "convert"},
        {" Start\n 0001:00401000 0000100XH .text CODE\n", "convert"},
        {" Start\n 0001:00401000 00001000H .text CODE\nLine numbers for A(A.pas)\n 12x 0001:00000010\n", "convert"},
        {" Start\n 0001:00401000 00001000H .text CODE\nLine numbers for A(A.pas)\n 12 0001-00000010\n", "convert"},
    };
    // Each row is loaded into the map already loaded; the error class must match the row's Kind.
    // The rows cover segment 2 given without segment 1, a symbol in an unknown segment 9, and bad
    // hex or a bad separator.
    for (const auto& r : rows) {
        const QString kind = r.Kind;
        try {
            map.LoadFromString(QString::fromLatin1(r.Text));
            ADD_FAILURE() << "no error: " << r.Text;
        } catch (const EAssertionFailed&) {
            EXPECT_EQ(kind, "assertion") << r.Text;
        } catch (const EListError&) {
            EXPECT_EQ(kind, "list") << r.Text;
        } catch (const EConvertError&) {
            EXPECT_EQ(kind, "convert") << r.Text;
        }
    }
    // After every failed load the earlier map still answers.
    EXPECT_EQ(map.GetFunctionName(0x401105), "System.Move");
    EXPECT_THROW(map.LoadFromFile(Dir + "missing.map"), EFOpenError);
}

TEST(LinkMapsTest, MergesCrashReport)
{
    TQVMapFile map;
    map.LoadFromFile(Dir + "sample.map");
    TQVOSXCrashLog log;
    log.LoadFromFile(Dir + "crash.txt");
    // A copy is kept, because the merge changes the report in place.
    const QStringList before = log.CrashReport();
    log.MergeWithMapFile(map);
    const QStringList& after = log.CrashReport();
    ASSERT_EQ(after.size(), before.size());
    // The expected frame line: the index padded to 3, the image name padded to 30, then the
    // address and the name with its line.
    auto frame = [](const char* n, const char* address, const char* name) {
        return QString(n).leftJustified(3) + ' ' + QString("Quenvaro").leftJustified(30) + ' ' + address + ' ' + name;
    };
    EXPECT_EQ(after[4], before[4]); // a system library: no name found
    EXPECT_EQ(after[5], frame("1", "0x0000000000401c50", "QVMain.TMainForm.ButtonClick [57] + $10"));
    EXPECT_EQ(after[6], frame("2", "0x0000000000401812", "QVMain.TMainForm.FormCreate [41]"));
    EXPECT_EQ(after[7], frame("3", "0x0000000000401105", "System.Move [1200] + $5"));
    EXPECT_EQ(after[10], frame("0", "0x0000000000403010", "QVMain.MainForm"));
    EXPECT_EQ(after[13], before[13]); // not inside a thread listing

    QTemporaryDir temp;
    const QString saved = temp.filePath("merged.txt");
    // Saving and reloading must give the merged report line for line.
    log.SaveToFile(saved);
    TQVOSXCrashLog reread;
    reread.LoadFromFile(saved);
    EXPECT_EQ(reread.CrashReport(), after);
    // A full disk is a failed save, also when the text fits the file's buffer.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        EXPECT_THROW(log.SaveToFile(QStringLiteral("/dev/full")), EWriteError);
    }
}

TEST(LinkMapsTest, MergesDeadlockStartUpAndLogs)
{
    TQVMapFile map;
    map.LoadFromFile(Dir + "sample.map");

    TQVOSXCrashLog deadlock;
    deadlock.LoadFromString("Thread 0x1a2b  1000 samples\n"
                            "  1000 ??? (in Quenvaro) [0x401812]\n"
                            "  1000 ??? (in libsystem) [0x7ff81b4a7ffe]\n"
                            "\n"
                            "  1000 ??? (in Quenvaro) [0x401812]\n");
    deadlock.MergeDeadlockWithMapFile(map);
    // In a deadlock sample the name is appended without a line number.
    EXPECT_EQ(deadlock.CrashReport()[1], "  1000 ??? (in Quenvaro) [0x401812] QVMain.TMainForm.FormCreate");
    EXPECT_EQ(deadlock.CrashReport()[2], "  1000 ??? (in libsystem) [0x7ff81b4a7ffe]"); // above 2^32
    EXPECT_EQ(deadlock.CrashReport()[4], "  1000 ??? (in Quenvaro) [0x401812]");        // outside a listing

    TQVOSXCrashLog startUp;
    startUp.LoadFromString("Process started\n"
                           "  Breakpoint Expression EAX,h: $00401105  \n"
                           "Other line\n"
                           "Breakpoint Expression EAX,h: $00403010\n");
    // Only the Breakpoint lines remain, numbered from 1, with trailing spaces trimmed and the name
    // appended.
    startUp.MergeWithStartUpDebug(map);
    EXPECT_EQ(startUp.CrashReport(), QStringList({"1 Breakpoint Expression EAX,h: $00401105 System.Move",
                                                  "2 Breakpoint Expression EAX,h: $00403010 QVMain.MainForm"}));

    TQVOSXCrashLog logFile;
    // The line is padded with '.' to 51 characters, so the hex address starts at that column.
    const QString intercept = QString("12:00:01 TMethodImplementationIntercept").leftJustified(51, '.') + "00401C40 x";
    logFile.LoadFromString("plain line\n" + intercept + '\n');
    logFile.MergeWithLogFile(map);
    EXPECT_EQ(logFile.CrashReport(), QStringList({"plain line", intercept + " QVMain.TMainForm.ButtonClick"}));

    // A malformed address raises a conversion error and leaves the report as it was.
    TQVOSXCrashLog bad;
    bad.LoadFromString("Thread 0\n  1 ??? [0xZZ]\n");
    EXPECT_THROW(bad.MergeDeadlockWithMapFile(map), EConvertError);
    // The report still holds both of its lines after the error.
    EXPECT_EQ(bad.CrashReport().size(), 2);
    TQVOSXCrashLog shortLine;
    shortLine.LoadFromString("TMethodImplementationIntercept too short\n");
    // The line is too short to hold an address at that column.
    EXPECT_THROW(shortLine.MergeWithLogFile(map), EConvertError);
}

TEST(LinkMapsTest, AppleLinkerMapIsRecognisedButAnswersNothing)
{
    TQVMapFileMacOS64 map;
    map.LoadFromFile(Dir + "macos.map");
    // The sections are listed in the order they were met in the file.
    EXPECT_EQ(map.SectionsSeen(),
              (std::vector<TQVMapFileMacOS64::TSection>{TQVMapFileMacOS64::msObjectFiles, TQVMapFileMacOS64::msSections,
                                                        TQVMapFileMacOS64::msSymbols,
                                                        TQVMapFileMacOS64::msDeadStrippedSymbols}));
}

} // namespace
