// The schedule as a collection stream: the bytes of the binary form, the lines of the text form,
// reading either form, the collection name, and loads that fail without harm.
#include "ScheduleTestSupport.h"

#include "Units/ComponentStreaming.h"
#include "Units/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// RegisterScheduleTestClasses guards its registration with a function-local static, so calling it
// from every SetUp registers the classes only once per process.
class ScheduleStreamingTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterScheduleTestClasses(); }
};

// Builds a short string as the binary form stores it: one length byte, then the bytes, so
// Short("items") is the byte 5 followed by "items". The length is cast to char, so a text of 256
// bytes or more would wrap; every caller here passes short names.
QByteArray Short(const char* text) { return char(std::strlen(text)) + QByteArray(text); }

QByteArray Header()
{
    // The binary form opens with the "TPF0" signature, then three short strings: the class name,
    // the collection name and the property name "items".
    return QByteArray("TPF0") + Short("TAblaufPlanItems") + Short("AblaufPlanItems") + Short("items");
}

TEST_F(ScheduleStreamingTest, EmptyScheduleInBothForms)
{
    TAblaufPlanItems items;
    // The empty schedule is the header plus four fixed bytes; the text form checked below carries
    // the same names, with "<>" for a list without entries.
    const QByteArray expected = Header() + QByteArray("\x0E\x00\x00\x00", 4);
    EXPECT_EQ(SaveSchedule(items, true).toHex(' '), expected.toHex(' '));
    // The foundation's writer of stores gives the same bytes.
    TMemoryStream stores;
    // SavePersistentToStream must give identical bytes, so a change to the schedule's own binary
    // writer has to keep matching it.
    SavePersistentToStream(&items, stores);
    EXPECT_EQ(stores.Bytes().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(SaveSchedule(items, false), QByteArray("object AblaufPlanItems: TAblaufPlanItems\n  items = <>\nend\n"));
}

// One entry with a caption: the caption's record in the binary form and its line in the text.
struct TCaptionCase {
    // The label SCOPED_TRACE prints when a case fails.
    const char* Name;
    QString Caption;
    QByteArray Record; // the value after the name "Caption"
    QString Line;      // the text after "Caption = "
};

TEST_F(ScheduleStreamingTest, CaptionsAsBytesAndText)
{
    const QString threeByte = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"); // three CJK characters
    // The apostrophe case stays a short string with one length byte of 6, and in the text an
    // apostrophe inside quotes is written as #39 between quoted pieces. Characters outside ASCII
    // appear in the text as # and their decimal code. The German caption takes a four-byte length
    // of 7 followed by its 7 UTF-8 bytes, two for each accented letter.
    const TCaptionCase cases[] = {
        {"apostrophe", QStringLiteral("O'Neil"), QByteArray("\x06\x06O'Neil"), QStringLiteral("'O'#39'Neil'")},
        {"German letters", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"), QByteArray("\x14\x07\x00\x00\x00Gr\xC3\xBC\xC3\x9F" "e", 12),
         QStringLiteral("'Gr'#252#223'e'")},
        {"three-byte characters", threeByte, QByteArray("\x12\x03\x00\x00\x00\xE5\x65\x2C\x67\x9E\x8A", 11),
         QStringLiteral("#26085#26412#35486")},
    };
    for (const TCaptionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAblaufPlanItems items;
        items.Add()->SetCaption(c.Caption);
        const QByteArray binary = SaveSchedule(items, true);
        // The record must follow the property name directly; on failure the whole stream is
        // printed as hex.
        EXPECT_TRUE(binary.contains(Short("Caption") + c.Record)) << binary.toHex(' ').constData();
        // EntryLines keeps only the indented lines of the text form, so the Caption line must be
        // the first property written for the entry.
        EXPECT_EQ(EntryLines(items).value(0), QStringLiteral("Caption = ") + c.Line);

        // Each form is read into a fresh schedule, so the caption has to survive both round trips
        // unchanged.
        TAblaufPlanItems fromBinary, fromText;
        LoadSchedule(fromBinary, binary);
        LoadSchedule(fromText, SaveSchedule(items, false));
        EXPECT_EQ(fromBinary.Items(0)->Caption(), c.Caption);
        EXPECT_EQ(fromText.Items(0)->Caption(), c.Caption);
    }
}

TEST_F(ScheduleStreamingTest, LongStringIsALongStringAndWrapsAt64Characters)
{
    QString caption;
    for (int i = 0; i < 300; ++i)
        caption += QChar(u'a' + i % 26);
    TAblaufPlanItems items;
    items.Add()->SetCaption(caption);
    // The bytes 2C 01 00 00 after the first byte are 300 in little-endian order, the caption's
    // length, so a text over 255 bytes gets a four-byte length instead of the one-byte length
    // Short writes.
    EXPECT_TRUE(SaveSchedule(items, true).contains(Short("Caption") + QByteArray("\x0C\x2C\x01\x00\x00", 5) + caption.toLatin1()));

    const QStringList lines = ScheduleLines(items);
    // In the text form the Caption line ends after "= " and the value follows on its own lines,
    // indented two more spaces.
    const qsizetype at = lines.indexOf(QStringLiteral("      Caption = "));
    ASSERT_GE(at, 0) << lines.join(u'\n').toStdString();
    // 300 characters cut into pieces of 64 give four full pieces, 256 characters, and a last piece
    // of 44; every piece but the last ends with "' +" to join it to the next.
    for (int part = 0; part < 5; ++part) {
        const QString piece = caption.mid(part * 64, 64);
        const QString expected = QStringLiteral("        '") + piece + (part < 4 ? QStringLiteral("' +") : QStringLiteral("'"));
        EXPECT_EQ(lines.value(at + 1 + part), expected) << part;
    }
    TAblaufPlanItems back;
    // Reading the wrapped lines must join the five pieces back into the same 300 characters.
    LoadSchedule(back, SaveSchedule(items, false));
    EXPECT_EQ(back.Items(0)->Caption(), caption);
}

TEST_F(ScheduleStreamingTest, ColoursByNameOrNumber)
{
    TAblaufPlanItems items;
    // A colour equal to ScheduleColorNone is written by its name clNone in both forms; any other
    // value is written as a number.
    items.Add()->SetColor(ScheduleColorNone);
    items.Add()->SetColor(0x00333333);
    const QByteArray binary = SaveSchedule(items, true);
    EXPECT_TRUE(binary.contains(Short("Color") + "\x07" + Short("clNone")));
    // In the binary form the number is four little-endian bytes, 33 33 33 00; in the text form
    // 0x00333333 is the decimal 3355443.
    EXPECT_TRUE(binary.contains(Short("Color") + QByteArray("\x04\x33\x33\x33\x00", 5)));
    const QStringList lines = ScheduleLines(items);
    EXPECT_TRUE(lines.contains(QStringLiteral("      Color = clNone")));
    EXPECT_TRUE(lines.contains(QStringLiteral("      Color = 3355443")));
    TAblaufPlanItems back;
    LoadSchedule(back, SaveSchedule(items, false));
    // Reading the name clNone must give back ScheduleColorNone, which relies on the idents
    // registered in SetUp.
    EXPECT_EQ(back.Items(0)->Color(), ScheduleColorNone);
    EXPECT_EQ(back.Items(1)->Color(), 0x00333333);
}

TEST_F(ScheduleStreamingTest, FormIsDecidedBySignatureAndFollowsTheLastLoad)
{
    TAblaufPlanItems source;
    source.Add()->SetCaption(QStringLiteral("Welcome"));
    const QByteArray binary = SaveSchedule(source, true);
    const QByteArray text = SaveSchedule(source, false);

    TAblaufPlanItems items;
    // A new schedule starts in the text form.
    EXPECT_FALSE(items.Binary());
    LoadSchedule(items, binary);
    // Loading sets the Binary flag from the stream's signature, and a later SaveToStream without
    // SetBinary writes that same form, byte for byte.
    EXPECT_TRUE(items.Binary());
    TMemoryStream again;
    items.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), binary);

    // Text led by a UTF-8 byte-order mark is text.
    LoadSchedule(items, QByteArray("\xEF\xBB\xBF") + text);
    // After a text load the flag is false again, so the form always follows the last successful
    // load.
    EXPECT_FALSE(items.Binary());
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("Welcome"));
}

TEST_F(ScheduleStreamingTest, LoadingStartsAtTheStreamPosition)
{
    TAblaufPlanItems source;
    source.Add()->SetCaption(QStringLiteral("After"));
    for (bool binary : {true, false}) {
        // "other data" is 10 bytes, so position 10 is the first byte of the saved schedule, and
        // "tail" adds 4 bytes after it.
        TBytesStream s(QByteArray("other data") + SaveSchedule(source, binary) + QByteArray("tail"));
        s.SetPosition(10);
        TAblaufPlanItems items;
        items.LoadFromStream(s);
        ASSERT_EQ(items.Count(), 1);
        EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("After"));
        // Exactly the 4 bytes of "tail" must remain, so both readers must stop at the end of their
        // own data rather than at the end of the stream.
        EXPECT_EQ(s.Remaining(), 4) << binary;
    }
}

TEST_F(ScheduleStreamingTest, HeaderNameOfAnotherClassStillFillsAndOnlyIdentifiersAreKept)
{
    // The header names another class, yet the load fills this schedule and keeps "Renamed" as its
    // collection name; the text form then pairs that name with the schedule's own class name.
    QByteArray stream = QByteArray("TPF0") + Short("TSomethingElse") + Short("Renamed") + Short("items") +
                        "\x0E\x01" + Short("Caption") + "\x06\x03" "abc" + QByteArray("\x00\x00\x00\x00", 4);
    TAblaufPlanItems items;
    LoadSchedule(items, stream);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.CollectionName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(SaveSchedule(items, false).startsWith("object Renamed: TAblaufPlanItems\n"));

    // A header name with a blank would make the text form unreadable: the derived name is used.
    stream.replace(Short("Renamed"), Short("x y"));
    TAblaufPlanItems other;
    LoadSchedule(other, stream);
    // "x y" fails the identifier check, so the name falls back to AblaufPlanItems, the class name
    // without its leading T, and the text saved with it reads back with its one entry.
    EXPECT_EQ(other.CollectionName(), QStringLiteral("AblaufPlanItems"));
    TAblaufPlanItems back;
    LoadSchedule(back, SaveSchedule(other, false));
    EXPECT_EQ(back.Count(), 1);
}

TEST_F(ScheduleStreamingTest, InvalidCollectionNamesAreRefused)
{
    TAblaufPlanItems items;
    items.SetCollectionName(QStringLiteral("Kept_1"));
    // Each name breaks the identifier rule in one way: a dot, empty, a leading digit, a blank.
    // Each must raise an Exception that quotes it, and the earlier name Kept_1 must stay.
    for (const char* name : {"a.b", "", "1x", "x y"}) {
        try {
            items.SetCollectionName(QString::fromLatin1(name));
            ADD_FAILURE() << name << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u'\'' + QString::fromLatin1(name) + QStringLiteral("' is not a valid CollectionName!"));
        }
        EXPECT_EQ(items.CollectionName(), QStringLiteral("Kept_1"));
    }
    // A leading underscore and digits after the first character are accepted.
    items.SetCollectionName(QStringLiteral("_x9"));
    EXPECT_EQ(items.CollectionName(), QStringLiteral("_x9"));
}

TEST_F(ScheduleStreamingTest, AssignPassesTheDerivedName)
{
    TJsCollection plain(ClassOf<TAblaufPlanItem>());
    static_cast<TAblaufPlanItem*>(plain.Add())->SetCaption(QStringLiteral("One"));
    TAblaufPlanItems items;
    items.SetCollectionName(QStringLiteral("Mine"));
    // Assign copies the entries and replaces the name Mine with the source's derived name,
    // JsCollection.
    items.Assign(&plain);
    EXPECT_EQ(items.CollectionName(), QStringLiteral("JsCollection"));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("One"));
}

TEST_F(ScheduleStreamingTest, BareLayoutOfTheBaseCollection)
{
    TJsCollection plain(ClassOf<TAblaufPlanItem>());
    TMemoryStream s;
    // The base collection writes no TPF0 header: it starts with a CollectionName property holding
    // its name, then the items.
    plain.SaveToStream(s);
    EXPECT_EQ(s.Bytes().toHex(' '),
              (Short("CollectionName") + "\x06" + Short("JsCollection") + Short("items") + QByteArray("\x0E\x00\x00", 3)).toHex(' '));
    // The name read back goes through the identifier check; the final 0 is left unread.
    TBytesStream in(Short("CollectionName") + "\x06" + Short("Named") + Short("items") + QByteArray("\x0E\x01\x00\x00\x00", 5));
    plain.LoadFromStream(in);
    EXPECT_EQ(plain.CollectionName(), QStringLiteral("Named"));
    EXPECT_EQ(plain.Count(), 1);
    // Exactly one byte is left unread.
    EXPECT_EQ(in.Remaining(), 1);
}

// A load that fails half-way: the schedule keeps its entries, the error reaches the caller, and
// every entry the load made is freed exactly once.
TEST_F(ScheduleStreamingTest, FailedLoadKeepsTheScheduleAndFreesWhatItMade)
{
    TAblaufPlanItems source;
    for (int i = 0; i < 5; ++i)
        source.Add()->SetCaption(QStringLiteral("Entry %1").arg(i));
    const QByteArray binary = SaveSchedule(source, true);
    const QByteArray text = SaveSchedule(source, false);

    // The text form is converted whole before any entry is made; the binary one makes entries
    // until the damage.
    for (const QByteArray& damaged : {binary.left(binary.size() * 2 / 3), text.left(text.size() * 2 / 3)}) {
        // The binary form is told apart by its TPF0 signature; each damaged stream keeps only two
        // thirds of its bytes.
        const bool isBinary = damaged.startsWith("TPF0");
        // The counters are static, so they are reset for each form.
        TCountedItem::Made = TCountedItem::Freed = 0;
        {
            // TCountedItem as entry class makes every entry count, the old one and any the load
            // makes.
            TAblaufPlanItems items(nullptr, ClassOf<TCountedItem>());
            items.Add()->SetCaption(QStringLiteral("Old"));
            // Binary is set to true even before the text load, so the check below shows that a
            // failed load leaves the form unchanged.
            items.SetBinary(true);
            EXPECT_THROW(LoadSchedule(items, damaged), EReadError);
            ASSERT_EQ(items.Count(), 1);
            EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("Old"));
            EXPECT_TRUE(items.Binary());
            // Made includes the Old entry, so Made > 2 means the load made at least two entries
            // before failing, which only the binary reader does.
            EXPECT_EQ(TCountedItem::Made > 2, isBinary);
            // Inside the scope everything but Old is already freed; once the schedule is
            // destroyed, Old is freed too, giving equal counts.
            EXPECT_EQ(TCountedItem::Freed, TCountedItem::Made - 1);
        }
        EXPECT_EQ(TCountedItem::Freed, TCountedItem::Made);
    }
}

TEST_F(ScheduleStreamingTest, TolerantReadingKeepsTheWholeEntriesBeforeTheDamage)
{
    TAblaufPlanItems source;
    for (int i = 0; i < 5; ++i)
        source.Add()->SetCaption(QStringLiteral("Entry %1").arg(i));
    const QByteArray binary = SaveSchedule(source, true);
    const QByteArray text = SaveSchedule(source, false);
    // Cut inside the fourth entry.
    const qsizetype binaryCut = binary.indexOf("Entry 3") + 3;
    const qsizetype textCut = text.indexOf("Entry 3") + 3;
    for (const QByteArray& damaged : {binary.left(binaryCut), text.left(textCut)}) {
        TAblaufPlanItems items;
        items.Add()->SetCaption(QStringLiteral("Old"));
        TBytesStream s(damaged);
        // LoadFromStreamTolerant reports the damage in its result instead of raising, and the Old
        // entry is replaced by what it read.
        const TCollectionDamage damage = items.LoadFromStreamTolerant(s);
        EXPECT_TRUE(damage.Damaged);
        EXPECT_EQ(damage.EntriesRead, 3);
        EXPECT_FALSE(damage.Message.isEmpty());
        ASSERT_EQ(items.Count(), 3);
        EXPECT_EQ(items.Items(2)->Caption(), QStringLiteral("Entry 2"));
    }
    TAblaufPlanItems whole;
    TBytesStream s(text);
    // The complete text loads all five entries and reports no damage.
    EXPECT_FALSE(whole.LoadFromStreamTolerant(s).Damaged);
    EXPECT_EQ(whole.Count(), 5);
}

TEST_F(ScheduleStreamingTest, ShortStreamIsAReadError)
{
    TAblaufPlanItems items;
    // Two bytes cannot hold the signature, the next stream ends right after the class name, and
    // the text never closes its list or object; each must raise EReadError.
    EXPECT_THROW(LoadSchedule(items, QByteArray("TP")), EReadError);
    EXPECT_THROW(LoadSchedule(items, QByteArray("TPF0") + Short("TAblaufPlanItems")), EReadError);
    EXPECT_THROW(LoadSchedule(items, QByteArray("object X: TY\n  items = <\n")), EReadError);
}

class ScheduleFileTest : public ScheduleStreamingTest {
protected:
    // Files go into a fresh temporary folder that the fixture removes.
    QString Path(const char* name) const { return Dir.filePath(QLatin1String(name)); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file gives an empty array, which then fails the comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir Dir;
};

TEST_F(ScheduleFileTest, FilesRoundTripAndFailuresLeaveEverythingAsItWas)
{
    TAblaufPlanItems items;
    items.Add()->SetCaption(QStringLiteral("First"));
    const QString file = Path("Schedule.col");
    // SaveToFile writes the text form, since Binary was never set.
    items.SaveToFile(file);
    const QByteArray old = Read(file);
    EXPECT_TRUE(old.startsWith("object AblaufPlanItems"));

    // A failing save raises and keeps the old file whole.
    items.Add()->SetCaption(QStringLiteral("Second"));
    // The hook makes the rename step fail; it is cleared right after so later saves run normally.
    TSafeSave::SetFaultHook([](TSafeSaveStep s) { return s == TSafeSaveStep::ssRename; });
    EXPECT_THROW(items.SaveToFile(file), Exception);
    TSafeSave::SetFaultHook({});
    EXPECT_EQ(Read(file), old);
    // The failed save must also remove the work file it wrote next to the target.
    EXPECT_FALSE(QFile::exists(Path("Schedule.$$$")));

    // A missing or damaged file leaves the schedule as it is.
    EXPECT_THROW(items.LoadFromFile(Path("missing.col")), EFOpenError);
    QFile damaged(Path("damaged.col"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(old.left(old.size() / 2));
    damaged.close();
    EXPECT_THROW(items.LoadFromFile(damaged.fileName()), EReadError);
    // Neither failed load touched the two entries.
    EXPECT_EQ(items.Count(), 2);

    // Loading a file replaces the entries, also by none.
    items.LoadFromFile(file);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("First"));
    TAblaufPlanItems empty;
    empty.SaveToFile(Path("empty.col"));
    // A saved empty schedule loads as zero entries, replacing the one present.
    items.LoadFromFile(Path("empty.col"));
    EXPECT_EQ(items.Count(), 0);
}

// A save ended by a crash at each of its steps leaves either the old or the new schedule, whole.
TEST_F(ScheduleFileTest, CrashAtEveryStepLeavesOldOrNewFile)
{
    const QString file = Path("Autosave.col");
    TAblaufPlanItems oldItems, newItems;
    oldItems.Add()->SetCaption(QStringLiteral("Old"));
    for (int i = 0; i < 200; ++i)
        newItems.Add()->SetCaption(QStringLiteral("New %1").arg(i));
    for (TSafeSaveStep step : {TSafeSaveStep::ssCreate, TSafeSaveStep::ssWrite, TSafeSaveStep::ssFlush,
                               TSafeSaveStep::ssRename, TSafeSaveStep::ssSyncFolder}) {
        // Each round starts from the old file, saved normally.
        oldItems.SaveToFile(file);
        // The child runs the new save with a hook that ends the process with _exit(0) at the
        // chosen step, skipping destructors and exit handlers as a crash would; if the step is
        // never reached the save completes and the child exits with 1.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TSafeSave::SetFaultHook([step](TSafeSaveStep s) {
                if (s == step)
                    ::_exit(0);
                return false;
            });
            try {
                newItems.SaveToFile(file);
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit code 0 proves the chosen step was reached.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << int(step);
        TAblaufPlanItems back;
        back.LoadFromFile(file);
        // 200 entries make the new file easy to tell from the one-entry old file.
        const bool isOld = back.Count() == 1 && back.Items(0)->Caption() == u"Old";
        const bool isNew = back.Count() == 200 && back.Items(199)->Caption() == u"New 199";
        EXPECT_TRUE(isOld || isNew) << int(step) << ": " << back.Count() << " entries";
        // Relies on the step enumerators being declared in save order: a crash up to the flush
        // must leave the old file, a crash at the rename may leave either, and one while syncing
        // the folder must find the new file.
        if (step <= TSafeSaveStep::ssFlush) {
            EXPECT_TRUE(isOld) << int(step);
        }
        if (step == TSafeSaveStep::ssSyncFolder) {
            EXPECT_TRUE(isNew);
        }
    }
}

} // namespace
