#include "Platform/Ui/TextShaper.h"

#include <atomic>

#include <QCache>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace Ui {

namespace {

// Big-endian readers of font tables; out-of-range reads answer 0 (a truncated table is not fatal).
int16_t ReadI16(const QByteArray& t, int offset)
{
    if (offset < 0 || offset + 2 > t.size())
        return 0;
    return qFromBigEndian<int16_t>(t.constData() + offset);
}
uint16_t ReadU16(const QByteArray& t, int offset)
{
    if (offset < 0 || offset + 2 > t.size())
        return 0;
    return qFromBigEndian<uint16_t>(t.constData() + offset);
}
int32_t ReadI32(const QByteArray& t, int offset)
{
    if (offset < 0 || offset + 4 > t.size())
        return 0;
    return qFromBigEndian<int32_t>(t.constData() + offset);
}

// A name of the naming table: Windows Unicode (US English first), else Macintosh Roman.
QString ReadName(const QByteArray& t, uint16_t nameId)
{
    int count = ReadU16(t, 2);
    int storage = ReadU16(t, 4);
    QString mac, windowsOther;
    for (int i = 0; i < count; ++i) {
        int rec = 6 + i * 12;
        if (rec + 12 > t.size())
            break;
        uint16_t platform = ReadU16(t, rec), encoding = ReadU16(t, rec + 2), language = ReadU16(t, rec + 4);
        if (ReadU16(t, rec + 6) != nameId)
            continue;
        int length = ReadU16(t, rec + 8), offset = storage + ReadU16(t, rec + 10);
        if (offset + length > t.size())
            continue;
        const char* p = t.constData() + offset;
        if (platform == 3 && (encoding == 1 || encoding == 10)) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2)
                s.append(QChar(qFromBigEndian<uint16_t>(p + k)));
            if (language == 0x409)
                return s;
            if (windowsOther.isEmpty())
                windowsOther = s;
        } else if (platform == 1 && encoding == 0 && mac.isEmpty()) {
            mac = QString::fromLatin1(p, length);
        }
    }
    return windowsOther.isEmpty() ? mac : windowsOther;
}

// Characters that must not break or show in a one-line run: controls become zero-width spaces
// (length kept, so positions still match the caller's text), a tab a space.
QString PrepareForShaping(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        char16_t u = c.unicode();
        if (u == u'\t')
            c = QChar(u' ');
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7F)
            c = QChar(0x200B);
    }
    return s;
}

} // namespace

TTextFace::TTextFace(const QString& family, bool bold, bool italic)
{
    static std::atomic<uint64_t> serials{0};
    FSerial = ++serials;
    FFont = QFont(family);
    FFont.setPixelSize(int(ShapingPixelSize));
    FFont.setBold(bold);
    FFont.setItalic(italic);
    FFont.setHintingPreference(QFont::PreferNoHinting);
    FFont.setKerning(true);
    FFont.setStyleStrategy(QFont::PreferOutline);
    FRawFont = QRawFont::fromFont(FFont);
    if (FRawFont.isValid() && FRawFont.pixelSize() != ShapingPixelSize)
        FRawFont.setPixelSize(ShapingPixelSize);

    TFaceMetrics& m = FMetrics;
    QByteArray head = FRawFont.fontTable("head"), hhea = FRawFont.fontTable("hhea");
    QByteArray os2 = FRawFont.fontTable("OS/2"), post = FRawFont.fontTable("post"), name = FRawFont.fontTable("name");
    m.UnitsPerEm = head.size() >= 54 ? ReadU16(head, 18) : FRawFont.unitsPerEm();
    if (m.UnitsPerEm <= 0)
        m.UnitsPerEm = 1000;
    double pxToUnits = m.UnitsPerEm / ShapingPixelSize;
    if (hhea.size() >= 36) {
        m.Ascender = ReadI16(hhea, 4);
        m.Descender = ReadI16(hhea, 6);
        m.LineGap = ReadI16(hhea, 8);
    } else {
        m.Ascender = FRawFont.ascent() * pxToUnits;
        m.Descender = -FRawFont.descent() * pxToUnits;
        m.LineGap = FRawFont.leading() * pxToUnits;
    }
    if (head.size() >= 54)
        m.BBox = QRectF(QPointF(ReadI16(head, 36), ReadI16(head, 38)), QPointF(ReadI16(head, 40), ReadI16(head, 42)));
    if (post.size() >= 12) {
        m.ItalicAngle = ReadI32(post, 4) / 65536.0;
        m.UnderlinePosition = ReadI16(post, 8);
        m.UnderlineThickness = ReadI16(post, 10);
    } else {
        m.UnderlinePosition = -FRawFont.underlinePosition() * pxToUnits;
        m.UnderlineThickness = FRawFont.lineThickness() * pxToUnits;
    }
    if (os2.size() >= 90 && ReadU16(os2, 0) >= 2) {
        m.XHeight = ReadI16(os2, 86);
        m.CapHeight = ReadI16(os2, 88);
    } else {
        m.XHeight = FRawFont.xHeight() * pxToUnits;
        m.CapHeight = FRawFont.capHeight() * pxToUnits;
    }
    QList<quint32> x = FRawFont.glyphIndexesForString(QStringLiteral("x"));
    if (!x.isEmpty())
        m.XBoundsWidth = FRawFont.boundingRect(x[0]).width() * pxToUnits;
    m.Family = ReadName(name, 1);
    m.Style = ReadName(name, 2);
    m.FullName = ReadName(name, 4);
    if (m.Family.isEmpty())
        m.Family = FRawFont.familyName();
    if (m.Style.isEmpty())
        m.Style = FRawFont.styleName();
    if (m.FullName.isEmpty())
        m.FullName = m.Family + QLatin1Char(' ') + m.Style;
    // A family without a bold face stays regular: Qt's font engine would embolden its outlines,
    // which changes both the widths and the ink of the text.
    const bool faceIsBold = (head.size() >= 54 && (ReadU16(head, 44) & 1)) ||            // macStyle bold
                            (os2.size() >= 64 && (ReadU16(os2, 62) & 0x20)) ||           // fsSelection bold
                            (os2.size() >= 6 && ReadU16(os2, 4) >= 600) ||               // usWeightClass
                            (head.size() < 54 && FRawFont.weight() >= QFont::DemiBold);
    if (bold && FRawFont.isValid() && !faceIsBold) {
        FFont.setBold(false);
        FRawFont = QRawFont::fromFont(FFont);
        if (FRawFont.isValid() && FRawFont.pixelSize() != ShapingPixelSize)
            FRawFont.setPixelSize(ShapingPixelSize);
    }
    // A family without an italic face is slanted by 10 degrees here, in place of the 12 degrees
    // with which Qt's font engine would slant it: the face is shaped upright and drawn sheared.
    const bool faceIsItalic = (head.size() >= 54 && (ReadU16(head, 44) & 2)) ||         // macStyle italic
                              (os2.size() >= 64 && (ReadU16(os2, 62) & 0x201)) ||       // fsSelection italic, oblique
                              (post.size() >= 12 && ReadI32(post, 4) != 0) ||           // italicAngle
                              (head.size() < 54 && FRawFont.style() != QFont::StyleNormal);
    if (italic && FRawFont.isValid() && !faceIsItalic) {
        FFont.setItalic(false);
        FRawFont = QRawFont::fromFont(FFont);
        if (FRawFont.isValid() && FRawFont.pixelSize() != ShapingPixelSize)
            FRawFont.setPixelSize(ShapingPixelSize);
        FObliqueShear = ObliqueShear;
        m.ItalicAngle = -10;
    }
}

std::shared_ptr<const TShapedText> TTextFace::Shape(const QString& text) const
{
    // A device at 72 dots per inch: no point-to-pixel scaling between the font and the layout.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();

    auto result = std::make_shared<TShapedText>();
    result->Text = PrepareForShaping(text);
    int n = int(result->Text.size());
    result->Caret.assign(size_t(n) + 1, 0.0);
    if (n == 0)
        return result;

    QTextLayout layout(result->Text, FFont, &device);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();

    result->Width = line.horizontalAdvance();
    result->LineAscent = line.ascent();
    result->Runs = layout.glyphRuns();

    // Logical running advances: the distance between neighbouring cursor positions, summed in
    // text order (exact for left-to-right and right-to-left lines).
    int prev = 0;
    double prevX = line.cursorToX(0);
    for (int i = 1; i <= n; ++i) {
        if (i < n && !layout.isValidCursorPosition(i))
            continue;
        double x = line.cursorToX(i);
        double caret = result->Caret[size_t(prev)] + std::abs(x - prevX);
        for (int k = prev + 1; k <= i; ++k)
            result->Caret[size_t(k)] = caret;
        prev = i;
        prevX = x;
    }
    return result;
}

namespace {

// Glyphs larger than this are drawn by the raster engine as paths, every time; projector text is
// larger, so such glyphs are rendered once into coloured images and blitted.
constexpr double MaxEngineCachedGlyphSize = 64;
constexpr int GlyphPhases = 4; // horizontal sub-pixel positions a glyph image is made for

struct TGlyphKey {
    QString Font; // family, style and pixel size of the run's font
    quint32 Glyph;
    int Phase;
    QRgb Color;
    bool operator==(const TGlyphKey&) const = default;
};
size_t qHash(const TGlyphKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.Font, k.Glyph, k.Phase, k.Color);
}

struct TGlyphImage {
    QImage Image; // premultiplied, in the glyph's colour
    QPoint Offset; // of the image's top left from the pen position
};

// Bounded by the images' bytes (KiB): at most 48 MiB of rendered glyphs.
QCache<TGlyphKey, TGlyphImage>& GlyphImages()
{
    static QCache<TGlyphKey, TGlyphImage> cache(48 * 1024);
    return cache;
}

constexpr double MaxGlyphImageBytes = 4 * 1024 * 1024;

// The glyph rendered in one colour at one horizontal phase, cached; none for a glyph too large to
// keep (or to fit the cache at all), which the caller then fills from its outline.
const TGlyphImage* GlyphImage(const QRawFont& font, const QString& fontKey, quint32 glyph, int phase, QRgb color)
{
    TGlyphKey key{fontKey, glyph, phase, color};
    if (TGlyphImage* cached = GlyphImages().object(key))
        return cached;
    QPainterPath path = font.pathForGlyph(glyph);
    auto* g = new TGlyphImage;
    if (!path.isEmpty()) {
        path.translate(double(phase) / GlyphPhases, 0);
        QRectF b = path.boundingRect();
        // A glyph whose image would crowd the cache is not rendered into one: the caller fills
        // its outline instead.
        if (b.width() * b.height() * 4 > MaxGlyphImageBytes) {
            delete g;
            return nullptr;
        }
        int left = int(std::floor(b.left())) - 1, top = int(std::floor(b.top())) - 1;
        int w = int(std::ceil(b.right())) - left + 1, h = int(std::ceil(b.bottom())) - top + 1;
        g->Image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        g->Image.fill(Qt::transparent);
        QPainter p(&g->Image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(-left, -top);
        p.fillPath(path, QColor::fromRgba(color));
        p.end();
        g->Offset = QPoint(left, top);
    }
    qsizetype cost = qMax<qsizetype>(1, g->Image.sizeInBytes() / 1024);
    if (!GlyphImages().insert(key, g, cost))
        return nullptr;
    return GlyphImages().object(key);
}

} // namespace

void TTextFace::Draw(QPainter& painter, const TShapedText& shaped, QPointF origin, double pixelSize, const QColor& color) const
{
    if (auto* recorder = dynamic_cast<TTextRecorder*>(painter.device())) {
        recorder->RecordText(painter, *this, shaped, origin, pixelSize, color);
        return;
    }
    double scale = pixelSize / ShapingPixelSize;
    painter.save();
    painter.setPen(color);
    if (FObliqueShear != 0) {
        // Slanted about the baseline: a point h above it moves h × shear to the right.
        painter.translate(origin);
        painter.shear(-FObliqueShear, 0);
        origin = QPointF(0, 0);
    }
    // Large glyphs under a plain translation are blitted from rendered images.
    const bool blit = pixelSize > MaxEngineCachedGlyphSize && painter.worldTransform().type() <= QTransform::TxTranslate &&
                      painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const QTransform device = painter.worldTransform();
    for (const QGlyphRun& run : shaped.Runs) {
        QGlyphRun scaled = run;
        QRawFont source = run.rawFont();
        QRawFont font;
        for (const auto& [from, sized] : FSizedFonts)
            if (sized.pixelSize() == pixelSize && from == source) {
                font = sized;
                break;
            }
        if (!font.isValid()) {
            font = source;
            font.setPixelSize(pixelSize);
            if (FSizedFonts.size() >= 16)
                FSizedFonts.erase(FSizedFonts.begin());
            FSizedFonts.emplace_back(source, font);
        }
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p = QPointF(p.x() * scale, (p.y() - shaped.LineAscent) * scale);
        if (blit) {
            const QString fontKey = font.familyName() + u'|' + font.styleName() + u'|' + QString::number(pixelSize);
            const QList<quint32> glyphs = run.glyphIndexes();
            painter.resetTransform();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                QPointF at = device.map(origin + positions[i]);
                double fx = std::floor(at.x());
                int phase = int(std::lround((at.x() - fx) * GlyphPhases));
                int ix = int(fx) + phase / GlyphPhases;
                phase %= GlyphPhases;
                int iy = int(std::lround(at.y()));
                const TGlyphImage* g = GlyphImage(font, fontKey, glyphs[i], phase, color.rgba());
                if (g && !g->Image.isNull()) {
                    painter.drawImage(QPoint(ix + g->Offset.x(), iy + g->Offset.y()), g->Image);
                } else if (!g) {
                    painter.save();
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.fillPath(font.pathForGlyph(glyphs[i]).translated(at), color);
                    painter.restore();
                }
            }
            painter.setWorldTransform(device);
            continue;
        }
        scaled.setRawFont(font);
        scaled.setPositions(positions);
        painter.drawGlyphRun(origin, scaled);
    }
    painter.restore();
}

namespace {

struct TTPoint {
    double X, Y;
    bool OnCurve;
};

// Appends the contours of a glyph of the glyf table, transformed by (a, b, c, d, dx, dy).
class TGlyfReader {
public:
    TGlyfReader(const QByteArray& glyf, const QByteArray& loca, bool longOffsets, int glyphCount)
        : FGlyf(glyf), FLoca(loca), FLong(longOffsets), FGlyphCount(glyphCount)
    {
    }

    bool Read(quint32 glyph, const double m[6], std::vector<std::vector<TTPoint>>& contours, int depth = 0)
    {
        // A composite may use one glyph many times, and each use may be a composite again: the
        // glyphs read for one outline are bounded, or a damaged font could take forever.
        if (depth > 8 || int(glyph) >= FGlyphCount || ++FGlyphsRead > MaxGlyphsRead)
            return false;
        int64_t start, end;
        if (FLong) {
            start = uint32_t(ReadI32(FLoca, int(glyph) * 4));
            end = uint32_t(ReadI32(FLoca, int(glyph) * 4 + 4));
        } else {
            start = int64_t(ReadU16(FLoca, int(glyph) * 2)) * 2;
            end = int64_t(ReadU16(FLoca, int(glyph) * 2 + 2)) * 2;
        }
        if (end < start || end > FGlyf.size())
            return false;
        if (end == start)
            return true; // no outline (a space)
        int p = int(start);
        int16_t contourCount = ReadI16(FGlyf, p);
        p += 10;
        if (contourCount >= 0)
            return ReadSimple(p, int(end), contourCount, m, contours);
        return ReadComposite(p, int(end), m, contours, depth);
    }

private:
    bool ReadSimple(int p, int end, int contourCount, const double m[6], std::vector<std::vector<TTPoint>>& contours)
    {
        std::vector<int> ends;
        for (int i = 0; i < contourCount; ++i)
            ends.push_back(ReadU16(FGlyf, p + 2 * i));
        p += 2 * contourCount;
        int pointCount = contourCount == 0 ? 0 : ends.back() + 1;
        p += 2 + ReadU16(FGlyf, p); // instructions
        std::vector<uint8_t> flags;
        while (int(flags.size()) < pointCount) {
            if (p >= end)
                return false;
            uint8_t f = uint8_t(FGlyf[p++]);
            flags.push_back(f);
            if (f & 8) {
                if (p >= end)
                    return false;
                for (int r = uint8_t(FGlyf[p++]); r > 0; --r)
                    flags.push_back(f);
            }
        }
        std::vector<int> xs(static_cast<size_t>(pointCount)), ys(static_cast<size_t>(pointCount));
        auto readCoords = [&](std::vector<int>& v, uint8_t shortBit, uint8_t sameBit) {
            int value = 0;
            for (int i = 0; i < pointCount; ++i) {
                uint8_t f = flags[size_t(i)];
                if (f & shortBit) {
                    if (p >= end)
                        return false;
                    int d = uint8_t(FGlyf[p++]);
                    value += (f & sameBit) ? d : -d;
                } else if (!(f & sameBit)) {
                    if (p + 2 > end)
                        return false;
                    value += ReadI16(FGlyf, p);
                    p += 2;
                }
                v[size_t(i)] = value;
            }
            return true;
        };
        if (!readCoords(xs, 2, 16) || !readCoords(ys, 4, 32))
            return false;
        int first = 0;
        for (int e : ends) {
            if (e < first || e >= pointCount)
                return false;
            std::vector<TTPoint> contour;
            for (int i = first; i <= e; ++i) {
                double x = xs[size_t(i)], y = ys[size_t(i)];
                contour.push_back({m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5], (flags[size_t(i)] & 1) != 0});
            }
            contours.push_back(std::move(contour));
            first = e + 1;
        }
        return true;
    }

    bool ReadComposite(int p, int end, const double m[6], std::vector<std::vector<TTPoint>>& contours, int depth)
    {
        for (;;) {
            if (p + 4 > end)
                return false;
            uint16_t flags = ReadU16(FGlyf, p), glyph = ReadU16(FGlyf, p + 2);
            p += 4;
            // The arguments and the transform must lie inside the glyph.
            int need = ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
            if (p + need > end)
                return false;
            double dx = 0, dy = 0;
            if (flags & 1) {
                dx = ReadI16(FGlyf, p);
                dy = ReadI16(FGlyf, p + 2);
                p += 4;
            } else {
                dx = int8_t(FGlyf[p]);
                dy = int8_t(FGlyf[p + 1]);
                p += 2;
            }
            if (!(flags & 2))
                dx = dy = 0; // anchor points: not used by the faces we ship
            double a = 1, b = 0, c = 0, d = 1;
            auto f2dot14 = [&](int at) { return ReadI16(FGlyf, at) / 16384.0; };
            if (flags & 8) {
                a = d = f2dot14(p);
                p += 2;
            } else if (flags & 0x40) {
                a = f2dot14(p);
                d = f2dot14(p + 2);
                p += 4;
            } else if (flags & 0x80) {
                a = f2dot14(p);
                b = f2dot14(p + 2);
                c = f2dot14(p + 4);
                d = f2dot14(p + 6);
                p += 8;
            }
            // The component's transform, then the parent's.
            double mm[6] = {a * m[0] + b * m[2], a * m[1] + b * m[3], c * m[0] + d * m[2], c * m[1] + d * m[3],
                            dx * m[0] + dy * m[2] + m[4], dx * m[1] + dy * m[3] + m[5]};
            if (!Read(glyph, mm, contours, depth + 1))
                return false;
            if (!(flags & 0x20))
                return true;
        }
    }

    static constexpr int MaxGlyphsRead = 1024;
    const QByteArray& FGlyf;
    const QByteArray& FLoca;
    bool FLong;
    int FGlyphCount;
    int FGlyphsRead = 0;
};

} // namespace

bool TTextFace::TrueTypeOutline(quint32 glyph, double scale, std::vector<TOutlineElement>& out) const
{
    return TrueTypeGlyphOutline(FRawFont.fontTable("glyf"), FRawFont.fontTable("loca"), FRawFont.fontTable("head"),
                                FRawFont.fontTable("maxp"), glyph, scale, out);
}

bool TrueTypeGlyphOutline(const QByteArray& glyf, const QByteArray& loca, const QByteArray& head, const QByteArray& maxp,
                          quint32 glyph, double scale, std::vector<TOutlineElement>& out)
{
    if (glyf.isEmpty() || loca.isEmpty() || head.size() < 54 || maxp.size() < 6)
        return false;
    TGlyfReader reader(glyf, loca, ReadI16(head, 50) == 1, ReadU16(maxp, 4));
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::vector<std::vector<TTPoint>> contours;
    if (!reader.Read(glyph, identity, contours))
        return false;
    auto pt = [scale](const TTPoint& p) { return QPointF(p.X * scale, p.Y * scale); };
    auto mid = [](const TTPoint& a, const TTPoint& b) { return TTPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2, true}; };
    for (std::vector<TTPoint>& contour : contours) {
        if (contour.empty())
            continue;
        auto firstOn = std::find_if(contour.begin(), contour.end(), [](const TTPoint& p) { return p.OnCurve; });
        if (firstOn == contour.end()) {
            // Only control points: the contour starts between the last and the first.
            contour.insert(contour.begin(), mid(contour.back(), contour.front()));
        } else {
            std::rotate(contour.begin(), firstOn, contour.end());
        }
        contour.push_back(contour.front()); // back to the start
        out.push_back({TOutlineElement::MoveTo, {pt(contour[0])}});
        size_t n = contour.size();
        for (size_t i = 1; i < n; ++i) {
            const TTPoint& p = contour[i];
            if (p.OnCurve) {
                if (i + 1 < n)
                    out.push_back({TOutlineElement::LineTo, {pt(p)}});
                continue;
            }
            const TTPoint& next = contour[i + 1];
            TTPoint end = next.OnCurve ? next : mid(p, next);
            out.push_back({TOutlineElement::QuadTo, {pt(p), pt(end)}});
            if (next.OnCurve)
                ++i;
        }
        out.push_back({TOutlineElement::Close, {}});
    }
    return true;
}

std::vector<TOutlineElement> TTextFace::GlyphOutline(char16_t codeUnit, double pixelSize) const
{
    std::vector<TOutlineElement> out;
    if (!FRawFont.isValid())
        return out;
    QList<quint32> glyphs = FRawFont.glyphIndexesForString(QString(QChar(codeUnit)));
    quint32 glyph = glyphs.isEmpty() ? 0 : glyphs[0];
    // Synthetic styles change the outline Qt draws; the font's tables do not know them. Our own
    // slant is applied to either outline afterwards.
    const bool slanted = FObliqueShear != 0;
    if (!(!FFont.bold() == !(FRawFont.weight() >= QFont::DemiBold) &&
          (slanted || FFont.italic() == (FRawFont.style() != QFont::StyleNormal)) &&
          TrueTypeOutline(glyph, pixelSize / FMetrics.UnitsPerEm, out))) {
        out = QtOutline(glyph, pixelSize);
    }
    if (slanted)
        for (TOutlineElement& e : out)
            for (QPointF& p : e.P)
                p.setX(p.x() + FObliqueShear * p.y());
    return out;
}

QPainterPath TTextFace::TextPath(const TShapedText& shaped, QPointF origin, double pixelSize) const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double scale = pixelSize / ShapingPixelSize;
    const bool slanted = FObliqueShear != 0;
    const bool ownOutline = !FFont.bold() == !(FRawFont.weight() >= QFont::DemiBold) &&
                            (slanted || FFont.italic() == (FRawFont.style() != QFont::StyleNormal));
    for (const QGlyphRun& run : shaped.Runs) {
        const QRawFont font = run.rawFont();
        const bool own = ownOutline && font == FRawFont;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPointF at(positions[i].x() * scale, (positions[i].y() - shaped.LineAscent) * scale);
            std::vector<TOutlineElement> outline;
            if (!own || !TrueTypeOutline(glyphs[i], pixelSize / FMetrics.UnitsPerEm, outline)) {
                // Qt's outline of the run's own font, taken at the shaping size.
                const QPainterPath qt = font.pathForGlyph(glyphs[i]);
                QTransform t;
                t.translate(origin.x() + at.x(), origin.y() + at.y());
                if (slanted && own)
                    t.shear(-FObliqueShear, 0);
                t.scale(scale, scale);
                path.addPath(t.map(qt));
                continue;
            }
            // The font's contours are y up; a slant moves a point h above the baseline h × shear right.
            auto map = [&](QPointF p) {
                return QPointF(origin.x() + at.x() + p.x() + FObliqueShear * p.y(), origin.y() + at.y() - p.y());
            };
            for (const TOutlineElement& e : outline) {
                switch (e.Kind) {
                case TOutlineElement::MoveTo: path.moveTo(map(e.P[0])); break;
                case TOutlineElement::LineTo: path.lineTo(map(e.P[0])); break;
                case TOutlineElement::QuadTo: path.quadTo(map(e.P[0]), map(e.P[1])); break;
                case TOutlineElement::CubicTo: path.cubicTo(map(e.P[0]), map(e.P[1]), map(e.P[2])); break;
                case TOutlineElement::Close: path.closeSubpath(); break;
                }
            }
        }
    }
    return path;
}

std::vector<TOutlineElement> TTextFace::QtOutline(quint32 glyph, double pixelSize) const
{
    std::vector<TOutlineElement> out;
    // Taken at the shaping size and scaled here: the rasteriser keeps outline points in 1/64
    // pixel, which would show at small sizes.
    QPainterPath path = FRawFont.pathForGlyph(glyph);
    double scale = pixelSize / ShapingPixelSize;

    auto flip = [scale](const QPainterPath::Element& e) { return QPointF(e.x * scale, -e.y * scale); };
    QPointF start;
    bool open = false;
    auto closeContour = [&] {
        if (!open)
            return;
        // Qt closes a contour with a line back to its start; the font's own contour does not
        // store that edge.
        if (out.back().Kind == TOutlineElement::LineTo && out.back().P[0] == start)
            out.pop_back();
        out.push_back({TOutlineElement::Close, {}});
        open = false;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            closeContour();
            start = flip(e);
            out.push_back({TOutlineElement::MoveTo, {start}});
            open = true;
        } else if (e.isLineTo()) {
            out.push_back({TOutlineElement::LineTo, {flip(e)}});
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            QPointF p0 = flip(path.elementAt(i - 1));
            QPointF c1 = flip(e), c2 = flip(path.elementAt(i + 1)), p3 = flip(path.elementAt(i + 2));
            i += 2;
            // A quadratic raised to a cubic has c1 = p0 + 2/3 (q - p0) and c2 = p3 + 2/3 (q - p3).
            QPointF q1 = p0 + (c1 - p0) * 1.5, q2 = p3 + (c2 - p3) * 1.5;
            double tolerance = 1e-3 * std::max(scale, 1e-3);
            if (std::abs(q1.x() - q2.x()) <= tolerance && std::abs(q1.y() - q2.y()) <= tolerance)
                out.push_back({TOutlineElement::QuadTo, {(q1 + q2) / 2, p3}});
            else
                out.push_back({TOutlineElement::CubicTo, {c1, c2, p3}});
        }
    }
    closeContour();
    return out;
}

TScriptMetrics ReadScriptMetrics(const QByteArray& os2, double unitsPerEm)
{
    TScriptMetrics m;
    // Version 0 of the table already holds the eight values, at bytes 10 to 25.
    if (os2.size() >= 26) {
        m.SubscriptXSize = ReadI16(os2, 10);
        m.SubscriptYSize = ReadI16(os2, 12);
        m.SubscriptXOffset = ReadI16(os2, 14);
        m.SubscriptYOffset = ReadI16(os2, 16);
        m.SuperscriptXSize = ReadI16(os2, 18);
        m.SuperscriptYSize = ReadI16(os2, 20);
        m.SuperscriptXOffset = ReadI16(os2, 22);
        m.SuperscriptYOffset = ReadI16(os2, 24);
    }
    if (m.SubscriptYSize <= 0 || m.SuperscriptYSize <= 0) {
        const double em = unitsPerEm > 0 ? unitsPerEm : 1000;
        m = TScriptMetrics();
        m.SubscriptXSize = m.SubscriptYSize = m.SuperscriptXSize = m.SuperscriptYSize = 0.65 * em;
        m.SubscriptYOffset = 0.14 * em;
        m.SuperscriptYOffset = 0.48 * em;
    }
    return m;
}

QString AddApplicationFontFile(const QString& path)
{
    int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

namespace {

void PutU16(QByteArray& b, uint16_t v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }

uint32_t TableChecksum(const QByteArray& table)
{
    uint32_t sum = 0;
    QByteArray padded = table;
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<uint32_t>(padded.constData() + i);
    return sum;
}

// The naming table with every family name (name ids 1, 16 and 21) replaced by family; the other
// names are kept. Empty when the table is not sound.
QByteArray RenamedNameTable(const QByteArray& t, const QString& family)
{
    const int count = ReadU16(t, 2), storage = ReadU16(t, 4);
    if (t.size() < 6 + count * 12 || storage > t.size())
        return {};
    QByteArray records, strings;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const int rec = 6 + i * 12;
        const uint16_t platform = ReadU16(t, rec), encoding = ReadU16(t, rec + 2), language = ReadU16(t, rec + 4);
        const uint16_t nameId = ReadU16(t, rec + 6);
        const int length = ReadU16(t, rec + 8), offset = storage + ReadU16(t, rec + 10);
        if (offset + length > t.size() || language >= 0x8000) // language-tag names are dropped
            continue;
        QByteArray text = t.mid(offset, length);
        if (nameId == 1 || nameId == 16 || nameId == 21) {
            text.clear();
            if (platform == 1)
                text = family.toLatin1();
            else
                for (QChar c : family)
                    PutU16(text, c.unicode());
        }
        if (strings.size() + text.size() > 0xFFFF)
            return {};
        for (uint16_t v : {platform, encoding, language, nameId, uint16_t(text.size()), uint16_t(strings.size())})
            PutU16(records, v);
        strings.append(text);
        ++kept;
    }
    QByteArray out;
    PutU16(out, 0);
    PutU16(out, uint16_t(kept));
    PutU16(out, uint16_t(6 + records.size()));
    return out + records + strings;
}

} // namespace

QString AddApplicationFontFile(const QString& path, const QString& family)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    // The table directory of a single font (not a collection): the naming table's record.
    const int tables = ReadU16(font, 4);
    const uint32_t version = qFromBigEndian<uint32_t>(font.constData());
    if (font.size() < 12 + tables * 16 || (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565))
        return {};
    int record = -1;
    for (int i = 0; i < tables; ++i)
        if (font.mid(12 + i * 16, 4) == "name")
            record = 12 + i * 16;
    if (record < 0)
        return {};
    const uint32_t offset = qFromBigEndian<uint32_t>(font.constData() + record + 8);
    const uint32_t length = qFromBigEndian<uint32_t>(font.constData() + record + 12);
    if (offset > uint32_t(font.size()) || length > uint32_t(font.size()) - offset)
        return {};
    const QByteArray name = RenamedNameTable(font.mid(offset, length), family);
    if (name.isEmpty())
        return {};
    // The new table goes at the end; only its directory record changes.
    font.append(QByteArray((4 - font.size() % 4) % 4, '\0'));
    const uint32_t newOffset = uint32_t(font.size());
    font.append(name);
    qToBigEndian<uint32_t>(TableChecksum(name), font.data() + record + 4);
    qToBigEndian<uint32_t>(newOffset, font.data() + record + 8);
    qToBigEndian<uint32_t>(uint32_t(name.size()), font.data() + record + 12);
    const int id = QFontDatabase::addApplicationFontFromData(font);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.contains(family) ? family : QString();
}

} // namespace Ui
