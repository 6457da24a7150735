// The layout document: a new document, hit tests, zooms and the projection, loading flags and
// events, scroll codes, and pasting a copied shape.
#include "DtpTestSupport.h"

#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/WindowScrolling.h"

#include "Platform/Ui/Form.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

// Maps a page point through the projection matrix as a row vector: x·m11 + y·m21 + m31 and x·m12 +
// y·m22 + m32. For example, at zoom 2 scrolled to X 100, m11 is 2 and m31 is −100, so (50, 0)
// lands on device X 0.
TFloatPoint Device(const TdtpDocument& doc, double x, double y)
{
    const TMatrix& m = doc.ProjectionMatrix();
    return TFloatPoint{x * m.m11 + y * m.m21 + m.m31, x * m.m12 + y * m.m22 + m.m32};
}

TEST(DtpDocument, FreshDocument)
{
    auto doc = DtpTest::MakeDocument();
    ASSERT_EQ(doc->Pages().Count(), 1);
    const TPage* page = doc->CurrentPage();
    EXPECT_EQ(page->Width(), 960);
    EXPECT_EQ(page->Height(), 540);
    EXPECT_EQ(page->BackgroundColor(), 0xFFFFFF);
    EXPECT_EQ(page->BackgroundColorOverride(), clDtpNotSet);
    EXPECT_EQ(page->Shapes().Count(), 0);
    EXPECT_EQ(doc->Zoom(), 1.0);
    EXPECT_EQ(uint32_t(doc->WorkSpaceColor()), 0xFF00000Cu);
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(doc->Perform(CM_WANTSPECIALKEY, 0x25), 1) << "arrow keys are the document's";
    EXPECT_EQ(doc->Perform(CM_WANTSPECIALKEY, 0x09), 0);
}

// Shapes added later lie on top, so at (75, 75), inside both, the ellipse wins. Bounds exclude
// their right and bottom edge: 149.5 still hits it, 150 hits nothing.
TEST(DtpDocument, ShapeAtPosAnswersTheTopmost)
{
    auto doc = DtpTest::MakeDocument();
    TShapeCollection& shapes = doc->CurrentPage()->Shapes();
    TShape* a = shapes.AddShape(ClassOf<TRectangleShape>());
    TShape* b = shapes.AddShape(ClassOf<TEllipseShape>());
    for (TShape* s : {a, b})
        s->SetVisible(true);
    a->SetBounds(TRect{0, 0, 100, 100});
    b->SetBounds(TRect{50, 50, 150, 150});
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{75, 75}), b);
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{25, 25}), a);
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{149.5, 149.5}), b);
    EXPECT_EQ(doc->ShapeAtPos(TFloatPoint{150, 150}), nullptr);
}

// ZoomPageNoAspect fills the client on each axis separately, using one pixel less than its size.
// On 1920 × 1200 that gives 1919/960 and 1199/540, so the page corner (960, 540) lands on the last
// pixel, (1919, 1199).
TEST(DtpDocument, ZoomsAndProjection)
{
    auto doc = DtpTest::MakeDocument(1920, 1200);
    doc->ZoomPageNoAspect();
    EXPECT_EQ(doc->ResizeMode(), rmZoomPageNoAspect);
    EXPECT_DOUBLE_EQ(doc->Zoom(), 1919.0 / 960);
    EXPECT_DOUBLE_EQ(doc->ZoomY(), 1199.0 / 540);
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 0).Y, 0) << "not shifted vertically";
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 0).X, 0);
    EXPECT_DOUBLE_EQ(Device(*doc, 960, 540).X, 1919);
    EXPECT_DOUBLE_EQ(Device(*doc, 960, 540).Y, 1199);

    // A client wider than the page's aspect: centred horizontally, touching top and bottom.
    doc->SetBounds(0, 0, 2001, 541);
    // With a client of 2001 × 541 the height limits the zoom to 540/540 = 1. The page is then
    // centred horizontally: 2001/2 is 1000 in integer arithmetic, so its left edge is at 520 and
    // its right edge at 1480.
    doc->ZoomPage();
    EXPECT_EQ(doc->ResizeMode(), rmZoomPage);
    EXPECT_DOUBLE_EQ(doc->Zoom(), 1.0);
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 0).Y, 0);
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 540).Y, 540);
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 0).X, 2001 / 2 - 480);
    EXPECT_DOUBLE_EQ(Device(*doc, 960, 0).X, 2001 / 2 + 480);
    // A resize applies the mode again.
    doc->SetBounds(0, 0, 1001, 1000);
    // In the 1001 × 1000 client the width limits the zoom: 1000/960 ≈ 1.04 against 999/540 ≈ 1.85,
    // so the page starts at X 0.
    EXPECT_DOUBLE_EQ(doc->Zoom(), 1000.0 / 960);
    EXPECT_DOUBLE_EQ(Device(*doc, 0, 0).X, 0);

    int viewChanges = 0;
    doc->OnViewChanged = [&](TObject*) { ++viewChanges; };
    const struct {
        double Set, Got;
    } zooms[] = {{20, 10}, {0, 0.001}, {-3, 0.001}, {2.5, 2.5}, {std::nan(""), 1}};
    for (const auto& z : zooms) {
        doc->SetZoom(z.Set);
        EXPECT_EQ(doc->Zoom(), z.Got) << z.Set;
        EXPECT_EQ(doc->ResizeMode(), rmNone);
    }
    // From 1000/960 the set zooms land on 10, 0.001, 0.001, 2.5 and 1; only the repeat of 0.001 is
    // no change, so there are four events.
    EXPECT_EQ(viewChanges, 4) << "setting 0 after −3 changed nothing";
    doc->SetZoom(1.0 + 1e-14);
    EXPECT_EQ(viewChanges, 4) << "a change within a relative 1e-12 is none";
}

TEST(DtpDocument, ScrollCodes)
{
    auto doc = DtpTest::MakeDocument(400, 300);
    // Each scroll range is the page's pixel size minus one, and each page amount is the client
    // size, here 400 × 300.
    doc->SetZoom(2); // page 1920 × 1080 pixels: ranges 1919 and 1079, pages 400 and 300
    EXPECT_EQ(doc->ScrollBarMax(), (TSize{1919, 1079}));
    EXPECT_EQ(doc->PageAmount(), (TSize{400, 300}));
    // Each code goes in the low 16 bits of WPARAM, with the track position in the high bits. The
    // bottom is 1079 − 300 = 779, and page down from 1 gives 1 + 300 = 301.
    const struct {
        int Code;
        int32_t Track;
        int32_t Expected;
    } steps[] = {
        {0, 0, 0},       // line up at 0 stays
        {1, 0, 1},       // line down
        {3, 0, 301},     // page down
        {2, 0, 1},       // page up
        {2, 0, 0},       // page up, not below 0
        {5, 500, 500},   // thumb track
        {4, 600, 600},   // thumb position
        {7, 0, 779},     // bottom: range − page
        {3, 0, 779},     // page down, not above range − page
        {6, 0, 0},       // top
        {8, 0, 0},       // end scroll: nothing
    };
    for (const auto& s : steps) {
        doc->Perform(WM_VSCROLL, WPARAM(s.Code | (s.Track << 16)));
        EXPECT_EQ(doc->ScrollPos().Y, s.Expected) << "code " << s.Code;
    }
    doc->Perform(WM_HSCROLL, WPARAM(5 | (100 << 16)));
    EXPECT_EQ(doc->ScrollPos().X, 100);
    EXPECT_DOUBLE_EQ(Device(*doc, 50, 0).X, 0) << "the page moved by the scroll position";
    // At 0.5 the page is 480 × 270: X clamps from 100 to 479 − 400 = 79. Y stays 0, because the
    // range of 269 is smaller than the page of 300.
    doc->SetZoom(0.5); // 480 × 270 pixels: the positions clamp to range − page, at least 0
    EXPECT_EQ(doc->ScrollPos(), (TPoint{79, 0}));
}

TEST(DtpDocument, ScrollBarsOfTheWindow)
{
    auto doc = DtpTest::MakeDocument(400, 300);
    const HWND h = doc->Handle();
    doc->SetZoom(2);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // The window's own scroll bars take the document's ranges and page sizes, so Windows-style
    // scrolling code sees the same numbers.
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 1079);
    EXPECT_EQ(si.nPage, 300u);
    EXPECT_EQ(si.nPos, 0);
    ASSERT_TRUE(GetScrollInfo(h, SB_HORZ, si));
    EXPECT_EQ(si.nMax, 1919);
    doc->Perform(WM_VSCROLL, 3); // page down
    EXPECT_EQ(doc->ScrollPos().Y, 300);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 300) << "the bar follows";
    // The thumb codes take the bar's track position, not the message's 16 bits.
    SetScrollPos(h, SB_HORZ, 1234, TRUE_BOOL);
    doc->Perform(WM_HSCROLL, WPARAM(4 | (7 << 16)));
    EXPECT_EQ(doc->ScrollPos().X, 1234);
}

TEST(DtpDocument, ThePaintOfTheControlReachesItsWidget)
{
    DtpTest::Register();
    Ui::TForm form;
    form.SetBounds(0, 0, 500, 300);
    TdtpDocument doc;
    doc.SetParent(&form);
    doc.SetBounds(0, 0, 400, 300);
    doc.SetWorkSpaceColor(0x808080);
    doc.ZoomPage(); // 960 × 540 into 400 × 300: about 399 × 224, centred vertically
    auto* rect = static_cast<TRectangleShape*>(doc.CurrentPage()->Shapes().AddShape(ClassOf<TRectangleShape>()));
    rect->SetVisible(true);
    rect->SetBounds(TRect{0, 0, 480, 270});
    rect->SetFillColor(0x0000FF);
    // At about 0.416 zoom the page is roughly 399 × 224, with its top near 38. The half-page
    // rectangle then covers about x < 200 and 38 ≤ y < 150, which puts (300, 200) on the page and
    // (200, 10) in the work space. The low byte of a colour is red, so 0x0000FF paints pure red.
    const QImage image = doc.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(255, 0, 0)) << "the rectangle, on the widget";
    EXPECT_EQ(image.pixelColor(300, 200), QColor(Qt::white)) << "the page";
    EXPECT_EQ(image.pixelColor(200, 10), QColor(128, 128, 128)) << "the work space above the page";
}

// A shape that changes itself while it is read.
class TChangingShape : public TRectangleShape {
public:
    using inherited = TRectangleShape;
    const TClassInfo* ClassType() const override { return ClassOf<TChangingShape>(); }
    void Start() override { ++Started; }
    void LoadFromJSON(const TDtpJsonObject& obj) override
    {
        inherited::LoadFromJSON(obj);
        SetColor(0x123456);
    }
    int Started = 0;
};

TEST(DtpDocument, LoadingFiresNoChangeAndLeavesTheDocumentUnmodified)
{
    TdtpDocument::RegisterShape(ClassOf<TChangingShape>());
    auto doc = DtpTest::MakeDocument();
    int changes = 0;
    doc->OnShapeChanged = [&](TObject*, TShape*) { ++changes; };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("l.qvdtp"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"Pages": [{"pageclass": "TPage", "Width": 100, "Height": 100, "Shapes": [
            {"shapeclass": "TChangingShape"}, {"shapeclass": "TChangingShape"}]}]})");
    }
    // The modified flag and the out-of-range page index are set beforehand, so the test can check
    // that loading resets both.
    doc->SetModified(true);
    doc->SetCurrentPageIndex(3);
    doc->LoadFromFile(file);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(doc->FileName(), file);
    EXPECT_EQ(doc->CurrentPageIndex(), 0);
    auto* s = static_cast<TChangingShape*>(doc->CurrentPage()->Shapes().Items(1));
    EXPECT_EQ(s->Color(), 0x123456);
    doc->StartAll();
    // Loading alone does not start the shapes; StartAll starts each one once.
    EXPECT_EQ(s->Started, 1);
    s->SetLeft(5);
    // Once loading has finished, the same kind of change fires OnShapeChanged once and marks the
    // document modified.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(doc->Modified());

    // "{}" and "[]" keep the document: its pages, its file name and its modified flag.
    for (const char* text : {"{}", "[]"}) {
        QFile f(dir.filePath(QStringLiteral("bad.qvdtp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        try {
            // A document without a page array throws EDtpException and leaves everything as it
            // was. Loading() is false again after the throw.
            doc->LoadFromFile(f.fileName());
            ADD_FAILURE() << text;
        } catch (const EDtpException& e) {
            EXPECT_EQ(e.Message(), "Invalid Document");
        }
        EXPECT_EQ(doc->FileName(), file);
        EXPECT_TRUE(doc->Modified());
        EXPECT_EQ(doc->CurrentPage()->Shapes().Count(), 2);
        EXPECT_FALSE(doc->Loading());
    }
}

TEST(DtpDocument, NewClearAndPageIndex)
{
    auto doc = DtpTest::MakeDocument();
    doc->Pages().AddPage();
    // Index 5 is past the two pages, so CurrentPage is null and rendering must cope without a
    // page. New then brings back one page, index 0 and no file name.
    doc->SetCurrentPageIndex(5);
    EXPECT_EQ(doc->CurrentPage(), nullptr);
    ASSERT_NO_THROW(DtpTest::Render(*doc)) << "no current page: nothing but the tool is drawn";
    doc->New();
    EXPECT_EQ(doc->Pages().Count(), 1);
    EXPECT_EQ(doc->CurrentPageIndex(), 0);
    EXPECT_TRUE(doc->FileName().isEmpty());
}

TEST(DtpDocument, CopyAndPasteOffsets)
{
    auto doc = DtpTest::MakeDocument();
    TShapeCollection& shapes = doc->CurrentPage()->Shapes();
    auto* star = static_cast<TStarShape*>(shapes.AddShape(ClassOf<TStarShape>()));
    // The bounds are stored with right < left and bottom < top, and pasting keeps that order.
    star->SetBounds(TRect{130, 140, 30, 40});
    star->SetColor(0x00FF00);
    star->SetRotation(0.75);
    star->SetVisible(true);
    doc->SetSelectedShape(star);
    doc->Copy();
    ASSERT_TRUE(doc->CanPaste());
    doc->Paste();
    ASSERT_EQ(shapes.Count(), 2);
    auto* pasted = dynamic_cast<TStarShape*>(shapes.Items(1));
    ASSERT_NE(pasted, nullptr);
    // All four coordinates move by 15, so the smaller corner goes from (30, 40) to (45, 55).
    EXPECT_EQ(pasted->Bounds(), (TRect{145, 155, 45, 55})) << "selected shape's top-left + (15, 15)";
    EXPECT_EQ(pasted->Color(), 0x00FF00);
    EXPECT_EQ(pasted->Rotation(), 0.75) << "the rotation arrives through the clipboard's stream";
    EXPECT_EQ(doc->SelectedShape(), pasted);
    doc->SetSelectedShape(nullptr);
    doc->Paste();
    // With nothing selected, the copy is shifted so that its smaller corner (30, 40) sits at (0,
    // 0): 130 − 30 and 140 − 40 give 100.
    EXPECT_EQ(shapes.Items(2)->Bounds(), (TRect{100, 100, 0, 0})) << "nothing selected: at (0, 0)";
    doc->SetSelectedShape(shapes.Items(2));
    // Cut removes the selected shape, the third one, and clears the selection.
    doc->Cut();
    EXPECT_EQ(shapes.Count(), 2);
    EXPECT_EQ(doc->SelectedShape(), nullptr);
}

} // namespace
