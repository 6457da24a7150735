/*
 * Implements the shape, paint box, image, bevel and panel controls: each declares its streamed
 * properties, sets its default bounds and control style in the constructor, and draws itself in
 * Paint on the control canvas. Property setters store the value and then either invalidate or, for
 * panels, realign and invalidate. TImage routes the picture's change and progress events back into
 * the control; they drive auto-size, the opaque style bit and repainting, and FDrawing stops a
 * change raised during Paint from requesting another paint. The panel's bevel and border widths
 * are used consistently by AdjustClientRect, Paint and WMWindowPosChanged, and FLastWidth and
 * FLastHeight carry the previous size between size changes.
 */
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/TextControls.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/Graphics/Metafile.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/GdiText.h"

#include <algorithm>
#include <cmath>

namespace {

// A system-colour reference rather than an RGB value; Paint resolves it with ColorToRGB at drawing
// time. The two style bits are the Windows plain-border window style and the sunken client-edge
// extended style.
constexpr TColor ButtonShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;

// Each name table is a function-local static, built on its first call and shared by every property
// declaration that uses it.
const TEnumNames& ShapeTypeNames()
{
    static const TEnumNames names(QStringLiteral("TShapeType"),
                                  {QStringLiteral("stRectangle"), QStringLiteral("stSquare"), QStringLiteral("stRoundRect"),
                                   QStringLiteral("stRoundSquare"), QStringLiteral("stEllipse"), QStringLiteral("stCircle")});
    return names;
}

const TEnumNames& BevelStyleNames()
{
    static const TEnumNames names(QStringLiteral("TBevelStyle"), {QStringLiteral("bsLowered"), QStringLiteral("bsRaised")});
    return names;
}

const TEnumNames& BevelShapeNames()
{
    static const TEnumNames names(QStringLiteral("TBevelShape"),
                                  {QStringLiteral("bsBox"), QStringLiteral("bsFrame"), QStringLiteral("bsTopLine"),
                                   QStringLiteral("bsBottomLine"), QStringLiteral("bsLeftLine"),
                                   QStringLiteral("bsRightLine"), QStringLiteral("bsSpacer")});
    return names;
}

const TEnumNames& BevelCutNames()
{
    static const TEnumNames names(QStringLiteral("TBevelCut"), {QStringLiteral("bvNone"), QStringLiteral("bvLowered"),
                                                                QStringLiteral("bvRaised"), QStringLiteral("bvSpace")});
    return names;
}

const TEnumNames& AlignmentNames()
{
    static const TEnumNames names(QStringLiteral("TAlignment"), {QStringLiteral("taLeftJustify"),
                                                                 QStringLiteral("taRightJustify"), QStringLiteral("taCenter")});
    return names;
}

const TEnumNames& VerticalAlignmentNames()
{
    static const TEnumNames names(QStringLiteral("TVerticalAlignment"),
                                  {QStringLiteral("taAlignTop"), QStringLiteral("taAlignBottom"),
                                   QStringLiteral("taVerticalCenter")});
    return names;
}

const TEnumNames& BorderStyleNames()
{
    static const TEnumNames names(QStringLiteral("TBorderStyle"), {QStringLiteral("bsNone"), QStringLiteral("bsSingle")});
    return names;
}

} // namespace

void Frame3D(TVCLCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width)
{
    canvas.Pen().SetWidth(1);
    // Right and Bottom are exclusive, so they are pulled in to the last pixel column and row
    // inside the rect; the increments after the loop undo this on the shrunken rect.
    --rect.Right;
    --rect.Bottom;
    for (int32_t i = 0; i < width; ++i) {
        canvas.Pen().SetColor(topColor);
        canvas.Polyline({{rect.Left, rect.Bottom}, {rect.Left, rect.Top}, {rect.Right, rect.Top}});
        canvas.Pen().SetColor(bottomColor);
        // The bottom edge runs to Left - 1 so that the line also covers the pixel in the left
        // column.
        canvas.Polyline({{rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left - 1, rect.Bottom}});
        rect = TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    }
    ++rect.Right;
    ++rect.Bottom;
}

// ---- TShape ----

void TShape::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Object("Brush", &TShape::Brush, &TShape::SetBrush);
    p.Object("Pen", &TShape::Pen, &TShape::SetPen);
    // A shape still at stRectangle matches the declared default.
    p.Enum("Shape", &TShape::Shape, &TShape::SetShape, ShapeTypeNames()).Default(stRectangle);
}

TShape::TShape(TComponent* owner) : TGraphicControl(owner)
{
    FControlStyle |= csReplicatable;
    SetBounds(0, 0, 65, 65);
    FPen = std::make_unique<TPen>();
    FPen->SetColor(clBlack);
    // The pen and brush are owned by the shape; any change to either of them only schedules a
    // repaint.
    FPen->OnChange = [this](TObject* sender) { StyleChanged(sender); };
    FBrush = std::make_unique<TKTBrush>();
    FBrush->SetColor(clWhite);
    FBrush->OnChange = [this](TObject* sender) { StyleChanged(sender); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType v)
{
    if (v == FShape)
        return;
    FShape = v;
    Invalidate();
}

void TShape::StyleChanged(TObject*) { Invalidate(); }

// Insets the box by half the pen width so a thick outline stays inside the control. Square,
// round-square and circle shapes are then centred on the shorter side. For example, 65x40 with pen
// 1 and stCircle gives w=65, h=40, s=40, x=12, so the result is {12,0,52,40}. A zero-width pen
// shrinks the box by one more pixel. Rounded shapes get a corner of s/4.
TShape::TGeometry TShape::Geometry(int32_t width, int32_t height, int32_t penWidth, TShapeType shape)
{
    int32_t x = penWidth / 2, y = x;
    int32_t w = width - penWidth + 1, h = height - penWidth + 1;
    if (penWidth == 0) {
        --w;
        --h;
    }
    const int32_t s = std::min(w, h);
    if (shape == stSquare || shape == stRoundSquare || shape == stCircle) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = s;
        h = s;
    }
    TGeometry g;
    g.Rect = TRect{x, y, x + w, y + h};
    if (shape == stRoundRect || shape == stRoundSquare)
        g.Corner = s / 4;
    return g;
}

void TShape::Paint()
{
    TControlCanvas& canvas = Canvas();
    canvas.SetPen(*FPen);
    canvas.SetBrush(*FBrush);
    const TGeometry g = Geometry(Width(), Height(), FPen->Width(), FShape);
    switch (FShape) {
    case stRectangle:
    case stSquare: canvas.Rectangle(g.Rect); break;
    case stRoundRect:
    case stRoundSquare: canvas.RoundRect(g.Rect, g.Corner, g.Corner); break;
    case stEllipse:
    case stCircle: canvas.Ellipse(g.Rect); break;
    }
}

// ---- TPaintBox ----

void TPaintBox::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Method("OnPaint", &TPaintBox::OnPaint);
}

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner)
{
    FControlStyle |= csReplicatable;
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint()
{
    TControlCanvas& canvas = Canvas();
    // The handler starts with the control's font and its colour as the brush; OnPaint does all of
    // the drawing.
    canvas.SetFont(Font());
    canvas.Brush().SetColor(Color());
    if (OnPaint)
        OnPaint(this);
}

// ---- TImage ----

void TImage::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Boolean("Center", &TImage::Center, &TImage::SetCenter).Default(0);
    p.Boolean("IncrementalDisplay", &TImage::IncrementalDisplay, &TImage::SetIncrementalDisplay).Default(0);
    p.Boolean("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(0);
    p.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(0);
    p.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(0);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner)
{
    FControlStyle |= csReplicatable | csPannable;
    SetBounds(0, 0, 105, 105);
    FPicture = std::make_unique<TPicture>();
    // The picture is owned by the image, and its events call back into this object, which is why
    // the destructor detaches them.
    FPicture->OnChange = [this](TObject* sender) { PictureChanged(sender); };
    FPicture->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& r,
                                  const QString& msg) { Progress(sender, stage, percent, redraw, r, msg); };
}

TImage::~TImage()
{
    // The picture's events must not reach a half-destroyed image.
    FPicture->OnChange = nullptr;
    FPicture->OnProgress = nullptr;
}

// With no graphic, assigns a blank bitmap of the control's size first. Any graphic that is not a
// bitmap, such as a metafile or an icon, makes this throw EInvalidOperation instead of returning a
// canvas.
TCanvasQuartzEx& TImage::ImageCanvas()
{
    if (!FPicture->Graphic()) {
        TBitmap bitmap(Width(), Height());
        FPicture->SetGraphic(&bitmap);
    }
    if (auto* b = dynamic_cast<TBitmap*>(FPicture->Graphic()))
        return b->Canvas();
    throw EInvalidOperation(QStringLiteral("Can only modify an image if it contains a bitmap"));
}

void TImage::SetCenter(bool v)
{
    if (v == FCenter)
        return;
    FCenter = v;
    // PictureChanged re-applies transparency, recomputes the opaque bit and repaints for the new
    // layout.
    PictureChanged(this);
}

void TImage::SetProportional(bool v)
{
    if (v == FProportional)
        return;
    FProportional = v;
    PictureChanged(this);
}

void TImage::SetStretch(bool v)
{
    if (v == FStretch)
        return;
    FStretch = v;
    PictureChanged(this);
}

void TImage::SetTransparent(bool v)
{
    if (v == FTransparent)
        return;
    FTransparent = v;
    PictureChanged(this);
}

// Scales only when Stretch is set, or when Proportional is set and the picture is larger than the
// client area, so with Proportional alone a small picture keeps its size. For example, a 200x100
// picture in a 100x100 client with Proportional gives ratio 2, w=100 and h=50; with Center the
// offsets are dx=0 and dy=25, giving {0,25,100,75}.
TRect TImage::DestRect() const
{
    int32_t w = FPicture->Width(), h = FPicture->Height();
    const TRect client = ClientRect();
    const int32_t cw = client.Width(), ch = client.Height();
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        // A picture with a zero side has no ratio, so it falls through to filling the whole client
        // area.
        if (FProportional && w > 0 && h > 0) {
            const double ratio = double(w) / double(h);
            if (w > h) {
                w = cw;
                h = int32_t(std::trunc(cw / ratio));
                if (h > ch) {
                    h = ch;
                    w = int32_t(std::trunc(ratio * ch));
                }
            } else {
                h = ch;
                w = int32_t(std::trunc(ratio * ch));
                if (w > cw) {
                    w = cw;
                    h = int32_t(std::trunc(cw / ratio));
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    if (FCenter) {
        // The offsets are negative when an unscaled picture is larger than the client area, which
        // centres the overflow on both sides.
        const int32_t dx = (cw - w) / 2, dy = (ch - h) / 2;
        r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    }
    return r;
}

bool TImage::CanAutoSize(int32_t& newWidth, int32_t& newHeight)
{
    // An empty picture leaves the proposed size untouched.
    if (FPicture->Width() <= 0 || FPicture->Height() <= 0)
        return true;
    const Ui::TAlignLayout align = Align();
    // Only the sides that the alignment leaves free follow the picture: left and right alignment
    // keep the height from the layout, and top and bottom alignment keep the width.
    if (align == Ui::TAlignLayout::None || align == Ui::TAlignLayout::Left || align == Ui::TAlignLayout::Right)
        newWidth = FPicture->Width();
    if (align == Ui::TAlignLayout::None || align == Ui::TAlignLayout::Top || align == Ui::TAlignLayout::Bottom)
        newHeight = FPicture->Height();
    return true;
}

void TImage::PictureChanged(TObject*)
{
    if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
    if (TGraphic* g = FPicture->Graphic()) {
        // Metafiles and icons keep their own transparency setting.
        if (!dynamic_cast<TMetafile*>(g) && !dynamic_cast<TIcon*>(g))
            g->SetTransparent(FTransparent);
        const TRect d = DestRect();
        // The image is marked opaque only when an untransparent graphic covers the whole control,
        // so its parent can skip painting behind it. Any gap or transparency clears the bit.
        if (!g->Transparent() && d.Left <= 0 && d.Top <= 0 && d.Right >= Width() && d.Bottom >= Height())
            FControlStyle |= csOpaque;
        else
            FControlStyle &= ~csOpaque;
    } else {
        FControlStyle &= ~csOpaque;
    }
    // A change raised while Paint is drawing does not schedule yet another repaint.
    if (!FDrawing)
        Invalidate();
}

void TImage::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                      const QString& msg)
{
    // Repaints during loading only when incremental display is on and the loader asks for a
    // redraw; OnProgress fires either way.
    if (FIncrementalDisplay && redrawNow)
        Invalidate();
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TImage::Paint()
{
    // The previous value is restored rather than cleared so that nested paints keep the flag, and
    // the catch block restores it before rethrowing when drawing fails.
    const bool saved = FDrawing;
    FDrawing = true;
    try {
        if (TGraphic* g = FPicture->Graphic())
            Canvas().StretchDraw(DestRect(), g);
    } catch (...) {
        FDrawing = saved;
        throw;
    }
    FDrawing = saved;
}

// ---- TBevel ----

void TBevel::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Enum("Shape", &TBevel::Shape, &TBevel::SetShape, BevelShapeNames()).Default(bsBox);
    p.Enum("Style", &TBevel::Style, &TBevel::SetStyle, BevelStyleNames()).Default(bsLowered);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner)
{
    FControlStyle |= csReplicatable;
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v)
{
    if (v == FShape)
        return;
    FShape = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v)
{
    if (v == FStyle)
        return;
    FStyle = v;
    Invalidate();
}

void TBevel::Paint()
{
    // A spacer only keeps room; it is visible at design time alone, which this program has not.
    if (FShape == bsSpacer)
        return;
    TControlCanvas& canvas = Canvas();
    canvas.Pen().SetWidth(1);
    // Lowered puts the shadow at the top and left with white at the bottom and right; raised swaps
    // the two colours.
    TColor color1 = ColorToRGB(FStyle == bsLowered ? ButtonShadow : clWhite);
    TColor color2 = ColorToRGB(FStyle == bsLowered ? clWhite : ButtonShadow);
    const auto line = [&](TColor color, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        canvas.Pen().SetColor(color);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    const auto bevelRect = [&](const TRect& r) {
        canvas.Pen().SetColor(color1);
        canvas.Polyline({{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}});
        canvas.Pen().SetColor(color2);
        canvas.Polyline({{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
    };
    const int32_t w = Width(), h = Height();
    switch (FShape) {
    case bsBox: bevelRect(TRect{0, 0, w - 1, h - 1}); break;
    case bsFrame: {
        // Draws an etched groove. The colour-swapped box at offset 1 puts white at the top and
        // left, then a box one pixel up and left is drawn entirely in the original first colour.
        // For a lowered style this gives a shadow line with a highlight just inside it.
        const TColor first = color1;
        std::swap(color1, color2);
        bevelRect(TRect{1, 1, w - 1, h - 1});
        color1 = first;
        color2 = first;
        bevelRect(TRect{0, 0, w - 2, h - 2});
        break;
    }
    case bsTopLine:
        line(color1, 0, 0, w, 0);
        line(color2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        // The bottom and right lines occupy the last two rows or columns, so they stay within the
        // control.
        line(color1, 0, h - 2, w, h - 2);
        line(color2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(color1, 0, 0, 0, h);
        line(color2, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(color1, w - 2, 0, w - 2, h);
        line(color2, w - 1, 0, w - 1, h);
        break;
    case bsSpacer: break;
    }
}

// ---- TCustomPanel ----

void TCustomPanel::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    // TAlignment is a scoped enum, so its default is converted explicitly.
    p.Enum("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment, AlignmentNames()).Default(int64_t(TAlignment::taCenter));
    p.Enum("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner, BevelCutNames()).Default(bvNone);
    p.Enum("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter, BevelCutNames()).Default(bvRaised);
    p.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    p.Integer("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    p.Enum("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle, BorderStyleNames()).Default(bsNone);
    p.Integer("Color", &TCustomPanel::Color, &TCustomPanel::SetColor).Named(ColorTypeName).Default(clBtnFace);
    p.Boolean("FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint).Default(1);
    p.Boolean("Locked", &TCustomPanel::Locked, &TCustomPanel::SetLocked).Default(0);
    p.Boolean("ParentBackground", &TCustomPanel::ParentBackground, &TCustomPanel::SetParentBackground).Default(1);
    p.Boolean("ShowCaption", &TCustomPanel::ShowCaption, &TCustomPanel::SetShowCaption).Default(1);
    p.Enum("VerticalAlignment", &TCustomPanel::VerticalAlignment, &TCustomPanel::SetVerticalAlignment,
           VerticalAlignmentNames())
        .Default(taVerticalCenter);
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner)
{
    // Assigns rather than adds, replacing every style bit the base class set.
    FControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks |
                    csReplicatable | csPannable | csGestures;
    FBevelInner = bvNone;
    FBevelOuter = bvRaised;
    FBevelWidth = 1;
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
    // SetParentBackground(true) clears the csOpaque bit just set above. The next line resets the
    // flag that this call set, leaving it as though no code had set ParentBackground yet.
    SetParentBackground(true);
    FParentBackgroundSet = false;
    // WMWindowPosChanged compares against these values to find which edge moved.
    FLastWidth = Width();
    FLastHeight = Height();
}

void TCustomPanel::RealignAndRepaint()
{
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v)
{
    // There is no equality check, so every call repaints.
    FAlignment = v;
    Invalidate();
}

void TCustomPanel::SetVerticalAlignment(TVerticalAlignment v)
{
    FVerticalAlignment = v;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v)
{
    FBevelInner = v;
    RealignAndRepaint();
}

void TCustomPanel::SetBevelOuter(TBevelCut v)
{
    FBevelOuter = v;
    RealignAndRepaint();
}

void TCustomPanel::SetBevelWidth(TBevelWidth v)
{
    FBevelWidth = v;
    RealignAndRepaint();
}

void TCustomPanel::SetBorderWidth(TBorderWidth v)
{
    FBorderWidth = v;
    // The platform aligns children inside the padding: the border keeps them off the edge.
    Padding().SetBounds(v, v, v, v);
    RealignAndRepaint();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v)
{
    if (v == FBorderStyle)
        return;
    FBorderStyle = v;
    // The border style is a window creation parameter, so an existing handle has to be recreated
    // for the change to show.
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

void TCustomPanel::SetShowCaption(bool v)
{
    if (v == FShowCaption)
        return;
    FShowCaption = v;
    Invalidate();
}

void TCustomPanel::SetParentBackground(bool v)
{
    // A panel that shows its parent's background cannot be marked opaque.
    if (v)
        FControlStyle &= ~csOpaque;
    else
        FControlStyle |= csOpaque;
    FParentBackgroundSet = true;
    inherited::SetParentBackground(v);
}

bool TCustomPanel::CanAutoSize(int32_t& newWidth, int32_t& newHeight)
{
    // Returning false refuses any auto-size while FAutoSizeDocking is set.
    if (FAutoSizeDocking)
        return false;
    return inherited::CanAutoSize(newWidth, newHeight);
}

void TCustomPanel::AdjustClientRect(TRect& rect)
{
    // Uses the same widths in the same total as Paint: outer bevel, then border, then inner bevel.
    // For example, border 2 with a raised outer bevel of width 1 gives an inset of 3, so
    // {0,0,185,41} becomes {3,3,182,38}.
    int32_t inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    rect = TRect{rect.Left + inset, rect.Top + inset, rect.Right - inset, rect.Bottom - inset};
}

void TCustomPanel::CreateParams(TCreateParams& params)
{
    inherited::CreateParams(params);
    if (FBorderStyle == bsSingle) {
        // With 3D controls the sunken client edge replaces the plain border bit; otherwise the
        // plain border is used.
        if (NewStyleControls() && FCtl3D) {
            params.Style &= ~WS_BORDER;
            params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            params.Style |= WS_BORDER;
        }
    }
    // Clearing redraw-on-resize leaves WMWindowPosChanged to decide what gets repainted after a
    // resize.
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::Paint()
{
    TControlCanvas& canvas = Canvas();
    TRect r = ClientRect();
    // Raised puts white at the top and shadow at the bottom; lowered swaps them.
    const auto colors = [](TBevelCut cut, TColor& top, TColor& bottom) {
        top = clWhite;
        bottom = ButtonShadow;
        if (cut == bvLowered)
            std::swap(top, bottom);
    };
    // r is passed by reference through each Frame3D and shrinks with every ring, so the fill and
    // the caption use only the interior.
    TColor top = 0, bottom = 0;
    if (FBevelOuter != bvNone) {
        colors(FBevelOuter, top, bottom);
        Frame3D(canvas, r, top, bottom, FBevelWidth);
    }
    // Themed drawing is not available here: the border is drawn in the panel's colour.
    Frame3D(canvas, r, Color(), Color(), FBorderWidth);
    if (FBevelInner != bvNone) {
        colors(FBevelInner, top, bottom);
        Frame3D(canvas, r, top, bottom, FBevelWidth);
    }
    canvas.Brush().SetColor(Color());
    canvas.FillRect(r);
    if (FShowCaption && !Caption().isEmpty()) {
        canvas.Brush().SetStyle(bsClear);
        canvas.SetFont(Font());
        canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
        // The entries pair with the order of the enum names in the tables above: top, bottom,
        // centre and left, right, centre.
        static constexpr uint32_t vertical[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
        static constexpr uint32_t horizontal[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
        const uint32_t flags =
            DrawTextBiDiModeFlags(DT_EXPANDTABS | DT_SINGLELINE | vertical[FVerticalAlignment] | horizontal[size_t(FAlignment)]);
        // A length of -1 draws the whole caption.
        DrawText(canvas.Handle(), Caption(), -1, r, flags);
    }
}

void TCustomPanel::WMWindowPosChanged(TMessage& m)
{
    // A caption's position depends on the size, so it forces a full repaint, just as FullRepaint
    // does.
    if (FFullRepaint || (FShowCaption && !Caption().isEmpty())) {
        Invalidate();
    } else {
        int32_t bevelPixels = FBorderWidth;
        if (FBevelInner != bvNone)
            bevelPixels += FBevelWidth;
        if (FBevelOuter != bvNone)
            bevelPixels += FBevelWidth;
        if (bevelPixels > 0) {
            // The message comes after the bounds changed: the size before is the one last seen,
            // and the bevel drawn along its right and bottom edges is repainted.
            if (Width() != FLastWidth) {
                // The strip covers the old right bevel plus one pixel. For example, a last width
                // of 185 with 1 bevel pixel invalidates x from 183 to 185.
                const TRect strip{FLastWidth - bevelPixels - 1, 0, FLastWidth, FLastHeight};
                InvalidateRect(&strip);
            }
            if (Height() != FLastHeight) {
                const TRect strip{0, FLastHeight - bevelPixels - 1, FLastWidth, FLastHeight};
                InvalidateRect(&strip);
            }
        }
    }
    // The size is recorded only after both strips have been computed from the old size.
    FLastWidth = Width();
    FLastHeight = Height();
    inherited::Dispatch(m);
}

void TCustomPanel::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_BORDERCHANGED:
        // The inherited handler runs first, then the panel repaints; the return keeps the message
        // from being dispatched a second time below.
        inherited::Dispatch(m);
        Invalidate();
        return;
    case CM_TEXTCHANGED: Invalidate(); break;
    case CM_CTL3DCHANGED:
        if (NewStyleControls() && FBorderStyle == bsSingle && HandleAllocated())
            RecreateWnd();
        break;
    // A locked panel answers 0 and an unlocked one answers 1; the message is not passed on.
    case CM_ISTOOLCONTROL: m.Result = FLocked ? 0 : 1; return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(m); return;
    default: break;
    }
    inherited::Dispatch(m);
}

// Makes the five controls known to the class registry by their types.
void RegisterExtCtrlsClasses()
{
    RegisterClass<TShape>();
    RegisterClass<TPaintBox>();
    RegisterClass<TImage>();
    RegisterClass<TBevel>();
    RegisterClass<TPanel>();
}
