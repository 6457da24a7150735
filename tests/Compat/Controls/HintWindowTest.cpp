// The hint window's interface: which messages hide a hint, its window styles and hit test, and
// the size a caption gives it on a pinned font.
#include "Compat/Controls/HintWindow.h"

#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/TextShaper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each row is sent as a zeroed TMessage with only Msg set. IsHintMsg must answer the row's flag,
// and a failing row is reported in hex.
TEST(HintWindow, IsHintMsgTable)
{
    const struct {
        uint32_t Msg;
        bool Hides;
    } rows[] = {
        {0x0FF, false}, {0x100, true},  {0x101, true},  {0x109, true},  {0x10A, false}, {0x111, true},
        {0x112, false}, {0x200, false}, {0x201, true},  {0x20A, true},  {0x20E, true},  {0x20F, false},
        {0x0A0, true},  {0x0A1, false}, {CM_ACTIVATE, true}, {CM_DEACTIVATE, true}, {CM_APPKEYDOWN, true},
        {CM_APPSYSCOMMAND, true}, {CM_BASE + 0x02, false}, {WM_PAINT, false},
    };
    THintWindow hint;
    for (const auto& r : rows) {
        TMessage m{};
        m.Msg = r.Msg;
        EXPECT_EQ(hint.IsHintMsg(m), r.Hides) << std::hex << r.Msg;
    }
    // A default hint answers true to ShouldHideHint. CalcHintRect with a null data pointer keeps
    // the given width of 240 and a height of 0, even with a caption.
    EXPECT_TRUE(hint.ShouldHideHint());
    EXPECT_EQ(hint.CalcHintRect(240, QStringLiteral("Amazing Grace"), nullptr), (TRect{0, 0, 240, 0}));
}

TEST(HintWindow, APopUpThatThePointerGoesThrough)
{
    THintWindow hint;
    EXPECT_EQ(hint.Color(), TColor(0x80FFFF));
    // Creating the handle fills CreateParamsUsed with the parameters the window was made with;
    // releasing it afterwards must leave none allocated.
    hint.HandleNeeded();
    const TCreateParams& p = hint.CreateParamsUsed();
    EXPECT_EQ(p.Style, 0x80800000u);
    EXPECT_TRUE(p.WindowClass.style & 0x800);
    EXPECT_EQ(hint.Perform(WM_NCHITTEST, 0, 0), LRESULT(-1));
    hint.ReleaseHandle();
    EXPECT_FALSE(hint.HandleAllocated());
}

TEST(HintWindow, ACaptionSizesItToTheTextWithItsMargins)
{
    // The pinned face under a family of its own, so that no installed font stands in for it.
    QFile f(QStringLiteral(QV_TEST_DATA "/fonts/LiberationSans-Regular.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // Registers the font file named by the JSON's "file" entry under a new family, which the hint
    // and the canvas both use.
    const QString family = Ui::AddApplicationFontFile(o[QStringLiteral("file")].toString(), QStringLiteral("Quenvaro Hint Sans"));
    THintWindow hint;
    hint.Font().SetName(family);
    hint.Font().SetSize(10);
    const QString text = QStringLiteral("Next page: Amazing Grace");
    hint.SetCaption(text);
    // Measures the caption on a canvas over the screen DC with the same family and size; the
    // handle is cleared before the DC is released.
    const HDC dc = GetDC(0);
    TVCLCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font().SetName(family);
    canvas.Font().SetSize(10);
    const int w = canvas.TextWidth(text);
    const int h = canvas.TextHeight(text);
    canvas.SetHandle(0);
    ReleaseDC(0, dc);
    EXPECT_GT(w, 100);
    // The hint is the text plus 6 in width and 4 in height: a text of 150 by 16 gives 156 by 20.
    EXPECT_EQ(hint.Width(), w + 6);
    EXPECT_EQ(hint.Height(), h + 4);
}

} // namespace
