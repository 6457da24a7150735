// The radio group on a pinned font: the button layout in columns, the clamped Columns and
// ItemIndex, items removed under the checked one, and a group that may not be modified.
#include "Compat/Controls/RadioGroup.h"

#include "Compat/Controls/Forms.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/TextShaper.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The pinned face under a family of its own, so that no installed font stands in for it.
const QString& PinnedFamily()
{
    static const QString family = [] {
        QFile f(QStringLiteral(QV_TEST_DATA "/fonts/LiberationSans-Regular.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return Ui::AddApplicationFontFile(o[QStringLiteral("file")].toString(), QStringLiteral("Quenvaro Group Sans"));
    }();
    return family;
}

class RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 500, 400);
        Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    template <class T = TRadioGroup> T* AddGroup(int items)
    {
        auto* g = new T(Form.get());
        g->SetParent(Form.get());
        g->Font().SetName(PinnedFamily());
        g->Font().SetSize(10);
        g->SetBounds(10, 10, 310, 200);
        for (int i = 0; i < items; ++i)
            g->Items()->Add(QStringLiteral("Item %1").arg(i));
        return g;
    }

    std::unique_ptr<TForm> Form;
};

TEST_F(RadioGroupTest, ButtonsFillColumnsTopDown)
{
    TRadioGroup* g = AddGroup(8);
    g->SetColumns(3);
    ASSERT_EQ(g->ButtonCount(), 8);
    // The pinned face at 10 points: text metrics height 15.
    HDC dc = GetDC(0);
    HGDIOBJ old = SelectObject(dc, g->Font().Handle());
    TEXTMETRICW tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(0, dc);
    ASSERT_EQ(tm.tmHeight, 15);
    // 3 per column; width (310 − 10) / 3 = 100; I = 200 − 15 − 5 = 180, height 180 / 3 = 60,
    // top margin 15 + (180 mod 3) / 2 + 1 = 16.
    const TRect expected[] = {
        {8, 16, 108, 76},    {8, 76, 108, 136},    {8, 136, 108, 196},
        {108, 16, 208, 76},  {108, 76, 208, 136},  {108, 136, 208, 196},
        {208, 16, 308, 76},  {208, 76, 308, 136},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->Buttons(i)->BoundsRect(), expected[i]);
        EXPECT_TRUE(g->Buttons(i)->Visible());
        EXPECT_EQ(g->Buttons(i)->Caption(), QStringLiteral("Item %1").arg(i));
    }
    // Resizing lays them out again: I = 117 − 20 = 97, height 32, top margin 15 + 1 / 2 + 1.
    g->SetHeight(117);
    EXPECT_EQ(g->Buttons(1)->BoundsRect(), (TRect{8, 16 + 32, 108, 16 + 64}));
}

TEST_F(RadioGroupTest, ColumnsAndItemIndexAreClamped)
{
    TRadioGroup* g = AddGroup(3);
    struct TCase {
        int32_t Set, Read;
    };
    for (const TCase& c : {TCase{0, 1}, TCase{17, 16}, TCase{-5, 1}, TCase{4, 4}}) {
        g->SetColumns(c.Set);
        EXPECT_EQ(g->Columns(), c.Read) << c.Set;
    }
    int clicks = 0;
    g->OnClick = [&](Ui::TControl*) { ++clicks; };
    g->SetItemIndex(10);
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_TRUE(g->Buttons(2)->Checked());
    // Checking the button clicks the group, as the class library's groups do.
    EXPECT_EQ(clicks, 1);
    g->SetItemIndex(-7);
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_FALSE(g->Buttons(2)->Checked());
    EXPECT_EQ(clicks, 1);

    // Removing items up to the checked one moves it to the last item left.
    g->Items()->Add(QStringLiteral("Item 3"));
    g->Items()->Add(QStringLiteral("Item 4"));
    g->SetItemIndex(4);
    EXPECT_EQ(clicks, 2);
    g->Items()->Delete(4);
    g->Items()->Delete(3);
    EXPECT_EQ(g->ButtonCount(), 3);
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_TRUE(g->Buttons(2)->Checked());
    EXPECT_EQ(clicks, 2); // moved by the items, not clicked

    // A click on a button checks it and clicks the group.
    g->Buttons(0)->Perform(CN_COMMAND, WPARAM(BN_CLICKED) << 16);
    EXPECT_EQ(g->ItemIndex(), 0);
    EXPECT_FALSE(g->Buttons(2)->Checked());
    EXPECT_EQ(clicks, 3);
}

class TReadOnlyGroup : public TRadioGroup {
public:
    using TRadioGroup::TRadioGroup;
    bool CanModify() override { return Modifiable; }
    bool Modifiable = true;
};

TEST_F(RadioGroupTest, AGroupThatMayNotChangeIgnoresClicksAndSpace)
{
    auto* g = AddGroup<TReadOnlyGroup>(3);
    g->SetItemIndex(0);
    g->Modifiable = false;
    int clicks = 0;
    g->OnClick = [&](Ui::TControl*) { ++clicks; };
    TGroupButton* b = g->Buttons(1);
    b->Perform(CN_COMMAND, WPARAM(BN_CLICKED) << 16);
    b->SetFocus();
    b->Perform(WM_KEYDOWN, VK_SPACE);
    b->Perform(WM_CHAR, u' ');
    b->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(g->ItemIndex(), 0);
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicks, 0);
    // Space's character is dropped too.
    QChar key(u' ');
    b->KeyPress(key);
    EXPECT_EQ(key, QChar(0));

    g->Modifiable = true;
    b->Perform(WM_KEYDOWN, VK_SPACE);
    b->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(g->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
}

} // namespace
