// Schedule entries and the list: what an entry writes, how names, languages and data read back,
// copying, look-ups, loops, sorting, and what the list control is told.
#include "ScheduleTestSupport.h"

#include "Units/PersistMemoryStream.h"

#include <QLocale>

namespace {

class ScheduleItemsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterScheduleTestClasses(); }
};

// Builds the text form of a schedule with exactly one entry around the given lines; the callers
// pass lines already indented by six spaces and ending in a newline, as the item body expects.
QByteArray ScheduleText(const QString& entryLines)
{
    return ("object AblaufPlanItems: TAblaufPlanItems\n  items = <\n    item\n" + entryLines + "    end>\nend\n").toUtf8();
}

// Each case changes a fresh entry, compares the lines it writes, then saves as text, loads that
// into a new list and compares again. So a value must both be written and survive the reader.
TEST_F(ScheduleItemsTest, WhatAnEntryWrites)
{
    struct TCase {
        const char* Name;
        std::function<void(TAblaufPlanItem&)> Change;
        QStringList Lines;
    };
    const TCase cases[] = {
        {"new entry", [](TAblaufPlanItem&) {}, {"Color = clBlack", "Props = []"}},
        {"defaults set again", [](TAblaufPlanItem& e) {
             e.SetBGColor(ScheduleColorDefault);
             e.PrimaryLang = 1;
             e.SetUsed(true);
         }, {"Color = clBlack", "Props = []"}},
        {"every value", [](TAblaufPlanItem& e) {
             e.SetCaption(QStringLiteral("Song %s"));
             e.SetCaptionFmtValue(QStringLiteral("1"));
             e.SetColor(ScheduleColorNone);
             e.SetBGColor(0x00FF0000);
             e.SetBGFileName(QStringLiteral("bg.jpg"));
             e.SetFileName(QStringLiteral("Song.sng"));
             e.Video_Bookmarks = QStringLiteral("b");
             e.DVDStartPos = QStringLiteral("d");
             e.Video_MarkIn = 5;
             e.Video_MarkOut = -1;
             // A number above 255 is written as it stands, so the field is not held in a byte.
             e.DVD_MarkOutTitle = 300;
             e.Content = QStringLiteral("c");
             e.SetStreamClass(QStringLiteral("TPresentationText"));
             e.PrimaryLang = 2;
             e.GUID = QStringLiteral("{G}");
             e.VerseOrder = QStringLiteral("1,C");
             // Props flags come out as a set of names in the order LoopBegin, LoopEnd.
             e.SetProps(LoopBeginMark | LoopEndMark);
             e.SetLoopsRemaining(2);
             // Bit n of Languages stands for language n, so bits 1 and 2 are written as the list
             // "(1 2)" split over three lines.
             e.Languages = (1 << 1) | (1 << 2);
         },
         {"Caption = 'Song %s'", "CaptionFmtValue = '1'", "Color = clNone", "BGColor = clBlue", "BGFileName = 'bg.jpg'",
          "FileName = 'Song.sng'", "Video_Bookmarks = 'b'", "DVDStartPos = 'd'", "Video_MarkIn = 5", "Video_MarkOut = -1",
          "DVD_MarkOutTitle = 300", "Content = 'c'", "StreamClass = 'TPresentationText'", "PrimaryLang = 2", "GUID = '{G}'",
          "VerseOrder = '1,C'", "Props = [LoopBegin, LoopEnd]", "LoopsRemaining = 2", "Lang = (", "1", "2)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAblaufPlanItems items;
        c.Change(*items.Add());
        EXPECT_EQ(EntryLines(items), c.Lines);
        // Read back from the text form, every value is there again (Used is never stored).
        TAblaufPlanItems back;
        LoadSchedule(back, SaveSchedule(items, false));
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(EntryLines(back), c.Lines);
        // Used was set in the second case yet is false after reading back, because it is never
        // stored.
        EXPECT_FALSE(back.Items(0)->Used());
    }
}

TEST_F(ScheduleItemsTest, FileNamesReadBackWithSlashes)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Hymns\\Amazing Grace.sng"), QStringLiteral("Hymns/Amazing Grace.sng")},
        {QStringLiteral("https://example.org/a\\b"), QStringLiteral("https://example.org/a\\b")},
        {QStringLiteral("\\\\server\\x"), QStringLiteral("\\\\server\\x")},
        {QStringLiteral("songs://a\\b.sng"), QStringLiteral("songs://a\\b.sng")},
    };
    for (const auto& [set, expected] : cases) {
        TAblaufPlanItems items;
        TAblaufPlanItem* e = items.Add();
        e->SetFileName(set);
        e->SetBGFileName(set);
        EXPECT_EQ(e->FileName(), expected);
        EXPECT_EQ(e->BGFileName(), expected);
    }
}

TEST_F(ScheduleItemsTest, LanguagesAndDataAsRead)
{
    struct TCase {
        const char* Name;
        QString Lines;
        uint8_t Languages;
    };
    // Only 1 to 4 map to bits; here 0 and 5 are dropped and 1 and 3 give (1 << 1) | (1 << 3).
    const TCase cases[] = {
        {"numbers outside 1 to 4 are ignored", "      Lang = (\n        0\n        1\n        5\n        3)\n", (1 << 1) | (1 << 3)},
        {"no list", "      Lang = 3\n", 0},
        {"a string inside the list", "      Lang = (\n        2\n        'x'\n        4)\n", 1 << 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAblaufPlanItems items;
        // The VerseOrder line after the odd Lang value shows that a bad Lang neither stops nor
        // misaligns the reader.
        LoadSchedule(items, ScheduleText("      Caption = 'A'\n" + c.Lines + "      VerseOrder = 'after'\n"));
        ASSERT_EQ(items.Count(), 1);
        EXPECT_EQ(items.Items(0)->Languages, c.Languages);
        EXPECT_EQ(items.Items(0)->VerseOrder, QStringLiteral("after")); // reading went on
    }

    TAblaufPlanItems items;
    // An empty binary value gives no data object, and such an entry counts as a label.
    LoadSchedule(items, ScheduleText("      Data = {}\n"));
    EXPECT_EQ(items.Items(0)->Data(), nullptr);
    EXPECT_TRUE(items.Items(0)->IsLabel());
    LoadSchedule(items, ScheduleText("      Data = {00FF10}\n"));
    ASSERT_NE(items.Items(0)->Data(), nullptr);
    EXPECT_EQ(items.Items(0)->Data()->Bytes(), QByteArray("\x00\xFF\x10", 3));
    EXPECT_FALSE(items.Items(0)->IsLabel());
    // In the binary form, the property name is preceded by its length byte 4. Then comes value
    // type 0x0A with a little-endian 32-bit length of 3, and finally the three bytes.
    EXPECT_TRUE(SaveSchedule(items, true).contains(QByteArray("\x04" "Data\x0A\x03\x00\x00\x00\x00\xFF\x10", 13)));
}

// What a presentation object writes about itself into the entry's data stream.
class TStreamedObject : public IStreamPersist {
public:
    // The reference-counting methods do nothing and return -1, so the stack object's lifetime is
    // just its scope.
    int32_t QueryInterface(const TGUID&, void**) override { return -1; }
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
    void SaveToStream(TStream& stream) override { stream.WriteBytes(Bytes); }
    // Reads every remaining byte, so Bytes shows exactly what the entry's data stream holds.
    void LoadFromStream(TStream& stream) override { Bytes = stream.ReadBytes(stream.Remaining()); }
    QByteArray Bytes;
};

TEST_F(ScheduleItemsTest, DataStreamAndAssign)
{
    TAblaufPlanItems items;
    TAblaufPlanItem* source = items.Add();
    TStreamedObject obj;
    source->LoadStream(&obj); // no stream: nothing happens
    EXPECT_TRUE(obj.Bytes.isEmpty());
    obj.Bytes = QByteArray("first, longer");
    source->SaveStream(&obj);
    obj.Bytes = QByteArray("second");
    // Reading back "second" and not "secondlonger" (at the copy below) shows each save empties the
    // stream before writing.
    source->SaveStream(&obj); // emptied first
    source->SetCaption(QStringLiteral("Looped"));
    source->SetBGFileName(QStringLiteral("bg.png"));
    source->SetProps(LoopBeginMark);
    source->SetLoopsRemaining(3);
    source->SetSelected(true);
    source->SetImageIndex(7);
    source->Languages = 1 << 4;

    TAblaufPlanItem* copy = items.Add();
    copy->Assign(source);
    EXPECT_EQ(copy->Caption(), QStringLiteral("Looped"));
    EXPECT_EQ(copy->BGFileName(), QStringLiteral("bg.png"));
    EXPECT_EQ(copy->Props(), LoopBeginMark);
    EXPECT_EQ(copy->LoopsRemaining(), 3);
    EXPECT_EQ(copy->ImageIndex(), 7);
    EXPECT_EQ(copy->Languages, 1 << 4);
    // Assign copies the caption, props, loops, image index and languages, but not the selection.
    EXPECT_FALSE(copy->Selected());
    ASSERT_NE(copy->Data(), nullptr);
    // The copy gets its own data object, not a shared pointer.
    EXPECT_NE(copy->Data(), source->Data());
    TStreamedObject loaded;
    copy->LoadStream(&loaded);
    EXPECT_EQ(loaded.Bytes, QByteArray("second"));
    // The copy's stream is its own.
    obj.Bytes = QByteArray("changed");
    source->SaveStream(&obj);
    copy->LoadStream(&loaded);
    EXPECT_EQ(loaded.Bytes, QByteArray("second"));

    TAblaufPlanItem* plain = items.Add();
    // Assigning from an entry without data clears the copy's data.
    copy->Assign(plain);
    EXPECT_EQ(copy->Data(), nullptr);
    // Assign accepts only another entry; the list itself raises EConvertError.
    EXPECT_THROW(copy->Assign(&items), EConvertError);
}

TEST_F(ScheduleItemsTest, LookUpsAndIDs)
{
    // The German locale makes the case-insensitive look-up meet umlauts; the C locale is put back
    // at the end so later tests are not affected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TAblaufPlanItems items;
    const char* names[] = {"Lieder/Ärger.sng", "b.sng", "lieder/ärger.SNG", "c.sng"};
    int lastID = -1;
    for (const char* name : names) {
        TAblaufPlanItem* e = items.Add();
        e->SetFileName(QString::fromUtf8(name));
        // Each Add hands out an ID greater than every earlier one.
        EXPECT_GT(e->ID(), lastID);
        lastID = e->ID();
    }
    // Entries 0 and 2 both match ignoring case; the look-up returns entry 2.
    EXPECT_EQ(items.FindItemIDFromFileName(QString::fromUtf8("LIEDER/ÄRGER.sng")), items.Items(2));
    EXPECT_EQ(items.FindItemIDFromFileName(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(items.FindItemID(items.Items(1)->ID()), items.Items(1));
    EXPECT_EQ(items.FindItemID(lastID + 1), nullptr);
    EXPECT_EQ(items.Last(), items.Items(3));
    // IDs live only in memory and are not written in the text form.
    EXPECT_FALSE(SaveSchedule(items, false).contains("ID"));
    // A reloaded schedule gets new IDs, still rising.
    const QByteArray saved = SaveSchedule(items, true);
    LoadSchedule(items, saved);
    // Loading replaces the entries with new ones whose IDs continue past the old maximum.
    EXPECT_GT(items.Items(0)->ID(), lastID);
    TAblaufPlanItems none;
    EXPECT_EQ(none.Last(), nullptr);
    QLocale::setDefault(QLocale::c());
}

// Worked cases: "..B..E.." puts entries 2 to 5 inside a loop. A begin mark without a later end
// ("..B..") or an end mark without a begin ("..E..") makes no loop. In "B.X.E" the X closes the
// loop begun at 0, and the final E stays outside. A lone X is a loop of one entry.
TEST_F(ScheduleItemsTest, ItemIdxInLoop)
{
    // Marks per entry: B = LoopBegin, E = LoopEnd, X both, "." none.
    struct TCase {
        const char* Marks;
        const char* Inside; // per entry: 1 inside a loop
    };
    const TCase cases[] = {
        {"..B..E..", "00111100"},
        {"B.E.B.E", "1110111"},
        {"B.E..", "11100"},
        {"..B..", "00000"},
        {"..E..", "00000"},
        {"B.X.E", "11100"},
        {"X.", "10"},
        {"B..X", "1111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Marks);
        TAblaufPlanItems items;
        for (const char* m = c.Marks; *m; ++m)
            items.Add()->SetProps(*m == 'B' ? LoopBeginMark : *m == 'E' ? LoopEndMark : *m == 'X' ? LoopBeginMark | LoopEndMark : 0);
        QString inside;
        for (int i = 0; i < items.Count(); ++i)
            inside += items.ItemIdxInLoop(i) ? u'1' : u'0';
        EXPECT_EQ(inside, QString::fromLatin1(c.Inside));
        // Indices outside the list give false rather than failing.
        EXPECT_FALSE(items.ItemIdxInLoop(-1));
        EXPECT_FALSE(items.ItemIdxInLoop(items.Count()));
    }
}

// Captions equal apart from case are compared lower-cased, so their order among themselves is not
// checked.
TEST_F(ScheduleItemsTest, SortByCaptionIgnoringCase)
{
    TAblaufPlanItems items;
    for (const char* caption : {"delta", "Bravo", "alpha", "Charlie", "ALPHA", "echo", "bravo"})
        items.Add()->SetCaption(QString::fromLatin1(caption));
    items.Sort();
    QStringList sorted;
    for (int i = 0; i < items.Count(); ++i)
        sorted << items.Items(i)->Caption().toLower();
    EXPECT_EQ(sorted, QStringList({"alpha", "alpha", "bravo", "bravo", "charlie", "delta", "echo"}));
}

// With the list control on a window, deleting the current entry clears the index to -1. Deleting
// one above it moves the index down by one (2 to 1), and deleting one below leaves it. Off a
// window the index is not touched.
TEST_F(ScheduleItemsTest, DestructionKeepsTheCurrentEntry)
{
    struct TCase {
        const char* Name;
        bool PlacedOnWindow;
        int Current;
        int Deleted;
        int CurrentAfter;
    };
    const TCase cases[] = {
        {"current deleted", true, 2, 2, -1},
        {"above the current one", true, 2, 0, 1},
        {"below the current one", true, 2, 3, 2},
        {"not on a window", false, 2, 0, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingOwner owner;
        owner.PlacedOnWindow = c.PlacedOnWindow;
        TAblaufPlanItems items(&owner);
        for (int i = 0; i < 4; ++i)
            items.Add()->SetCaption(QString::number(i));
        owner.FItemIndex = c.Current;
        items.Delete(c.Deleted);
        EXPECT_EQ(owner.ItemIndex(), c.CurrentAfter);
        if (c.PlacedOnWindow && c.CurrentAfter >= 0) {
            // The current index must still point at the same entry, found by its caption.
            EXPECT_EQ(items.Items(owner.ItemIndex())->Caption(), QString::number(c.Current));
        }
    }
}

TEST_F(ScheduleItemsTest, WhatTheListControlIsTold)
{
    TRecordingOwner owner;
    TAblaufPlanItems items(&owner);
    TAblaufPlanItem* e = items.Add();
    owner.Log.clear();
    // The log holds "modified", "repaint A", "autosave" and "icon A" from this caption change and
    // the file name change together. The repeated caption and the plain VerseOrder field add
    // nothing.
    e->SetCaption(QStringLiteral("A"));
    e->SetCaption(QStringLiteral("A")); // unchanged: nothing
    e->SetFileName(QStringLiteral("a.sng"));
    e->VerseOrder = QStringLiteral("1"); // a plain value: nothing
    EXPECT_EQ(owner.Log, QStringList({"modified", "repaint A", "autosave", "icon A"}));
    // True once the owner's item index is this entry's index, 0.
    EXPECT_FALSE(e->SelectedOrItemIndex());
    owner.FItemIndex = 0;
    EXPECT_TRUE(e->SelectedOrItemIndex());
    e->ScrollIntoView();
    EXPECT_EQ(owner.Log.last(), QStringLiteral("scroll A"));

    owner.Log.clear();
    // While rearranging, a change is still marked and autosaved, but nothing is repainted.
    owner.Rearranging = true;
    e->SetColor(5);
    EXPECT_EQ(owner.Log, QStringList({"modified", "autosave"}));
    owner.Rearranging = false;

    // A load is one change of the whole list.
    owner.Log.clear();
    TAblaufPlanItems source;
    source.Add()->SetCaption(QStringLiteral("X"));
    source.Add()->SetCaption(QStringLiteral("Y"));
    // A load first clears the current index, then reports one change and one repaint of the whole
    // list.
    LoadSchedule(items, SaveSchedule(source, false));
    EXPECT_EQ(owner.Log, QStringList({"index -1", "modified", "repaint all", "autosave"}));

    owner.Log.clear();
    // Once the owner is no longer on a window, changes tell it nothing.
    owner.PlacedOnWindow = false;
    items.Items(0)->SetCaption(QStringLiteral("Z"));
    EXPECT_TRUE(owner.Log.isEmpty());
}

TEST_F(ScheduleItemsTest, AddItemAndInsert)
{
    TAblaufPlanItems ownerless;
    // Without an owner AddItem makes nothing and returns null.
    EXPECT_EQ(ownerless.AddItem(nullptr, 0), nullptr);
    TRecordingOwner owner;
    owner.PlacedOnWindow = false;
    TAblaufPlanItems items(&owner);
    items.Add()->SetCaption(QStringLiteral("a"));
    items.Add()->SetCaption(QStringLiteral("b"));
    // With no entry given, AddItem makes a new one at the given index.
    TAblaufPlanItem* added = items.AddItem(nullptr, 1);
    EXPECT_EQ(added, items.Items(1));
    EXPECT_EQ(items.Count(), 3);
    items.Insert(0)->SetCaption(QStringLiteral("first"));
    EXPECT_EQ(items.Items(0)->Caption(), QStringLiteral("first"));
    // Moving an entry from another list.
    TAblaufPlanItem* moved = ownerless.Add();
    moved->SetCaption(QStringLiteral("moved"));
    // Passing an entry of another list moves it: the source list loses it, and index -1 appends it
    // at the end.
    EXPECT_EQ(items.AddItem(moved, -1), moved);
    EXPECT_EQ(ownerless.Count(), 0);
    EXPECT_EQ(items.Last(), moved);
}

} // namespace
