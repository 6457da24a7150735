// Text shaping, font metrics and glyph outlines on Qt: the stand-in for the platform's text engine.
#pragma once

#include <QGlyphRun>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QColor;
class QPainter;
class QPainterPath;

namespace Ui {

// Every face is shaped once at this pixel size, with design metrics and without hinting; results
// scale linearly to any requested size. Qt rounds font sizes to whole pixels, so shaping at the
// requested size would measure 12.5 pt as 13 pt; at 2048 px the positions of a 2048-unit font are
// its own font units.
constexpr double ShapingPixelSize = 2048.0;

// One run of text laid out on one line, in pixels at ShapingPixelSize.
struct TShapedText {
    QString Text;                 // the text as shaped (control characters already replaced)
    double Width = 0;             // advance of the whole run (trailing spaces included)
    std::vector<double> Caret;    // Text.size() + 1 logical running advances; a position inside
                                  // a cluster (a surrogate pair, a base with its marks) carries
                                  // the cluster's end, so a fit never splits one
    QList<QGlyphRun> Runs;        // glyphs and positions; y of each position is the line's ascent
    double LineAscent = 0;        // the ascent Qt placed the baseline at
};

// A face's metrics in font units (y up), read from its tables where present.
struct TFaceMetrics {
    double UnitsPerEm = 0;
    double Ascender = 0, Descender = 0, LineGap = 0; // horizontal header: ascender > 0, descender < 0
    double CapHeight = 0, XHeight = 0;
    double UnderlinePosition = 0, UnderlineThickness = 0; // position < 0 below the baseline
    double ItalicAngle = 0;       // degrees, negative leans right (as the post table stores it)
    QRectF BBox;                  // left = xMin, top = yMin, right = xMax, bottom = yMax
    double XBoundsWidth = 0;      // width of the bounding box of the glyph of "x"
    QString Family, Style, FullName;
};

// One element of a glyph outline, y up, at the requested pixel size.
struct TOutlineElement {
    enum TKind : uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };
    TKind Kind;
    QPointF P[3];                 // LineTo: P[0]; QuadTo: control, end; CubicTo: two controls, end
};

class TTextFace;

// A paint device that keeps the text drawn on it as shaped runs instead of pixels (the metafile's
// recording), so that it can draw them again at any scale from the same layout. TTextFace::Draw
// hands a run to the device behind the painter when the device is one.
class TTextRecorder {
public:
    virtual ~TTextRecorder() = default;
    virtual void RecordText(QPainter& painter, const TTextFace& face, const TShapedText& shaped, QPointF origin,
                            double pixelSize, const QColor& color) = 0;
};

// One font (family and style) at the shaping size. Shaping falls back to other installed fonts
// for characters the face lacks, as Qt does when it draws. Main thread only (Qt fonts).
class TTextFace {
public:
    TTextFace(const QString& family, bool bold, bool italic);

    const TFaceMetrics& Metrics() const { return FMetrics; }
    // A table of the font file that stands behind the face ("head", "glyf" …); empty when absent.
    QByteArray FontTable(const char* tag) const { return FRawFont.fontTable(tag); }
    // Tells faces apart for the text recorders: equal for a face and its copies only.
    uint64_t Serial() const { return FSerial; }
    // Lays out the text on one line. Cost grows with the text; callers cache results.
    std::shared_ptr<const TShapedText> Shape(const QString& text) const;
    // Draws a shaped run with the left end of its baseline at origin, scaled to pixelSize. An
    // italic of a family without an italic face is drawn slanted by 10° (outlines too), not by
    // the 12° of Qt's synthetic oblique.
    void Draw(QPainter& painter, const TShapedText& shaped, QPointF origin, double pixelSize, const QColor& color) const;
    // The outline of the glyph of one UTF-16 code unit (glyph 0 when the face has none): the
    // contours of a TrueType face read from its own tables (starting at the first on-curve
    // point, quadratics split at their implied on-curve points, no closing line), other faces
    // from Qt's outline (its cubics given back as quadratics where they are raised ones).
    std::vector<TOutlineElement> GlyphOutline(char16_t codeUnit, double pixelSize) const;
    // The outline of a shaped run as one path (y down), with the left end of its baseline at
    // origin and scaled to pixelSize: every glyph where Draw puts it, from the font's own
    // contours where the glyph is the face's own and from Qt's outline for fallback fonts.
    QPainterPath TextPath(const TShapedText& shaped, QPointF origin, double pixelSize) const;

private:
    bool TrueTypeOutline(quint32 glyph, double scale, std::vector<TOutlineElement>& out) const;
    std::vector<TOutlineElement> QtOutline(quint32 glyph, double pixelSize) const;

    QFont FFont;
    QRawFont FRawFont;
    TFaceMetrics FMetrics;
    // The fonts of the runs at the sizes drawn lately: a font made at a size keeps its rendered
    // glyphs, so drawing the same text again does not render them again.
    mutable std::vector<std::pair<QRawFont, QRawFont>> FSizedFonts;
    // tan 10°: the slant of an italic asked of a family that has no italic face; 0 otherwise.
    static constexpr double ObliqueShear = 0.176326981;
    double FObliqueShear = 0;
    uint64_t FSerial = 0;
};

// The outline of a glyph read from a TrueType font's glyf, loca, head and maxp tables, scaled by
// scale, as GlyphOutline gives it; false for a glyph the tables do not describe soundly (cut
// short, out of range, or composites nested too deep or too many).
bool TrueTypeGlyphOutline(const QByteArray& glyf, const QByteArray& loca, const QByteArray& head, const QByteArray& maxp,
                          quint32 glyph, double scale, std::vector<TOutlineElement>& out);

// A face's subscript and superscript boxes in font units: sizes (x, y) and offsets (x, y; the
// subscript's y offset counts downwards from the baseline, the superscript's upwards).
struct TScriptMetrics {
    double SubscriptXSize = 0, SubscriptYSize = 0, SubscriptXOffset = 0, SubscriptYOffset = 0;
    double SuperscriptXSize = 0, SuperscriptYSize = 0, SuperscriptXOffset = 0, SuperscriptYOffset = 0;
};
// The boxes of the font's OS/2 table (ySubscriptXSize …); a font without a usable one (no table,
// a table cut short, sizes of 0) gets 0.65 em for the sizes, 0.14 em down and 0.48 em up.
TScriptMetrics ReadScriptMetrics(const QByteArray& os2, double unitsPerEm);

// Makes the fonts of a file available by family name; the family name, or empty on failure.
QString AddApplicationFontFile(const QString& path);
// Makes the font of a file (one font, not a collection) available under the family name given
// in place of its own, so that no installed font of the file's own family can stand in for it
// (Qt picks among faces of one family by its own rules). The family, or empty on failure.
QString AddApplicationFontFile(const QString& path, const QString& family);

} // namespace Ui
