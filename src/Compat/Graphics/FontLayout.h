// Font layouts: measuring and drawing text for the whole drawing layer, and the bounded cache of layouts.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPainterPath;
namespace Ui {
class TPlatformCanvas;
class TTextFace;
struct TShapedText;
}

using HFONT = HGDIOBJ;

// The platform's text alignment: 0 centre, 1 leading (left or top), 2 trailing (right or bottom).
enum TTextAlign : uint8_t { taCenter = 0, taLeading = 1, taTrailing = 2 };

// One shaped face (family and weight/slant) with a bounded cache of the runs laid out in it,
// shared by all layouts of that face whatever their size.
struct TQVFontFace;

// One font (face name as requested, size in points = pixels, style) with its metrics. Text is
// measured as Qt lays it out (shaped, with fallback fonts for missing characters, kerning), and
// drawn from the very same layout, so text drawn in the rectangle it was measured for fits.
// Main thread only.
class TQVFontLayout {
public:
    TQVFontLayout(const QString& name, TFontStyles style, float size, std::shared_ptr<TQVFontFace> face);
    ~TQVFontLayout();

    int32_t TextWidth(const QString& text);
    float TextWidthF(const QString& text);
    int32_t TextHeight() const { return FHeight; }
    // Fit: how many UTF-16 units fit into maxExtent (a cluster is never split); Dx: the rounded
    // running advance after each unit; size: (rounded total, line height).
    bool GetTextExtentExPoint(const QString& text, int32_t maxExtent, int32_t* fit, std::vector<int32_t>* dx, TSize& size);
    // Sets r's right and bottom to the extent of the text broken into lines at r's width.
    void MeasureText(TRect& r, const QString& text, bool wordWrap);
    void MeasureText(TRectF& r, const QString& text, bool wordWrap);
    // The lines MeasureText and TextRect break the text into.
    QStringList BreakLines(const QString& text, int32_t maxWidth, bool wordWrap);
    // Draws one line with (x, y) the top left of its cell; dx gives each unit's advance.
    void TextOut(QPainter& context, int32_t x, int32_t y, const QString& text, TColor color,
                 const std::vector<int32_t>* dx = nullptr);
    // Draws the text broken into lines and aligned in r (alignment beyond 0..2 raises
    // EQVMACNotImplemented "unknown TextAlign"); a block taller than r starts at r's top.
    void TextRect(QPainter& context, const TRect& r, const QString& text, bool wordWrap, int hAlign, int vAlign, TColor color);
    // GetGlyphOutline in its native form: the size of the outline with bufSize 0, the outline
    // written when the buffer is large enough, GDI_ERROR (−1) otherwise.
    int32_t GetGlyphOutline(char16_t ch, uint32_t bufSize, void* buffer);
    // The glyph outlines of one line as a path, placed as TextOut(x, y) draws it ((x, y) the top
    // left of its cell), so a filled and stroked path lies exactly on the drawn text.
    QPainterPath TextPath(const QString& text, double x, double y);

    // A table of the font file that stands behind the layout ("head", "glyf" …): tells which file
    // the face name was resolved to.
    QByteArray FontTable(const char* tag) const;
    const QString& FontName() const { return FFontName; }
    const QString& FontFamilyName() const { return FFontFamilyName; }
    const QString& FontStyleName() const { return FFontStyleName; }
    const QString& FontFullName() const { return FFontFullName; }
    float FontSize() const { return FFontSize; }
    TFontStyles FontStyle() const { return FFontStyle; }
    int32_t Ascent() const { return FAscent; }
    int32_t Descent() const { return FDescent; }
    int32_t Height() const { return FHeight; }
    int32_t Leading() const { return FLeading; }
    int32_t ExternalLeading() const { return FExternalLeading; }
    int32_t CapHeight() const { return FCapHeight; }
    int32_t XHeight() const { return FXHeight; }
    float AveCharWidth() const { return FAveCharWidth; }
    float MaxCharWidth() const { return FMaxCharWidth; }
    float Overhang() const { return FOverhang; }
    uint64_t UnitsPerEM() const { return FUnitsPerEM; }
    int32_t UnderlinePos() const { return FUnderlinePos; }
    int32_t UnderlineThickness() const { return FUnderlineThickness; }
    const TRect& BBox() const { return FBBox; }
    int32_t ItalicAngle() const { return FItalicAngle; }
    int32_t Orientation() const { return FOrientation; }
    void SetOrientation(int32_t v) { FOrientation = v; }

    uint64_t LastUse = 0; // the cache's recency stamp

private:
    std::shared_ptr<const Ui::TShapedText> Shaped(const QString& text);
    QString PrepareText(const QString& text) const;
    int32_t BreakPosition(const QString& text, int32_t maxWidth);
    double Scale() const;

    std::shared_ptr<TQVFontFace> FFace;
    QString FFontName, FFontFamilyName, FFontStyleName, FFontFullName;
    float FFontSize = 0;
    TFontStyles FFontStyle = 0;
    int32_t FAscent = 0, FDescent = 0, FHeight = 0, FLeading = 0, FExternalLeading = 0, FCapHeight = 0, FXHeight = 0;
    float FAveCharWidth = 0, FMaxCharWidth = 0, FOverhang = 0;
    uint64_t FUnitsPerEM = 0;
    int32_t FUnderlinePos = 0, FUnderlineThickness = 0;
    TRect FBBox;
    int32_t FItalicAngle = 0;
    int32_t FOrientation = 0;
};

// The cache order: face name with a–z folded to upper case, then size within a tolerance of
// 1e-4 (relative, at least 1e-4 absolute), then style. Negative, zero, positive.
int CompareFontKeys(const QString& nameA, float sizeA, TFontStyles styleA, const QString& nameB, float sizeB,
                    TFontStyles styleB);

// The face that stands in for a requested face name ("Arial" and "Helvetica" → Liberation Sans …);
// other names unchanged.
QString SubstituteFaceName(const QString& name);

// The sorted, bounded cache of layouts: at most Capacity layouts, the least recently used one
// leaves first. A layout handed out stays valid for as long as the caller holds it.
class TQVFontLayouts {
public:
    static constexpr size_t Capacity = 64;
    std::shared_ptr<TQVFontLayout> Find(const QString& name, TFontStyles style, float size);
    void Add(std::shared_ptr<TQVFontLayout> layout);
    size_t Count() const { return FItems.size(); }

private:
    size_t LowerBound(const QString& name, TFontStyles style, float size) const;
    std::vector<std::shared_ptr<TQVFontLayout>> FItems;
    int32_t FLastIdx = 0, FPrevIdx = 0;
    uint64_t FClock = 0;
};

// The one text service of the drawing layer. Main thread only.
class TQVFontLayoutManager {
public:
    static constexpr size_t FaceCapacity = 16;
    TQVFontLayoutManager();
    ~TQVFontLayoutManager();

    std::shared_ptr<TQVFontLayout> GetFontLayout(const QString& name, TFontStyles style, float size);
    std::shared_ptr<TQVFontLayout> GetFontLayout(const TFont& font);
    // The font behind a font handle; its height is taken as points (negative heights by their
    // magnitude, 0 as the default 12). An invalid handle raises EAssertionFailed.
    std::shared_ptr<TQVFontLayout> GetFontLayout(HFONT font);

    int32_t TextWidth(HFONT font, const QString& text) { return GetFontLayout(font)->TextWidth(text); }
    float TextWidthF(HFONT font, const QString& text) { return GetFontLayout(font)->TextWidthF(text); }
    int32_t TextHeight(HFONT font) { return GetFontLayout(font)->TextHeight(); }
    void TextOut(HFONT font, QPainter& context, int32_t x, int32_t y, const QString& text, TColor color,
                 const std::vector<int32_t>* dx = nullptr);
    void TextRect(HFONT font, QPainter& context, const TRect& r, const QString& text, bool wordWrap, int hAlign,
                  int vAlign, TColor color);
    void MeasureText(HFONT font, TRect& r, const QString& text, bool wordWrap);
    void MeasureText(HFONT font, TRectF& r, const QString& text, bool wordWrap);
    bool GetTextExtentExPoint(HFONT font, const QString& text, int32_t maxExtent, int32_t* fit,
                              std::vector<int32_t>* dx, TSize& size);

    // Through a canvas (the drawing layer's canvas; another class raises EInvalidCast): the font
    // selected into its device context, keyed as a VCL-style font of that height (negative:
    // points; positive: ÷ 1.3; 0: 17), with the font's orientation. Drawing goes into the
    // canvas's open scene.
    std::shared_ptr<TQVFontLayout> GetFontLayout(Ui::TPlatformCanvas& canvas);
    int32_t TextWidth(Ui::TPlatformCanvas& canvas, const QString& text) { return GetFontLayout(canvas)->TextWidth(text); }
    float TextWidthF(Ui::TPlatformCanvas& canvas, const QString& text) { return GetFontLayout(canvas)->TextWidthF(text); }
    int32_t TextHeight(Ui::TPlatformCanvas& canvas) { return GetFontLayout(canvas)->TextHeight(); }
    void TextOut(Ui::TPlatformCanvas& canvas, int32_t x, int32_t y, const QString& text, TColor color);
    void TextRect(Ui::TPlatformCanvas& canvas, const TRect& r, const QString& text, bool wordWrap, int hAlign, int vAlign,
                  TColor color);
    void MeasureText(Ui::TPlatformCanvas& canvas, TRect& r, const QString& text, bool wordWrap)
    {
        GetFontLayout(canvas)->MeasureText(r, text, wordWrap);
    }
    void MeasureText(Ui::TPlatformCanvas& canvas, TRectF& r, const QString& text, bool wordWrap)
    {
        GetFontLayout(canvas)->MeasureText(r, text, wordWrap);
    }
    bool GetTextExtentExPoint(Ui::TPlatformCanvas& canvas, const QString& text, int32_t maxExtent, int32_t* fit,
                              std::vector<int32_t>* dx, TSize& size)
    {
        return GetFontLayout(canvas)->GetTextExtentExPoint(text, maxExtent, fit, dx, size);
    }

    size_t LayoutCount() const { return FLayouts.Count(); }
    size_t FaceCount() const { return FFaces.size(); }

private:
    std::shared_ptr<TQVFontFace> Face(const QString& family, bool bold, bool italic);
    TQVFontLayouts FLayouts;
    struct TFaceSlot {
        QString Family;
        bool Bold, Italic;
        std::shared_ptr<TQVFontFace> Face;
        uint64_t LastUse;
    };
    std::vector<TFaceSlot> FFaces;
    uint64_t FClock = 0;
};

// The program's manager, made on first use; FreeFontLayoutManager frees it at shut-down.
TQVFontLayoutManager& FontLayoutManager();
void FreeFontLayoutManager();
