// The menu item tree (errors, group indexes, radio groups, the Ctrl/Command exchange, search,
// moves, the command pool, clicks and actions), automatic hotkeys and line reduction, the native
// menus built from the tree (merging, hidden items, key sequences, separators, rebuilding) and the
// flat menu functions on Qt menus.
#include "Compat/Controls/ActnList.h"
#include "Compat/Dialogs/Menus.h"
#include "Compat/WinApi/Menus.h"

#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Handles are QMenu pointers cast to HMENU, and the tests read the native menus through this cast.
QMenu* Native(HMENU h) { return reinterpret_cast<QMenu*>(h); }

// The texts of a native menu's items, separators as "|".
QStringList Titles(HMENU h)
{
    QStringList out;
    for (QAction* a : Native(h)->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

// An item made without a parent is not in any tree, and its caller deletes it (see strangerOwner).
TMenuItem* NewItem(TMenuItem* parent, const QString& caption, uint8_t group = 0)
{
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    // The group is set before Add, so it is checked and raised against its siblings when the item
    // is inserted.
    item->SetGroupIndex(group);
    if (parent)
        parent->Add(item);
    return item;
}

QStringList Captions(const TMenuItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->Count(); ++i)
        out << parent->Items(i)->Caption();
    return out;
}

TEST(MenusTest, TreeErrorsChangeNothing)
{
    TMenuItem root, other;
    // Groups 1 and 2, so that lowering B to 0 breaks the order rule.
    TMenuItem* a = NewItem(&root, "A", 1);
    TMenuItem* b = NewItem(&root, "B", 2);
    TMenuItem* stranger = NewItem(nullptr, "Stranger");
    // The stranger has no parent, so this pointer deletes it at the end of the test.
    std::unique_ptr<TMenuItem> strangerOwner(stranger);
    // Each case names a call, runs it, and gives the exact message its EMenuError must carry.
    const struct {
        const char* Case;
        std::function<void()> Action;
        const char* Message;
    } cases[] = {
        {"insert an item that has a parent", [&] { other.Add(a); }, "Menu inserted twice"},
        {"Items of an item without children", [&] { a->Items(0); }, "Menu index out of range"},
        {"Delete(Count)", [&] { root.Delete(root.Count()); }, "Menu index out of range"},
        {"Delete(-1)", [&] { root.Delete(-1); }, "Menu index out of range"},
        {"Remove a non-child", [&] { root.Remove(stranger); }, "Sub-menu is not in menu"},
        {"a group index below the one before", [&] { b->SetGroupIndex(0); },
         "GroupIndex cannot be less than a previous menu item's GroupIndex"},
        {"a line next to a non-child", [&] { root.InsertNewLineAfter(stranger); }, "Sub-menu is not in menu"},
    };
    // After each case the checks below confirm that nothing moved, so no case depends on another.
    for (const auto& c : cases) {
        try {
            c.Action();
            // Reached only when Action returned without throwing.
            ADD_FAILURE() << c.Case << ": no error";
        } catch (const EMenuError& e) {
            // Any exception other than EMenuError escapes and fails the test.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Case;
        }
        EXPECT_EQ(Captions(&root), QStringList({"A", "B"})) << c.Case;
        EXPECT_EQ(other.Count(), 0) << c.Case;
        EXPECT_EQ(a->Parent(), &root) << c.Case;
        EXPECT_EQ(a->GroupIndex(), 1) << c.Case;
        EXPECT_EQ(b->GroupIndex(), 2) << c.Case;
        EXPECT_EQ(stranger->Parent(), nullptr) << c.Case;
    }
}

TEST(MenusTest, GroupIndexesAreRaisedInOrder)
{
    TMenuItem root;
    NewItem(&root, "A", 3);
    TMenuItem* c = NewItem(&root, "C", 4);
    // Inserted right after group 3 with group 0: it takes 3.
    TMenuItem* b = NewItem(nullptr, "B", 0);
    // Index 1 puts B between A (group 3) and C (group 4).
    root.Insert(1, b);
    EXPECT_EQ(b->GroupIndex(), 3);
    EXPECT_EQ(c->GroupIndex(), 4);
    // A higher group before C raises C.
    TMenuItem* d = NewItem(nullptr, "D", 6);
    // D, group 6, goes before C, so C is raised from 4 to 6 and groups never fall along the list:
    // A 3, B 3, D 6, C 6.
    root.Insert(2, d);
    EXPECT_EQ(c->GroupIndex(), 6);
    EXPECT_EQ(Captions(&root), QStringList({"A", "B", "D", "C"}));
}

TEST(MenusTest, RadioItemsTurnOffTheirGroupOnly)
{
    TMenuItem root, elsewhere;
    auto radio = [](TMenuItem* parent, const char* caption, uint8_t group, bool checked, bool isRadio = true) {
        TMenuItem* item = NewItem(parent, caption, group);
        item->SetRadioItem(isRadio);
        item->SetChecked(checked);
        return item;
    };
    TMenuItem* r1 = radio(&root, "R1", 1, true);
    // Plain is checked and in group 1 but not a radio item.
    TMenuItem* plain = radio(&root, "Plain", 1, true, false);
    TMenuItem* r2 = radio(&root, "R2", 1, false);
    TMenuItem* r3 = radio(&root, "R3", 2, true);
    // Far has the same group number under a different parent.
    TMenuItem* far = radio(&elsewhere, "Far", 1, true);
    // Checking R2 turns off only R1: same parent, same group, and a radio item. Plain, R3 in group
    // 2, and Far under the other parent keep their checks.
    r2->SetChecked(true);
    EXPECT_FALSE(r1->Checked());
    EXPECT_TRUE(r2->Checked());
    EXPECT_TRUE(plain->Checked());
    EXPECT_TRUE(r3->Checked());
    EXPECT_TRUE(far->Checked());
}

// By the case labels, the Ctrl bit as given (0x4000) is stored as the Command bit (0x1000) and the
// reverse. Shift (0x2000) and Alt (0x8000) stay. Alt+Command+X 0x9058 becomes 0x8000 | 0x4000 |
// 0x58 = 0xC058. With both Ctrl and Command given, only Ctrl is stored: 0x5053 becomes 0x1053.
TEST(MenusTest, ShortCutsExchangeCtrlAndCommand)
{
    const struct {
        const char* Case;
        TShortCut Given, Stored;
    } cases[] = {
        {"Ctrl+S", 0x4053, 0x1053},       {"Command+S", 0x1053, 0x4053}, {"Ctrl+Command+S", 0x5053, 0x1053},
        {"Shift+S", 0x2053, 0x2053},      {"Ctrl+Shift+F1", 0x6070, 0x3070},
        {"Alt+Command+X", 0x9058, 0xC058}, {"none", 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh item for each case, so no earlier shortcut carries over.
        TMenuItem item;
        item.SetShortCut(c.Given);
        EXPECT_EQ(item.ShortCut(), c.Stored) << c.Case;
    }
}

TEST(MenusTest, FindIgnoresCaseAndHotkeyMarker)
{
    TMenuItem root;
    NewItem(&root, "&Edit");
    TMenuItem* open = NewItem(&root, "&Open File");
    // Case and & markers are ignored on both sides, but the whole caption must match: "Open" alone
    // finds nothing.
    EXPECT_EQ(root.Find("open fi&le"), open);
    EXPECT_EQ(root.Find("OPEN FILE"), open);
    EXPECT_EQ(root.Find("Open"), nullptr);
}

TEST(MenusTest, MenuIndexIsClamped)
{
    TMenuItem root;
    for (const char* c : {"A", "B", "C", "D", "E"})
        NewItem(&root, c);
    // B, at index 1, is sent to 100, which is clamped to the last place: A C D E B.
    root.Items(1)->SetMenuIndex(100);
    EXPECT_EQ(Captions(&root), QStringList({"A", "C", "D", "E", "B"}));
    // Index 3 now holds E; -3 is clamped to 0, so E moves to the front.
    root.Items(3)->SetMenuIndex(-3);
    EXPECT_EQ(Captions(&root), QStringList({"E", "A", "C", "D", "B"}));
    EXPECT_EQ(root.Items(0)->MenuIndex(), 0);
    TMenuItem loose;
    // An item with no parent ignores the move and reports -1.
    loose.SetMenuIndex(2);
    EXPECT_EQ(loose.MenuIndex(), -1);
}

TEST(MenusTest, CommandPoolReusesTheLowestFreeNumber)
{
    // Three live items, so y's number can be freed while x and z keep theirs.
    auto x = std::make_unique<TMenuItem>();
    auto y = std::make_unique<TMenuItem>();
    auto z = std::make_unique<TMenuItem>();
    EXPECT_TRUE(MenuCommandInUse(0));
    EXPECT_NE(y->Command(), 0);
    EXPECT_NE(x->Command(), y->Command());
    const uint16_t freed = y->Command();
    y.reset();
    EXPECT_FALSE(MenuCommandInUse(freed));
    // Searches from 1 for the lowest free number. It is at most freed, and may be lower if earlier
    // tests freed smaller numbers.
    uint16_t lowest = 1;
    while (MenuCommandInUse(lowest))
        ++lowest;
    EXPECT_LE(lowest, freed);
    // A new item takes that lowest free number.
    TMenuItem w;
    EXPECT_EQ(w.Command(), lowest);
    // 0 went to the first item ever made and never comes back.
    EXPECT_NE(w.Command(), 0);
    EXPECT_TRUE(MenuCommandInUse(0));
}

TEST(MenusTest, ClicksAutoCheckAndActions)
{
    // A disabled AutoCheck item: nothing.
    TMenuItem item;
    item.SetAutoCheck(true);
    int clicks = 0;
    bool checkedInClick = false;
    item.OnClick = [&](TObject*) {
        ++clicks;
        // Records the checked state as seen inside OnClick, to show the toggle came before the
        // handler.
        checkedInClick = item.Checked();
    };
    // A disabled item's Click neither toggles nor calls OnClick.
    item.SetEnabled(false);
    item.Click();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(item.Checked());
    // Enabled: toggled before OnClick.
    item.SetEnabled(true);
    item.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(checkedInClick);
    EXPECT_TRUE(item.Checked());

    // The action's handler taken as OnClick runs once, through the link.
    TComponent owner;
    // The list and the action are owned by owner. owner is declared before linked, so linked is
    // destroyed first and never outlives its action.
    auto* list = new TActionList(&owner);
    auto* action = new TAction(&owner);
    action->SetActionList(list);
    action->SetCaption("&Save");
    action->SetShortCut(0x4053);
    int executed = 0;
    action->SetOnExecute([&](TObject*) { ++executed; });
    TMenuItem linked;
    // Through the link the item takes the action's caption and shortcut, the shortcut exchanged.
    linked.SetAction(action);
    EXPECT_EQ(linked.Caption(), "&Save");
    EXPECT_EQ(linked.ShortCut(), 0x1053); // the action's Ctrl+S, exchanged
    EXPECT_TRUE(linked.ActionLink()->IsOnExecuteLinked());
    // With no OnClick of its own, the click goes through the link to the action's OnExecute, once.
    linked.Click();
    EXPECT_EQ(executed, 1);
    // An OnClick of its own runs instead of the action.
    int own = 0;
    linked.OnClick = [&](TObject*) { ++own; };
    linked.Click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(executed, 1);
    // The action's changes reach the item while it shows the action's values.
    action->SetCaption("Save &as");
    EXPECT_EQ(linked.Caption(), "Save &as");
    action->SetEnabled(false);
    EXPECT_FALSE(linked.Enabled());
}

// ---- hotkeys and lines ----

TEST(MenusTest, HotkeyCaptionFunctions)
{
    // && is a literal & and a trailing & marks nothing. With several markers the last one wins:
    // "A&b&c" gives c. "&&&X" is a literal & followed by a marker on X.
    const struct {
        const char* Caption;
        const char* Stripped;
        const char* Hotkey;
    } cases[] = {
        {"&File", "File", "F"},       {"Save && Close", "Save & Close", ""}, {"Save && &Close", "Save & Close", "C"},
        {"A&b&c", "Abc", "c"},        {"End&", "End", ""},                   {"Plain", "Plain", ""},
        {"&&&X", "&X", "X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripHotkey(c.Caption), QString::fromUtf8(c.Stripped)) << c.Caption;
        EXPECT_EQ(GetHotkey(c.Caption), QString::fromUtf8(c.Hotkey)) << c.Caption;
    }
    // Captions compare without markers and ignoring case, but in full: "Opened" does not match.
    EXPECT_TRUE(AnsiSameCaption("&Open", "oPen"));
    EXPECT_FALSE(AnsiSameCaption("&Open", "Opened"));
    // The far-east "(&F)" group goes as a whole on a far-east locale only.
    const QString farEast = QString::fromUtf8("\xE6\x96\x87\xE4\xBB\xB6(&F)");
    // The default locale is saved and restored so later tests see it unchanged.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Chinese));
    EXPECT_EQ(StripHotkey(farEast), QString::fromUtf8("\xE6\x96\x87\xE4\xBB\xB6"));
    QLocale::setDefault(saved);
    EXPECT_EQ(StripHotkey(farEast), QString::fromUtf8("\xE6\x96\x87\xE4\xBB\xB6(F)"));
    // The group is appended to captions of other letters, before "...".
    EXPECT_EQ(InsertHotkeyFarEastFormat(QString::fromUtf8("\xE6\x96\x87..."), u'F', 0),
              QString::fromUtf8("\xE6\x96\x87(&F)..."));
    // For a caption that holds the letter, a plain marker goes before that letter instead of the
    // bracketed group.
    EXPECT_EQ(InsertHotkeyFarEastFormat("Open", u'P', 2), "O&pen");
}

TEST(MenusTest, AutomaticHotkeys)
{
    const struct {
        const char* Case;
        QStringList Before, After;
    } cases[] = {
        {"a taken hotkey moves on", {"&Open", "&Options"}, {"&Open", "O&ptions"}},
        {"no character free", {"&1 one", "&2 two", "&3 three", "123"}, {"&1 one", "&2 two", "&3 three", "123"}},
        {"the first free character", {"&Edit", "Exit", "Extra"}, {"&Edit", "E&xit", "Ex&tra"}},
        {"lines and empty captions stay", {"-", "", "New"}, {"-", "", "&New"}},
        {"a marker that is no candidate stays", {"&\xC3\xA9t\xC3\xA9", "Et"}, {"&\xC3\xA9t\xC3\xA9", "&Et"}},
    };
    for (const auto& c : cases) {
        TMenuItem root;
        for (const QString& caption : c.Before)
            NewItem(&root, caption);
        // Hotkeys are assigned in list order, so earlier items keep their letters and later ones
        // move on.
        root.RethinkHotkeys();
        EXPECT_EQ(Captions(&root), c.After) << c.Case;
    }
}

TEST(MenusTest, LineReduction)
{
    const struct {
        const char* Case;
        QStringList Captions;     // "(B)" is a hidden B
        std::vector<bool> Visible;
    } cases[] = {
        {"lines at the ends and doubled", {"-", "A", "-", "-", "B", "-"}, {false, true, false, true, true, false}},
        {"a hidden item between lines", {"A", "-", "(B)", "-", "C"}, {true, false, false, true, true}},
        {"lines only", {"-", "-", "-"}, {false, false, false}},
    };
    for (const auto& c : cases) {
        TMenuItem root;
        for (const QString& caption : c.Captions) {
            const bool hidden = caption.startsWith(u'(');
            // "(B)" becomes an item captioned B that starts hidden.
            TMenuItem* item = NewItem(&root, hidden ? caption.mid(1, caption.size() - 2) : caption);
            item->SetVisible(!hidden);
        }
        // Hidden items count as absent. Lines at either end are hidden, and of two lines that
        // meet, the first is hidden and the later one kept. In A - (B) - C, the first line goes
        // and the second stays.
        root.RethinkLines();
        for (int i = 0; i < root.Count(); ++i)
            EXPECT_EQ(root.Items(i)->Visible(), c.Visible[size_t(i)]) << c.Case << " item " << i;
    }
    // A hidden line between two visible items shows again.
    TMenuItem root;
    NewItem(&root, "A");
    NewItem(&root, "-")->SetVisible(false);
    NewItem(&root, "B");
    // Returns true here, where it changed the line's visibility.
    EXPECT_TRUE(root.RethinkLines());
    EXPECT_TRUE(root.Items(1)->Visible());
}

TEST(MenusTest, NewLines)
{
    TMenuItem root;
    // On an empty root a line is inserted at index 0, and 0 is returned.
    EXPECT_EQ(root.NewTopLine(), 0);
    EXPECT_EQ(Captions(&root), QStringList({"-"}));
    root.Clear();
    TMenuItem* a = NewItem(&root, "A");
    TMenuItem* b = NewItem(&root, "B");
    EXPECT_EQ(root.InsertNewLineAfter(b), 3); // the last child: a line is appended
    EXPECT_EQ(Captions(&root), QStringList({"A", "B", "-"}));
    root.Items(2)->SetVisible(false);
    EXPECT_EQ(root.InsertNewLineAfter(b), 3); // the line after it shows again
    EXPECT_TRUE(root.Items(2)->Visible());
    // No line is next to B on its left, so a new one goes in at index 1.
    EXPECT_EQ(root.InsertNewLineBefore(b), 1);
    EXPECT_EQ(Captions(&root), QStringList({"A", "-", "B", "-"}));
    EXPECT_EQ(root.InsertNewLineBefore(b), 1); // the line before it is reused
    // A, not a line, is first, so a new line is added at the top.
    EXPECT_EQ(root.NewTopLine(), 0);
    EXPECT_EQ(Captions(&root), QStringList({"-", "A", "-", "B", "-"}));
    (void)a;
}

// ---- shortcut values and key sequences ----

TEST(MenusTest, ShortCutValuesGlyphsAndKeySequences)
{
    // A key above one byte (0x153) gives 0. Ctrl and Shift give 0x6053 and Command with Alt gives
    // 0x9053, the same forms the given values above use.
    EXPECT_EQ(ShortCut(0x153, Ui::ssCtrl), 0);
    EXPECT_EQ(ShortCut(0x53, Ui::ssCtrl | Ui::ssShift), 0x6053);
    EXPECT_EQ(ShortCut(0x53, Ui::ssCommand | Ui::ssAlt), 0x9053);
    // Stored values: 0x1053 reads as Ctrl+S in Qt's portable text, while 0x4053 reads as Meta+S.
    const struct {
        TShortCut Value;
        const char* Sequence;
    } sequences[] = {
        {0x1053, "Ctrl+S"}, {0x3053, "Ctrl+Shift+S"}, {0x1070, "Ctrl+F1"}, {0x1020, "Ctrl+Space"},
        {0x4053, "Meta+S"}, {0x8041, "Alt+A"},        {0, ""},
    };
    // PortableText keeps the expected strings the same on every platform; a failure prints the
    // value in hex.
    for (const auto& s : sequences)
        EXPECT_EQ(ShortCutToKeyEquivalent(s.Value).toString(QKeySequence::PortableText), s.Sequence)
            << std::hex << s.Value;
    // Keypad codes get a Num prefix, function keys their F number, and 0 an empty glyph.
    EXPECT_EQ(KeyCodeToGlyph(0x66), "Num6");
    EXPECT_EQ(KeyCodeToGlyph(0x6B), "Num+");
    EXPECT_EQ(KeyCodeToGlyph(0x7B), "F12");
    EXPECT_EQ(KeyCodeToGlyph(0x41), "A");
    EXPECT_EQ(KeyCodeToGlyph(0x1041), "A"); // only the key counts
    EXPECT_EQ(KeyCodeToGlyph(0xBA), ";");
    EXPECT_EQ(KeyCodeToGlyph(0xDC), "\\");
    EXPECT_EQ(KeyCodeToGlyph(0), "");
}

// The glyphs of the named keys are the characters of their Unicode names (as Python's
// unicodedata names them).
TEST(MenusTest, KeyGlyphsHaveTheirUnicodeNames)
{
    const struct {
        int Key;
        const char* Name;
    } glyphs[] = {
        {0x08, "ERASE TO THE LEFT"},
        {0x09, "RIGHTWARDS ARROW TO BAR"},
        {0x0D, "DOWNWARDS ARROW WITH CORNER LEFTWARDS"},
        {0x1B, "BROKEN CIRCLE WITH NORTHWEST ARROW"},
        {0x21, "UPWARDS ARROW WITH DOUBLE STROKE"},
        {0x22, "DOWNWARDS ARROW WITH DOUBLE STROKE"},
        {0x23, "SOUTH EAST ARROW"},
        {0x24, "NORTH WEST ARROW"},
        {0x25, "LEFTWARDS ARROW"},
        {0x26, "UPWARDS ARROW"},
        {0x27, "RIGHTWARDS ARROW"},
        {0x28, "DOWNWARDS ARROW"},
        {0x2E, "ERASE TO THE RIGHT"},
        {0x90, "X IN A RECTANGLE BOX"},
        {0x20, "SYMBOL FOR SPACE"},
        {0x01, "SYMBOL FOR START OF HEADING"},
    };
    QStringList codes;
    for (const auto& g : glyphs) {
        // Each named key must give one UTF-16 unit, whose number is passed on to Python.
        const QString glyph = KeyCodeToGlyph(TShortCut(g.Key));
        ASSERT_EQ(glyph.size(), 1) << g.Name;
        codes << QString::number(glyph[0].unicode());
    }
    // The script prints unicodedata.name for each code given as an argument, one per line, in
    // order.
    QProcess python;
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("import sys, unicodedata\n"
                                                              "for c in sys.argv[1:]: print(unicodedata.name(chr(int(c))))")};
    arguments += codes;
    python.start(QStringLiteral("python3"), arguments);
    // If python3 does not start within 10 seconds the test is skipped rather than failed.
    if (!python.waitForStarted(10000))
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(python.waitForFinished(20000));
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList names = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Exactly one name per glyph, so the names line up with the table by index.
    ASSERT_EQ(names.size(), qsizetype(std::size(glyphs)));
    for (size_t i = 0; i < std::size(glyphs); ++i)
        EXPECT_EQ(names[qsizetype(i)], QString::fromLatin1(glyphs[i].Name)) << std::hex << glyphs[i].Key;
}

// A key message's shortcut reads the modifiers of the key event being handled.
TEST(MenusTest, ShortCutFromMessageReadsTheKeyEvent)
{
    // Called first so that ShortCutFromMessage can see the QKeyEvent being delivered.
    Ui::TrackCurrentEvent();
    struct TProbe : QWidget {
        TShortCut Got = 0xFFFF;
        WPARAM CharCode = 'S';
        LPARAM KeyData = 0;
        // The message is built inside keyPressEvent, so the key event is still current when its
        // modifiers are read.
        void keyPressEvent(QKeyEvent*) override
        {
            TMessage m{WM_KEYDOWN, CharCode, KeyData, 0};
            Got = ShortCutFromMessage(m);
        }
    } probe;
    // Ctrl gives 0x4053 and Meta 0x1053. Shift with Alt and that KeyData gives 0x2000 | 0x8000 |
    // 0x53 = 0xA053, and a character code of 0 gives 0 whatever the modifiers.
    const struct {
        const char* Case;
        Qt::KeyboardModifiers Modifiers;
        WPARAM CharCode;
        LPARAM KeyData;
        TShortCut Expected;
    } cases[] = {
        {"Ctrl+S", Qt::ControlModifier, 'S', 0, 0x4053},
        {"Super+S", Qt::MetaModifier, 'S', 0, 0x1053},
        {"Shift+Alt+S", Qt::ShiftModifier | Qt::AltModifier, 'S', 0x20000000, 0xA053},
        {"code 0 with modifiers", Qt::ControlModifier | Qt::ShiftModifier, 0, 0x20000000, 0},
    };
    for (const auto& c : cases) {
        probe.CharCode = c.CharCode;
        probe.KeyData = c.KeyData;
        // The key comes from the message's character code; the Qt event supplies only the
        // modifiers.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, c.Modifiers, QStringLiteral("s"));
        QApplication::sendEvent(&probe, &press);
        EXPECT_EQ(probe.Got, c.Expected) << c.Case;
    }
}

// ---- the flat menu functions ----

HMENU MenuWithItem(UINT id, const QString& text, UINT state = 0, HMENU sub = 0)
{
    const HMENU menu = CreatePopupMenu();
    MENUITEMINFOW info;
    info.fMask = 0x3F;
    info.fState = state;
    info.wID = id;
    info.hSubMenu = sub;
    // The pointer is valid only while text lives, that is, during this call.
    info.dwTypeData = reinterpret_cast<const char16_t*>(text.utf16());
    InsertMenuItem(menu, UINT(-1), 1, nullptr, info);
    return menu;
}

TEST(MenusTest, FlatMenuFunctions)
{
    // The text after the tab becomes the native shortcut, and the text before it the action's
    // text.
    const HMENU menu = MenuWithItem(42, "&Save\tCtrl+S");
    EXPECT_EQ(Native(menu)->title(), "Contextual Menu");
    // The previous state is returned: unchecked the first time, checked the second. An unknown id
    // gives -1, and by position with 0 an assertion fails.
    EXPECT_EQ(CheckMenuItem(menu, 42, MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 42, MF_CHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 7, MF_CHECKED), DWORD(-1));
    EXPECT_THROW(CheckMenuItem(menu, 0, MF_BYPOSITION | MF_CHECKED), EAssertionFailed);
    QAction* item = Native(menu)->actions().at(0);
    EXPECT_EQ(item->text(), "&Save");
    // Ctrl+S as given to the layer is the Meta (Super) key in Qt's terms.
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::META | Qt::Key_S));
    // MF_GRAYED returns 1 and leaves the Qt action enabled; MF_DISABLED below turns it off. An
    // unknown id returns 0.
    EXPECT_EQ(EnableMenuItem(menu, 42, MF_GRAYED), 1);
    EXPECT_TRUE(item->isEnabled());
    EnableMenuItem(menu, 42, MF_DISABLED);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(EnableMenuItem(menu, 7, MF_DISABLED), 0);
    // By position the state combines the check and the disable. Position 5 is out of range and
    // gives -1; by command the call is not implemented and throws.
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), MF_CHECKED | MF_DISABLED);
    EXPECT_EQ(GetMenuState(menu, 5, MF_BYPOSITION), UINT(-1));
    EXPECT_THROW(GetMenuState(menu, 0, MF_BYCOMMAND), EQVMACNotImplemented);
    // With no buffer the length is returned: "&Save" is 5 units, the tab part excluded.
    EXPECT_EQ(GetMenuString(menu, 0, nullptr, 0, MF_BYPOSITION), 5);
    // Filled with x so the comparison shows exactly what was written. A 4-unit buffer takes 3
    // characters and a terminator, and 3 is returned.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetMenuString(menu, 0, buffer, 4, MF_BYPOSITION), 3);
    EXPECT_EQ(QString::fromUtf16(buffer), "&Sa");
    EXPECT_THROW(GetMenuString(menu, 0, buffer, 4, MF_BYCOMMAND), EQVMACNotImplemented);

    // No TAB: no key sequence.
    const HMENU plain = MenuWithItem(1, "Plain");
    EXPECT_TRUE(Native(plain)->actions().at(0)->shortcut().isEmpty());

    // A submenu of three items.
    const HMENU sub = CreateMenu();
    // CreateMenu gives "(no title)" where CreatePopupMenu gives "Contextual Menu".
    EXPECT_EQ(Native(sub)->title(), "(no title)");
    for (UINT id : {10u, 11u, 12u}) {
        MENUITEMINFOW info;
        info.fMask = 0x3F;
        info.wID = id;
        const QString text = QStringLiteral("Sub");
        info.dwTypeData = reinterpret_cast<const char16_t*>(text.utf16());
        InsertMenuItem(sub, UINT(-1), 1, nullptr, info);
    }
    const HMENU parent = MenuWithItem(2, "&More", 0, sub);
    EXPECT_EQ(GetMenuState(parent, 0, MF_BYPOSITION), MF_POPUP + 0x300);
    // A submenu's title is its item's text (Qt keeps one text for both, the mnemonic with it).
    EXPECT_EQ(Native(sub)->title(), "&More");
    EXPECT_EQ(GetMenuItemCount(parent), 1);
    // The item is removed from parent by position; the submenu itself is not destroyed.
    RemoveMenu(parent, 0, MF_BYPOSITION);
    EXPECT_EQ(GetMenuItemCount(parent), 0);
    EXPECT_EQ(GetMenuItemCount(sub), 3); // the submenu stays with its owner
    EXPECT_THROW(RemoveMenu(parent, 0, MF_BYCOMMAND), EQVMACNotImplemented);
    // Without a form window nothing pops up.
    EXPECT_EQ(TrackPopupMenu(sub, 0, 10, 10, 0, 0, nullptr), 0);
    // Every handle is destroyed once, each returning 1.
    for (HMENU h : {menu, plain, sub, parent})
        EXPECT_EQ(DestroyMenu(h), 1);
}

// ---- native menus of the tree ----

TEST(MenusTest, MergingShowsTheMergedGroups)
{
    TMainMenu main, other;
    // Manual hotkeys, so captions stay as typed for the comparisons.
    main.SetAutoHotkeys(maManual);
    NewItem(main.Items(), "A", 0);
    NewItem(main.Items(), "B", 1);
    NewItem(main.Items(), "C", 2);
    NewItem(other.Items(), "X", 1);
    NewItem(other.Items(), "Y", 1);
    EXPECT_EQ(Titles(main.Handle()), QStringList({"A", "B", "C"}));
    main.Merge(&other);
    // Other's group 1 items, X and Y, take the place of main's group 1 item B; groups 0 and 2
    // stay.
    EXPECT_EQ(Titles(main.Handle()), QStringList({"A", "X", "Y", "C"}));
    // A change inside the merged tree rebuilds the menu it shows in.
    other.Items()->Items(1)->SetCaption("Z");
    EXPECT_EQ(Titles(main.Handle()), QStringList({"A", "X", "Z", "C"}));
    // Main's FindItem also reaches items of the merged menu by their command.
    EXPECT_EQ(main.FindItem(other.Items()->Items(0)->Command(), fkCommand), other.Items()->Items(0));
    // Unmerge gives group 1 back to B.
    main.Unmerge(&other);
    EXPECT_EQ(Titles(main.Handle()), QStringList({"A", "B", "C"}));
}

TEST(MenusTest, NativeItemsFollowTheTree)
{
    TPopupMenu popup;
    TMenuItem* a = NewItem(popup.Items(), "A");
    TMenuItem* hidden = NewItem(popup.Items(), "Hidden");
    hidden->SetVisible(false);
    NewItem(popup.Items(), "-");
    TMenuItem* broken = NewItem(popup.Items(), "Broken");
    broken->SetBreak(mbBreak);
    TMenuItem* c = NewItem(popup.Items(), "C");
    c->SetShortCut(0x4053);
    // Manual line reduction and hotkeys, so the two separators stay and the captions are
    // unchanged.
    popup.Items()->SetAutoLineReduction(maManual);
    popup.Items()->SetAutoHotkeys(maManual);
    EXPECT_EQ(Native(popup.Handle())->title(), "Contextual Menu");
    // The hidden item is left out. The "-" line and the item with mbBreak each show as a
    // separator, the second without its caption.
    EXPECT_EQ(Titles(popup.Handle()), QStringList({"A", "|", "|", "C"}));
    // The item given Ctrl+S answers the physical Ctrl+S.
    QAction* cAction = Native(popup.Handle())->actions().at(3);
    EXPECT_EQ(cAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(cAction->shortcut().toString(QKeySequence::NativeText), "Ctrl+S");
    // Shown again: in tree order.
    hidden->SetVisible(true);
    // Shown again, the item goes back in its tree place at index 1.
    EXPECT_EQ(Titles(popup.Handle()), QStringList({"A", "Hidden", "|", "|", "C"}));
    // Checked and Enabled reach the same native item without a rebuild.
    QAction* aAction = Native(popup.Handle())->actions().at(0);
    a->SetChecked(true);
    a->SetEnabled(false);
    EXPECT_EQ(Native(popup.Handle())->actions().at(0), aAction);
    EXPECT_TRUE(aAction->isChecked());
    EXPECT_FALSE(aAction->isEnabled());
    // A native trigger of a disabled item's action clicks nothing; an enabled one clicks once.
    int clicks = 0;
    a->OnClick = [&](TObject*) { ++clicks; };
    // The disabled item's Click does nothing, even when the native action is triggered.
    aAction->trigger();
    EXPECT_EQ(clicks, 0);
    a->SetEnabled(true);
    aAction->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(aAction->isChecked()); // the click kept the check state the tree gave
    a->SetChecked(false);
    EXPECT_FALSE(aAction->isChecked());
    // The tree's item is found by command and by shortcut; shortcut 0 finds nothing.
    EXPECT_EQ(popup.FindItem(a->Command(), fkCommand), a);
    // Found by the stored value 0x1053, although c was given 0x4053.
    EXPECT_EQ(popup.FindItem(0x1053, fkShortCut), c);
    EXPECT_EQ(popup.FindItem(0, fkShortCut), nullptr);
    // Dispatching a's command clicks it and returns true.
    EXPECT_TRUE(popup.DispatchCommand(a->Command()));
    EXPECT_EQ(clicks, 2);
}

TEST(MenusTest, TopLevelItemsOfAMainMenuHaveNoKeys)
{
    TMainMenu main;
    TMenuItem* top = NewItem(main.Items(), "&Save");
    top->SetShortCut(0x4053);
    TMenuItem* file = NewItem(main.Items(), "&File");
    TMenuItem* inner = NewItem(file, "&Open");
    inner->SetShortCut(0x404F);
    QMenu* bar = Native(main.Handle());
    // The top-level item was given Ctrl+S but has no native key. The item under File does have
    // one: its stored value maps to Qt's Ctrl+O.
    EXPECT_TRUE(bar->actions().at(0)->shortcut().isEmpty());
    QMenu* fileMenu = bar->actions().at(1)->menu();
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_EQ(fileMenu->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // The same item as a child of a popup menu's root has its key.
    main.Items()->Remove(top);
    TPopupMenu popup;
    popup.Items()->Add(top);
    EXPECT_EQ(Native(popup.Handle())->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

TEST(MenusTest, RemovingTheLastItemOfAMainMenuDropsItsNativeMenu)
{
    TMainMenu main;
    TMenuItem* only = NewItem(main.Items(), "Only");
    ASSERT_NE(main.Handle(), HMENU(0));
    EXPECT_TRUE(main.Items()->HasHandle());
    main.Items()->Remove(only);
    // Remove leaves the item alive, so it is deleted here.
    delete only;
    EXPECT_FALSE(main.Items()->HasHandle());
    // The tree drops its handle, yet Handle() still gives a menu, one with no items.
    EXPECT_NE(main.Handle(), HMENU(0));
    EXPECT_EQ(GetMenuItemCount(main.Handle()), 0);
}

TEST(MenusTest, ShortCutLookupClicksNothing)
{
    // Lets IsShortCut read the modifiers of the key event being delivered.
    Ui::TrackCurrentEvent();
    TMainMenu main;
    TMenuItem* file = NewItem(main.Items(), "&File");
    TMenuItem* save = NewItem(file, "&Save");
    save->SetShortCut(0x1053); // given Command+S: stored Ctrl+S
    int clicks = 0;
    save->OnClick = [&](TObject*) { ++clicks; };
    struct TProbe : QWidget {
        TMainMenu* Menu = nullptr;
        bool Found = false;
        void keyPressEvent(QKeyEvent*) override
        {
            TMessage m{WM_KEYDOWN, 'S', 0, 0};
            // IsShortCut only reports whether a stored shortcut matches the message; clicks stays
            // 0.
            Found = Menu->IsShortCut(m);
        }
    } probe;
    probe.Menu = &main;
    auto press = [&](Qt::KeyboardModifiers modifiers) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_S, modifiers, QStringLiteral("s"));
        QApplication::sendEvent(&probe, &e);
        return probe.Found;
    };
    // The physical Ctrl matches the stored 0x1053; Meta and no modifier match nothing.
    EXPECT_TRUE(press(Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::MetaModifier));
    EXPECT_FALSE(press(Qt::NoModifier));
    EXPECT_EQ(clicks, 0);
    file->SetEnabled(false); // still found: the search only updates the actions
    EXPECT_TRUE(press(Qt::ControlModifier));
    EXPECT_EQ(clicks, 0);
}

TEST(MenusTest, PopupMenusAreListed)
{
    // Each TPopupMenu adds itself to this list while it lives. The count is taken first because
    // other popups may already be listed.
    const size_t before = PopupList().size();
    {
        TPopupMenu popup;
        EXPECT_EQ(PopupList().size(), before + 1);
        EXPECT_EQ(PopupList().back(), &popup);
        // Before any popup is shown, PopupPoint has X set to -1.
        EXPECT_EQ(popup.PopupPoint().X, -1);
    }
    EXPECT_EQ(PopupList().size(), before);
}

} // namespace
