// The accelerator helpers, the text control's change guard and the list control's one concrete
// operation.
#include "Compat/Controls/TextControls.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(TextControlsTest, Accelerators)
{
    struct Case {
        const char* Caption;
        const char* Stripped;
        const char* Hotkey;
    };
    // The cases cover: a single marker; a marker in mid-text; a doubled marker standing for a
    // literal ampersand; a doubled marker followed by a real one; a trailing marker with nothing
    // after it; two markers, where the later one gives the hotkey; and the empty caption.
    for (const Case& c : {Case{"&File", "File", "F"}, Case{"Save &As", "Save As", "A"}, Case{"Tom && Jerry", "Tom & Jerry", ""},
                          Case{"&&&Both", "&Both", "B"}, Case{"End&", "End", ""}, Case{"&a &b", "a b", "b"}, Case{"", "", ""}}) {
        EXPECT_EQ(StripAccelChars(QString::fromUtf8(c.Caption)), QString::fromUtf8(c.Stripped)) << c.Caption;
        EXPECT_EQ(GetHotkey(QString::fromUtf8(c.Caption)), QString::fromUtf8(c.Hotkey)) << c.Caption;
    }
    // The match ignores case both ways: a lower-case key against an upper-case hotkey, and the
    // reverse.
    EXPECT_TRUE(IsAccel(u'f', QStringLiteral("&File")));
    EXPECT_TRUE(IsAccel(u'F', QStringLiteral("&file")));
    EXPECT_FALSE(IsAccel(u'i', QStringLiteral("&File")));
    // A doubled ampersand is no accelerator, so the ampersand itself never matches.
    EXPECT_FALSE(IsAccel(u'&', QStringLiteral("Tom && Jerry")));
}

// Counts change notifications. With Nest set, each notification calls Change again from inside, so
// the count shows whether the change guard lets that call back in.
struct TCountingTextControl : TCustomTextControl {
    using inherited = TCustomTextControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCountingTextControl>(); }
    int Changes = 0;
    bool Nest = false;

protected:
    void DoChanged() override
    {
        ++Changes;
        if (Nest)
            Change(); // never re-entered
        inherited::DoChanged();
    }
};

TEST(TextControlsTest, ChangesRunOnceAndNeverReenter)
{
    TCountingTextControl c;
    c.Nest = true;
    c.SetCaption(QStringLiteral("&Caption"));
    // One caption change gives one notification, even though the handler called Change again.
    EXPECT_EQ(c.Changes, 1);
    EXPECT_EQ(c.DisplayText(), QStringLiteral("Caption"));
    c.SetWordWrap(true);
    EXPECT_EQ(c.Changes, 2);
    c.SetWordWrap(true); // no change: nothing runs
    EXPECT_EQ(c.Changes, 2);
    c.SetTextAlign(Ui::TTextAlign::Trailing);
    EXPECT_EQ(c.Changes, 3);
    // ToString keeps the ampersand that DisplayText strips.
    EXPECT_EQ(c.ToString(), QStringLiteral("TCountingTextControl '&Caption'"));
}

// A list of strings as the smallest list control.
struct TStringListControl : TCustomListControl {
    using inherited = TCustomListControl;
    const TClassInfo* ClassType() const override { return ClassOf<TStringListControl>(); }
    QStringList Items;
    int Selected = -1;
    int32_t GetCount() const override { return int32_t(Items.size()); }
    int32_t GetItemIndex() const override { return Selected; }
    void SetItemIndex(int32_t v) override { Selected = v; }
    void AddItem(const QString& item, TObject*) override { Items << item; }
    void Clear() override { Items.clear(); }
    void ClearSelection() override { Selected = -1; }
    // Copies only the selected item; with no selection (-1), the destination gets nothing.
    void CopySelection(TCustomListControl* destination) override
    {
        if (Selected >= 0)
            destination->AddItem(Items[Selected], nullptr);
    }
    void DeleteSelected() override
    {
        // std::exchange resets the selection to -1 and hands the old index to removeAt, so the
        // removed item is never left selected.
        if (Selected >= 0)
            Items.removeAt(std::exchange(Selected, -1));
    }
    void SelectAll() override {}
};

TEST(TextControlsTest, MoveSelectionCopiesThenDeletes)
{
    TStringListControl from, to;
    from.Items = {QStringLiteral("a"), QStringLiteral("b")};
    from.SetItemIndex(1);
    // Index 1 is "b": it is first added to the destination and then removed from the source.
    from.MoveSelection(&to);
    EXPECT_EQ(from.Items, QStringList{QStringLiteral("a")});
    EXPECT_EQ(to.Items, QStringList{QStringLiteral("b")});
}

} // namespace
