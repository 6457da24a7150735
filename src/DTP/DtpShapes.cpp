/*
 * Implements the shapes of a layout page and the collection that holds them. Each shape keeps its
 * geometry in a TRect whose corners may be in either order: hit tests, moves and handles work on
 * the normalized rectangle, while drawing uses the stored corners. Setters end in Changed, which
 * reaches the document only through the owning TShapeCollection. Persistence goes through
 * TDtpJsonObject. Each class first calls its inherited SaveToJSON or LoadFromJSON and then adds
 * its own members. The collection writes each class name, which its LoadFromJSON later looks up
 * among the registered shapes.
 */
#include "DTP/DtpShapes.h"

#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/GdiShapes.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/Timers.h"
#include "DTP/DtpDocument.h"
#include "DTP/DtpUtil.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Streams.h"
#include "Presentation/KTGraphics.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cmath>

namespace QVdtp {

// ---------------------------------------------------------------------------------------------
// TShape

void TShape::DeclareProperties(TPropertyList& p)
{
    // The property list reads and writes through these getter/setter pairs, so a set made through
    // it notifies the document like a direct call.
    p.Float("AspectRatio", &TShape::AspectRatio, &TShape::SetAspectRatio);
    p.Float("Rotation", &TShape::Rotation, &TShape::SetRotation);
    p.Boolean("Visible", &TShape::Visible, &TShape::SetVisible);
}

TdtpDocument* TShape::Document() const
{
    auto* c = dynamic_cast<TShapeCollection*>(Collection());
    return c ? c->Document() : nullptr;
}

void TShape::SetAspectRatio(double v)
{
    // Setting an equal value does nothing, so repeated sets do not notify the document again.
    if (v != FAspectRatio) {
        FAspectRatio = v;
        Changed();
    }
}

void TShape::SetBounds(const TRect& r)
{
    if (!(r == FBounds)) {
        FBounds = r;
        Changed();
    }
}

void TShape::SetRotation(double v)
{
    if (v != FRotation) {
        FRotation = v;
        Changed();
    }
}

void TShape::SetVisible(bool v)
{
    if (v != FVisible) {
        FVisible = v;
        Changed();
    }
}

void TShape::Changed()
{
    // A shape that is not yet in a document's collection notifies nobody; LoadFromJSON below
    // relies on this while a shape is read.
    if (TdtpDocument* d = Document())
        d->ShapeChanged(this);
}

void TShape::MoveTo(const TPoint& p)
{
    // The normalized top-left is moved onto p while the corner order is kept. Bounds
    // (100,80,20,10) normalize to (20,10,100,80); MoveTo(0,0) gives dx=-20, dy=-10 and bounds
    // (80,70,0,0).
    const TRect n = NormalizeRect(FBounds);
    const int32_t dx = p.X - n.Left, dy = p.Y - n.Top;
    SetBounds(TRect{FBounds.Left + dx, FBounds.Top + dy, FBounds.Right + dx, FBounds.Bottom + dy});
}

void TShape::Normalize()
{
    SetBounds(NormalizeRect(FBounds));
}

bool TShape::PtInShape(const TFloatPoint& p) const
{
    const TRect n = NormalizeRect(FBounds);
    // A half-open test: a point on the right or bottom edge is outside, so two touching shapes do
    // not both take it.
    return p.X >= n.Left && p.X < n.Right && p.Y >= n.Top && p.Y < n.Bottom;
}

bool TShape::ShapeInRect(const TFloatRect& r) const
{
    // Only the argument is normalized. Both stored corners must lie inside, with right and bottom
    // exclusive, so a shape whose right edge equals the rectangle's right edge is not inside.
    const TFloatRect n = NormalizeRectF(r);
    auto inside = [&](double x, double y) { return x >= n.Left && x < n.Right && y >= n.Top && y < n.Bottom; };
    return inside(FBounds.Left, FBounds.Top) && inside(FBounds.Right, FBounds.Bottom);
}

void TShape::SaveToJSON(TDtpJsonObject& obj) const
{
    obj.SetNumber(QStringLiteral("AspectRatio"), FAspectRatio);
    obj.SetInteger(QStringLiteral("Left"), FBounds.Left);
    obj.SetInteger(QStringLiteral("Top"), FBounds.Top);
    obj.SetInteger(QStringLiteral("Right"), FBounds.Right);
    obj.SetInteger(QStringLiteral("Bottom"), FBounds.Bottom);
    obj.SetBool(QStringLiteral("Visible"), FVisible);
    // A turned shape keeps its turn (radians) through a save.
    if (FRotation != 0)
        obj.SetNumber(QStringLiteral("Rotation"), FRotation);
}

void TShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    // Missing members take these defaults: a 50 by 50 box at the origin, visible, aspect ratio 1.
    // Loading calls no Changed.
    FAspectRatio = obj.ReadNumber(QStringLiteral("AspectRatio"), 1.0);
    FBounds.Left = obj.ReadInteger(QStringLiteral("Left"), 0);
    FBounds.Top = obj.ReadInteger(QStringLiteral("Top"), 0);
    FBounds.Right = obj.ReadInteger(QStringLiteral("Right"), 50);
    FBounds.Bottom = obj.ReadInteger(QStringLiteral("Bottom"), 50);
    FVisible = obj.ReadBool(QStringLiteral("Visible"), true);
    FRotation = obj.ReadNumber(QStringLiteral("Rotation"), 0.0);
    if (!std::isfinite(FRotation))
        FRotation = 0;
}

void TShape::Assign(const TPersistent* source)
{
    if (auto* s = dynamic_cast<const TShape*>(source)) {
        // The copy is a JSON round trip, so each member the source writes is read back by the same
        // rules as a file. Members the source's class does not write take this class's load
        // defaults.
        TDtpJsonObject obj;
        s->SaveToJSON(obj);
        LoadFromJSON(obj);
        // One notification covers the whole copy, since LoadFromJSON itself notifies nobody.
        Changed();
        return;
    }
    inherited::Assign(source);
}

void TShape::DefineProperties(TFiler& filer)
{
    inherited::DefineProperties(filer);
    // The bounds are also streamed as one binary value: four 32-bit integers, 16 bytes, in the
    // order Left, Top, Right, Bottom.
    filer.DefineBinaryProperty(
        QStringLiteral("Bounds"),
        [this](TStream& s) {
            int32_t v[4];
            s.ReadBuffer(v, sizeof v);
            for (int32_t& x : v) // a stream from outside holds any value
                x = std::clamp(x, -DtpMaxCoordinate, DtpMaxCoordinate);
            FBounds = TRect{v[0], v[1], v[2], v[3]};
        },
        [this](TStream& s) {
            const int32_t v[4] = {FBounds.Left, FBounds.Top, FBounds.Right, FBounds.Bottom};
            s.WriteBuffer(v, sizeof v);
        },
        true);
}

void TShape::DrawFrame(TdtpCanvas& canvas)
{
    // The pen is saved and restored around the dotted frame; the white brush set here stays on the
    // canvas.
    TPen saved;
    saved.Assign(canvas.Pen());
    canvas.Brush().SetColor(clWhite);
    canvas.Pen().SetColor(0x808080);
    // In pmNotXor, drawing the same frame twice gives back the pixels beneath it.
    canvas.Pen().SetMode(pmNotXor);
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetWidth(1);
    if (IsLine()) {
        canvas.MoveTo(Left(), Top());
        canvas.LineTo(Right(), Bottom());
    } else {
        canvas.FrameRect(FBounds);
    }
    canvas.Pen().Assign(saved);
}

void TShape::DrawHandles(TdtpCanvas& canvas)
{
    TdtpDocument* d = Document();
    // The handle size follows the document's scale: scale 1.5 gives 6. Without a document it is 4.
    const int32_t size = RoundToInt(4 * (d ? d->ScaleFactorValue() : 1.0));
    DrawFrame(canvas);
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clWhite);
    canvas.DrawHandle(TopLeft(), size);
    canvas.DrawHandle(BottomRight(), size);
    // A line has handles only at its two ends. Other shapes add the two other corners and the four
    // edge midpoints, eight in all.
    if (IsLine())
        return;
    // The midpoints are taken in 64 bits so that the difference of far-apart corners cannot
    // overflow before halving: Left 10 and Right 110 give 60.
    const int32_t mid = int32_t(Left() + (int64_t(Right()) - Left()) / 2);
    const int32_t middle = int32_t(Top() + (int64_t(Bottom()) - Top()) / 2);
    for (const TPoint& p : {TPoint{Right(), Top()}, TPoint{Left(), Bottom()}, TPoint{mid, Top()}, TPoint{mid, Bottom()},
                            TPoint{Left(), middle}, TPoint{Right(), middle}})
        canvas.DrawHandle(p, size);
}

// ---------------------------------------------------------------------------------------------
// Coloured figures

void TColoredShape::DeclareProperties(TPropertyList& p)
{
    p.Integer("BorderWidth", &TColoredShape::BorderWidth, &TColoredShape::SetBorderWidth);
    p.Integer("Color", &TColoredShape::Color, &TColoredShape::SetColor);
    p.Integer("FillColor", &TColoredShape::FillColor, &TColoredShape::SetFillColor);
}

void TColoredShape::SetBorderWidth(int32_t v)
{
    // These setters notify on every call, even when the value is unchanged.
    FBorderWidth = v;
    Changed();
}

void TColoredShape::SetColor(TColor v)
{
    FColor = v;
    Changed();
}

void TColoredShape::SetFillColor(TColor v)
{
    FFillColor = v;
    Changed();
}

void TColoredShape::BeforeDraw(TdtpCanvas& canvas)
{
    // clDtpNotSet means no fill: the brush becomes clear and only the outline is drawn.
    if (FFillColor == clDtpNotSet)
        canvas.Brush().SetStyle(bsClear);
    else
        canvas.Brush().SetColor(FFillColor);
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetMode(pmCopy);
    canvas.Pen().SetColor(FColor);
    canvas.Pen().SetWidth(FBorderWidth);
}

void TColoredShape::AfterDraw(TdtpCanvas& canvas)
{
    // Only the width is put back to 1; the pen colour and style set in BeforeDraw stay.
    if (FBorderWidth != 1)
        canvas.Pen().SetWidth(1);
}

void TColoredShape::SaveToJSON(TDtpJsonObject& obj) const
{
    inherited::SaveToJSON(obj);
    obj.SetColorValue(QStringLiteral("FillColor"), FFillColor);
    obj.SetColorValue(QStringLiteral("Color"), FColor);
    obj.SetInteger(QStringLiteral("BorderWidth"), FBorderWidth);
}

void TColoredShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    inherited::LoadFromJSON(obj);
    // Missing members take these load defaults (fill white, colour 0, width 1), which differ from
    // the constructor's colour clWhite and unset fill.
    FFillColor = obj.GetColorValue(QStringLiteral("FillColor"), clWhite);
    FColor = obj.GetColorValue(QStringLiteral("Color"), 0);
    FBorderWidth = obj.ReadInteger(QStringLiteral("BorderWidth"), 1);
}

void TRectangleShape::Draw(TdtpCanvas& canvas, bool)
{
    canvas.Rectangle(FBounds);
}

void TEllipseShape::Draw(TdtpCanvas& canvas, bool)
{
    canvas.Ellipse(FBounds);
}

void TLineShape::Draw(TdtpCanvas& canvas, bool)
{
    canvas.MoveTo(Left(), Top());
    canvas.LineTo(Right(), Bottom());
}

bool TLineShape::PtInShape(const TFloatPoint& p) const
{
    TRect n = NormalizeRect(FBounds);
    // A line with an extent of 3 or less has its box widened by 2 on each side, so the box test
    // does not miss points just beside it.
    if (n.Right - n.Left <= 3) {
        n.Left -= 2;
        n.Right += 2;
    }
    if (n.Bottom - n.Top <= 3) {
        n.Top -= 2;
        n.Bottom += 2;
    }
    if (!(p.X >= n.Left && p.X < n.Right && p.Y >= n.Top && p.Y < n.Bottom))
        return false;
    // Example: the line (10,20)–(100,20) has height 0, so its box becomes Top 18, Bottom 22. The
    // point (50.4,21.3) rounds to (50,21), at distance 1 from the segment, below 3, so it hits.
    const TFloatPoint rounded{double(RoundToInt(p.X)), double(RoundToInt(p.Y))};
    return DistanceToSegment(rounded, TopLeft(), BottomRight()) < 3;
}

void TArrowShape::Draw(TdtpCanvas& canvas, bool)
{
    canvas.Pen().SetColor(FColor);
    canvas.Arrow(Left(), Top(), Right(), Bottom());
}

int32_t TStarShape::OuterRadius() const
{
    const TPoint c = RectCenter(FBounds);
    // The radius is the smaller half-extent, so the star fits a box that is not square. Bounds
    // (0,0,100,60) give centre (50,30) and radius min(30,50) = 30; abs keeps reversed corners
    // positive.
    return std::min(std::abs(Top() - c.Y), std::abs(Right() - c.X));
}

int32_t TStarShape::InnerRadius() const
{
    // The inner radius is 0.4 of the outer, rounded: outer 30 gives 12.
    return RoundToInt(0.4 * OuterRadius());
}

std::vector<TPoint> TStarShape::Vertices() const
{
    const TPoint c = RectCenter(FBounds);
    const double outer = OuterRadius(), inner = InnerRadius();
    // Angles from straight up, clockwise on the screen (y grows downwards).
    auto at = [&](double degrees, double radius) {
        const double a = degrees * M_PI / 180;
        return TPoint{RoundToInt(c.X + radius * std::sin(a)), RoundToInt(c.Y - radius * std::cos(a))};
    };
    std::vector<TPoint> v;
    // The first vertex is the inner one at −30°. Outer vertices follow at 0°, 60° … 300°, with
    // inner ones between them up to 270°: twelve in all. Bounds (0,0,100,100) give centre (50,50),
    // outer 50 and inner 20, so the first vertex is (40,33) and the second (50,0).
    v.push_back(at(-30, inner));
    for (int k = 0; k < 6; ++k) {
        v.push_back(at(k * 60, outer));
        if (k < 5)
            v.push_back(at(k * 60 + 30, inner));
    }
    return v;
}

void TStarShape::Draw(TdtpCanvas& canvas, bool)
{
    const std::vector<TPoint> v = Vertices();
    // The outline becomes a path closed back to the first vertex, then is stroked and filled in
    // one call with the current pen and brush.
    canvas.BeginPath();
    canvas.MoveTo(v[0].X, v[0].Y);
    for (size_t i = 1; i < v.size(); ++i)
        canvas.LineTo(v[i].X, v[i].Y);
    canvas.LineTo(v[0].X, v[0].Y);
    canvas.EndPath();
    canvas.StrokeAndFillPath();
}

// ---------------------------------------------------------------------------------------------
// Picture

void TBitmapShape::DeclareProperties(TPropertyList& p)
{
    p.String("ImageFileName", &TBitmapShape::ImageFileName, &TBitmapShape::SetImageFileName);
}

// The TPicture lives as long as the shape, so the methods below use FBitmap without a check.
TBitmapShape::TBitmapShape() : FBitmap(std::make_unique<TPicture>()) {}
TBitmapShape::~TBitmapShape() = default;

void TBitmapShape::SetImageFileName(const QString& v)
{
    if (v == FImageFileName)
        return;
    FImageFileName = v;
    // A new name is a new picture: the old one goes, the new file is tried on the next paint.
    FBitmap->SetGraphic(nullptr);
    FLoadTried = false;
    FLoadError.clear();
    Changed();
}

TGraphic* TBitmapShape::Graphic() const { return FBitmap->Graphic(); }

void TBitmapShape::SetGraphic(TGraphic* graphic)
{
    FBitmap->SetGraphic(graphic);
    // A graphic set directly counts as tried, so EnsureLoaded never replaces it from the file,
    // even when it is empty.
    FLoadTried = true;
    Changed();
}

void TBitmapShape::EnsureLoaded()
{
    // A loaded, non-empty picture is kept. An earlier attempt or an empty name stops here, so a
    // file is read at most once per name.
    if (FBitmap->Graphic() && !FBitmap->Graphic()->Empty())
        return;
    if (FLoadTried || FImageFileName.isEmpty())
        return;
    FLoadTried = true;
    // Only a regular local file: no address of another scheme, no device or pipe that a read
    // would wait on. The picture decoder holds the picture to its size limits.
    const QFileInfo info(FImageFileName);
    // Names containing "://", missing paths and anything that is not a regular file are turned
    // away without setting LoadError.
    if (FImageFileName.contains(QStringLiteral("://")) || !info.exists() || !info.isFile())
        return; // a missing file shows the placeholder, as it always did
    try {
        FBitmap->LoadFromFile(info.absoluteFilePath());
    } catch (const Exception& e) {
        // A failure raised as Exception empties the picture and keeps its message in LoadError;
        // FLoadTried is already set, so no retry follows.
        FBitmap->SetGraphic(nullptr);
        FLoadError = e.Message();
        return;
    }
    // The aspect ratio follows the picture as height over width: 800 by 600 gives 0.75. A zero
    // width leaves it unchanged.
    if (FBitmap->Width() != 0)
        FAspectRatio = double(FBitmap->Height()) / FBitmap->Width(); // no Changed: a derived value
}

void TBitmapShape::Draw(TdtpCanvas& canvas, bool)
{
    EnsureLoaded();
    TGraphic* g = FBitmap->Graphic();
    if (g && !g->Empty()) {
        canvas.StretchDraw(FBounds, g);
        return;
    }
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clWhite);
    canvas.Rectangle(FBounds);
    // The font is saved and restored so the placeholder's Arial at height 24 does not reach later
    // shapes; the pen and brush changes stay.
    TFont saved;
    saved.Assign(canvas.Font());
    canvas.Brush().SetStyle(bsClear); // the text must not paint over the frame
    canvas.Font().SetName(QStringLiteral("Arial"));
    canvas.Font().SetHeight(24);
    canvas.TextRect(NormalizeRect(FBounds), Left() + 10, Top() + 10, QStringLiteral("Place image here"));
    canvas.Font().Assign(saved);
}

void TBitmapShape::SaveToJSON(TDtpJsonObject& obj) const
{
    inherited::SaveToJSON(obj);
    obj.SetString(QStringLiteral("ImageFileName"), FImageFileName);
}

void TBitmapShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    inherited::LoadFromJSON(obj);
    const QString name = obj.ReadString(QStringLiteral("ImageFileName"), QString());
    // Only a different name drops the picture, so loading the same name again keeps a picture
    // already decoded.
    if (name != FImageFileName) {
        FImageFileName = name;
        FBitmap->SetGraphic(nullptr);
        FLoadTried = false;
        FLoadError.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Text

const TEnumNames& AlignmentNames()
{
    // A function-local static, built once on first call and shared by every caller.
    static const TEnumNames names(QStringLiteral("TAlignment"),
                                  {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"), QStringLiteral("taCenter")});
    return names;
}

const TEnumNames& FontStyleNames()
{
    static const TEnumNames names(QStringLiteral("TFontStyle"), {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                                                 QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")});
    return names;
}

void TBaseTextShape::DeclareProperties(TPropertyList& p)
{
    p.Integer("Color", &TBaseTextShape::Color, &TBaseTextShape::SetColor);
    p.Integer("FillColor", &TBaseTextShape::FillColor, &TBaseTextShape::SetFillColor);
    p.Enum("TextAlign", &TBaseTextShape::TextAlign, &TBaseTextShape::SetTextAlign, AlignmentNames());
    p.Set("FontStyle", &TBaseTextShape::FontStyle, &TBaseTextShape::SetFontStyle, FontStyleNames());
    p.Integer("FontSize", &TBaseTextShape::FontSize, &TBaseTextShape::SetFontSize);
    p.String("FontName", &TBaseTextShape::FontName, &TBaseTextShape::SetFontName);
}

void TBaseTextShape::SetColor(TColor v)
{
    if (v != FColor) {
        FColor = v;
        Changed();
    }
}

void TBaseTextShape::SetFillColor(TColor v)
{
    if (v != FFillColor) {
        FFillColor = v;
        Changed();
    }
}

void TBaseTextShape::SetTextAlign(TDtpAlignment v)
{
    if (v > TDtpAlignment::Center)
        v = TDtpAlignment::LeftJustify; // a stream from outside may hold any ordinal
    if (v != FTextAlign) {
        FTextAlign = v;
        Changed();
    }
}

void TBaseTextShape::SetFontStyle(TFontStyles v)
{
    if (v != FFontStyle) {
        FFontStyle = v;
        Changed();
    }
}

void TBaseTextShape::SetFontSize(int32_t v)
{
    // The size is clamped before the comparison, so an out-of-range value from a stream is stored
    // clamped.
    v = std::clamp(v, -DtpMaxCoordinate, DtpMaxCoordinate);
    if (v != FFontSize) {
        FFontSize = v;
        Changed();
    }
}

void TBaseTextShape::SetFontName(const QString& v)
{
    if (v != FFontName) {
        FFontName = v;
        Changed();
    }
}

// Points scaled by 96/72 and negated: size 48 gives −64, size 12 gives −16.
int32_t TBaseTextShape::FontHeight() const { return -MulDiv(FFontSize, 96, 72); }

static const QStringList& AlignmentTexts()
{
    // The file spells the alignment with these words, and the index in this list is the
    // TDtpAlignment ordinal written and read below.
    static const QStringList texts{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
    return texts;
}

void TBaseTextShape::SaveToJSON(TDtpJsonObject& obj) const
{
    inherited::SaveToJSON(obj);
    obj.SetColorValue(QStringLiteral("Color"), FColor);
    obj.SetColorValue(QStringLiteral("FillColor"), FFillColor);
    // An ordinal outside the list is written as "Left".
    obj.SetString(QStringLiteral("TextAlign"), AlignmentTexts().value(int(FTextAlign), AlignmentTexts()[0]));
    obj.SetInteger(QStringLiteral("FontSize"), FFontSize);
    // Styles are written as letters in the fixed order B, U, I, S: bold with italic gives "BI", no
    // style gives "".
    QString style;
    if (FFontStyle & FontStyleBit(fsBold))
        style += u'B';
    if (FFontStyle & FontStyleBit(fsUnderline))
        style += u'U';
    if (FFontStyle & FontStyleBit(fsItalic))
        style += u'I';
    if (FFontStyle & FontStyleBit(fsStrikeOut))
        style += u'S';
    obj.SetString(QStringLiteral("FontStyle"), style);
    obj.SetString(QStringLiteral("FontName"), FFontName);
}

void TBaseTextShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    inherited::LoadFromJSON(obj);
    FColor = obj.GetColorValue(QStringLiteral("Color"), 0);
    // Load defaults differ from the constructor's: colour 0 instead of clWhite and font name
    // "Default" instead of "Arial"; the fill stays unset.
    FFillColor = obj.GetColorValue(QStringLiteral("FillColor"), clDtpNotSet);
    const QString align = obj.ReadString(QStringLiteral("TextAlign"), QStringLiteral("Left"));
    FTextAlign = TDtpAlignment::LeftJustify; // a text that names no alignment reads as left
    // Matching ignores case, so "center" reads as Center; an unknown word keeps the left alignment
    // set above.
    for (int i = 0; i < AlignmentTexts().size(); ++i)
        if (align.compare(AlignmentTexts()[i], Qt::CaseInsensitive) == 0)
            FTextAlign = TDtpAlignment(i);
    FFontSize = obj.ReadInteger(QStringLiteral("FontSize"), 48);
    const QString style = obj.ReadString(QStringLiteral("FontStyle"), QString());
    FFontStyle = 0;
    // Letters match case-sensitively and in any order, and other characters are ignored: "IB"
    // gives bold and italic, "ib" gives no style.
    for (QChar c : style) {
        if (c == u'B')
            FFontStyle |= FontStyleBit(fsBold);
        else if (c == u'I')
            FFontStyle |= FontStyleBit(fsItalic);
        else if (c == u'U')
            FFontStyle |= FontStyleBit(fsUnderline);
        else if (c == u'S')
            FFontStyle |= FontStyleBit(fsStrikeOut);
    }
    FFontName = obj.ReadString(QStringLiteral("FontName"), QStringLiteral("Default"));
}

void TBaseTextShape::DrawText(TdtpCanvas& canvas, const QString& text)
{
    // The box is filled only when a fill colour is set. The brush is then cleared so the text
    // itself paints no background.
    if (FFillColor != clDtpNotSet) {
        canvas.Brush().SetColor(FFillColor);
        canvas.FillRect(FBounds);
    }
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetColor(FColor);
    canvas.Font().SetSize(FFontSize);
    canvas.Font().SetHeight(FontHeight());
    // The font is saved after colour, size and height are set, so the restore at the end undoes
    // only the name and style.
    TFont saved;
    saved.Assign(canvas.Font());
    canvas.Font().SetName(FFontName);
    canvas.Font().SetStyle(FFontStyle);
    canvas.TextRectWrapped(FBounds, Left(), Top(), text, FTextAlign);
    canvas.Font().Assign(saved);
}

void TBaseTextShape::DrawDesign(TdtpCanvas& canvas, bool selected)
{
    // A selected text shape draws nothing here; an unselected one gets the dotted frame, so its
    // box stays visible.
    if (!selected)
        DrawFrame(canvas);
}

void TTextShape::DeclareProperties(TPropertyList& p)
{
    p.String("Text", &TTextShape::Text, &TTextShape::SetText);
}

void TTextShape::SetText(const QString& v)
{
    if (v != FText) {
        FText = v;
        Changed();
    }
}

void TTextShape::Draw(TdtpCanvas& canvas, bool)
{
    DrawText(canvas, FText);
}

void TTextShape::SaveToJSON(TDtpJsonObject& obj) const
{
    inherited::SaveToJSON(obj);
    obj.SetString(QStringLiteral("Text"), FText);
}

void TTextShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    inherited::LoadFromJSON(obj);
    FText = obj.ReadString(QStringLiteral("Text"), QString());
}

void TQVHtmlTextShape::DeclareProperties(TPropertyList& p)
{
    p.String("HTML", &TQVHtmlTextShape::HTML, &TQVHtmlTextShape::SetHTML);
}

void TQVHtmlTextShape::SetHTML(const QString& v)
{
    FHTML = v;
    Changed();
}

void TQVHtmlTextShape::Draw(TdtpCanvas& canvas, bool)
{
    canvas.Brush().SetStyle(bsClear);
    const TRect n = NormalizeRect(FBounds);
    // The clip must be given in device coordinates, so the page rectangle goes through the canvas
    // matrix and is normalized again in case the transform flips it.
    const TRect device = NormalizeRect(TransformRect(n, canvas.Matrix()));
    HDC dc = canvas.Handle();
    // The device context is saved before clipping and restored on the normal path and the
    // exception path alike, so the clip never outlasts this call.
    const int32_t state = SaveDC(dc);
    IntersectClipRect(dc, device.Left, device.Top, device.Right, device.Bottom);
    try {
        KTGraphics::TCanvasHelper helper(std::make_unique<TdtpCanvasRender>(canvas));
        helper.SetBounds(n);
        helper.Cmd(QStringLiteral("</c:clWhite>") + FHTML);
        helper.Draw();
    } catch (...) {
        RestoreDC(dc, state);
        throw;
    }
    RestoreDC(dc, state);
}

void TQVHtmlTextShape::SaveToJSON(TDtpJsonObject& obj) const
{
    inherited::SaveToJSON(obj);
    obj.SetString(QStringLiteral("HTML"), FHTML);
}

void TQVHtmlTextShape::LoadFromJSON(const TDtpJsonObject& obj)
{
    inherited::LoadFromJSON(obj);
    FHTML = obj.ReadString(QStringLiteral("HTML"), QString());
}

// ---------------------------------------------------------------------------------------------
// Clock

namespace {
QHash<uint64_t, TClockShape*>& ClockTimers()
{
    // Each timer id maps to the clock shape that owns that timer.
    static QHash<uint64_t, TClockShape*> timers;
    return timers;
}

void ClockTimerProc(HWND, UINT, uint64_t id, DWORD)
{
    // An id not in the table gives nullptr, so a tick after the destructor removed its id does
    // nothing.
    if (TClockShape* c = ClockTimers().value(id))
        c->Tick();
}
} // namespace

TClockShape::TClockShape()
{
    // A 1000 ms timer with no window; when SetTimer returns 0 the shape is not registered and
    // never ticks.
    FTimer = SetTimer(0, 0, 1000, &ClockTimerProc);
    if (FTimer)
        ClockTimers().insert(FTimer, this);
}

TClockShape::~TClockShape()
{
    if (FTimer) {
        // The id leaves the table before the timer is killed, so no tick reaches the shape being
        // destroyed.
        ClockTimers().remove(FTimer);
        KillTimer(0, FTimer);
    }
}

void TClockShape::Tick()
{
    // Each tick repaints the document, which draws the new time; a clock outside a document does
    // nothing.
    if (TdtpDocument* d = Document())
        d->Invalidate();
}

QString TClockShape::TimeText()
{
    // The locale's long time format without the time zone, as the system's long time shows.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing each 't' drops the time-zone field, and trimmed removes the space left behind:
    // "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(u't');
    return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

void TClockShape::Draw(TdtpCanvas& canvas, bool)
{
    DrawText(canvas, TimeText());
}

// ---------------------------------------------------------------------------------------------
// TShapeCollection

TShapeCollection::TShapeCollection(TdtpDocument* document, TPage* page)
    : TCollection(ClassOf<TShape>()), FDocument(document), FPage(page)
{
}

TdtpDocument* TShapeCollection::Document() const
{
    // An explicit document wins; otherwise the page's document, else nullptr.
    return FDocument ? FDocument : FPage ? FPage->Document() : nullptr;
}

TShape* TShapeCollection::AddShape(const TClassInfo* shapeClass)
{
    // The class must derive from TShape, since the new instance is cast to TShape below.
    RtlAssert(shapeClass && shapeClass->InheritsFrom(ClassOf<TShape>()), QStringLiteral("AddShape: no shape class"));
    auto* shape = static_cast<TShape*>(shapeClass->CreateInstance());
    // From here the collection owns the shape, which keeps its constructor defaults.
    shape->SetCollection(this);
    return shape;
}

void TShapeCollection::SaveToJSON(std::vector<TDtpJsonValue>& array) const
{
    for (int i = 0; i < Count(); ++i) {
        TDtpJsonObject obj;
        // The class name is set first, so it leads each object's members; the array is appended
        // to, not cleared.
        obj.SetString(QStringLiteral("shapeclass"), Items(i)->ClassName());
        Items(i)->SaveToJSON(obj);
        array.push_back(TDtpJsonValue::Object(std::move(obj)));
    }
}

void TShapeCollection::LoadFromJSON(const std::vector<TDtpJsonValue>& array)
{
    // Loading replaces the page's shapes. Entries that are not objects, or whose class is not
    // registered, are skipped. An entry without a class name raises EDtpJsonError and leaves the
    // shapes read so far in place.
    Clear();
    for (const TDtpJsonValue& v : array) {
        const TDtpJsonObject* obj = v.AsObject();
        if (!obj)
            continue;
        // Names are looked up without regard to case, so the "shapeclass" member written by
        // SaveToJSON is found.
        const TClassInfo* cls = RegisteredShapes().Get(obj->RequiredString(QStringLiteral("ShapeClass")));
        if (!cls)
            continue;
        // The unique_ptr frees the shape if LoadFromJSON throws; the collection takes it only
        // after a successful load.
        std::unique_ptr<TShape> shape(static_cast<TShape*>(cls->CreateInstance()));
        shape->LoadFromJSON(*obj);
        shape.release()->SetCollection(this);
    }
}

} // namespace QVdtp
