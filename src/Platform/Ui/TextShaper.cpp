#include "Platform/Ui/TextShaper.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtEndian>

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

void TTextFace::Draw(QPainter& painter, const TShapedText& shaped, QPointF origin, double pixelSize, const QColor& color) const
{
    double scale = pixelSize / ShapingPixelSize;
    painter.save();
    painter.setPen(color);
    for (const QGlyphRun& run : shaped.Runs) {
        QGlyphRun scaled = run;
        QRawFont font = run.rawFont();
        font.setPixelSize(pixelSize);
        scaled.setRawFont(font);
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p = QPointF(p.x() * scale, (p.y() - shaped.LineAscent) * scale);
        scaled.setPositions(positions);
        painter.drawGlyphRun(origin, scaled);
    }
    painter.restore();
}

std::vector<TOutlineElement> TTextFace::GlyphOutline(char16_t codeUnit, double pixelSize) const
{
    std::vector<TOutlineElement> out;
    QRawFont font = FRawFont;
    if (!font.isValid())
        return out;
    font.setPixelSize(pixelSize);
    QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(codeUnit)));
    quint32 glyph = glyphs.isEmpty() ? 0 : glyphs[0];
    QPainterPath path = font.pathForGlyph(glyph);

    auto flip = [](const QPainterPath::Element& e) { return QPointF(e.x, -e.y); };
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
            QPointF p0 = QPointF(path.elementAt(i - 1).x, -path.elementAt(i - 1).y);
            QPointF c1 = flip(e), c2 = flip(path.elementAt(i + 1)), p3 = flip(path.elementAt(i + 2));
            i += 2;
            // A quadratic raised to a cubic has c1 = p0 + 2/3 (q - p0) and c2 = p3 + 2/3 (q - p3).
            QPointF q1 = p0 + (c1 - p0) * 1.5, q2 = p3 + (c2 - p3) * 1.5;
            double tolerance = 1e-3 * std::max(1.0, pixelSize / 64.0);
            if (std::abs(q1.x() - q2.x()) <= tolerance && std::abs(q1.y() - q2.y()) <= tolerance)
                out.push_back({TOutlineElement::QuadTo, {(q1 + q2) / 2, p3}});
            else
                out.push_back({TOutlineElement::CubicTo, {c1, c2, p3}});
        }
    }
    closeContour();
    return out;
}

QString AddApplicationFontFile(const QString& path)
{
    int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace Ui
