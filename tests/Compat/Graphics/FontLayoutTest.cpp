// Measuring, wrapping, drawing and outlines of a pinned font file, checked against what fontTools
// and hb-shape say about the same file (tests/data/fonts/make_expected.py wrote the expectations).
#include "Compat/Graphics/FontLayout.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/GlyphOutline.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Ui/TextShaper.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The pinned file is registered under a family name of its own: an installed font of its real
// family (fonts-liberation2 beside fonts-liberation) could otherwise stand in for it. The family
// has this one regular face and no other.
const QString Family = QStringLiteral("Quenvaro Pinned Sans");

// Loads the expectation file once, through a function-local static, and on that first call
// registers the pinned font file under Family. Every helper that calls it therefore also makes
// sure the family exists before a layout is looked up. A failed open only records a test failure,
// and the empty object that follows gives empty strings and zeros to every lookup.
QJsonObject Expected()
{
    static QJsonObject data = [] {
        QFile f(QStringLiteral(QV_TEST_DATA "/fonts/LiberationSans-Regular.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        // Pin the face to the very file the expectations were computed from.
        EXPECT_EQ(Ui::AddApplicationFontFile(o[QStringLiteral("file")].toString(), Family), Family);
        return o;
    }();
    return data;
}

// The path of the pinned font file, as the expectations record it.
QString PinnedFile() { return Expected()[QStringLiteral("file")].toString(); }

// Reads a numeric field, in font units; a missing key reads as zero.
double Units(const char* key) { return Expected()[QLatin1String(key)].toDouble(); }
// Pixels per font unit at the given point size: at 20 points and 2048 units per em, 20 / 2048 ≈
// 0.00977.
double PerUnit(float size) { return size / Units("unitsPerEm"); }
// std::nearbyint in the default rounding mode sends halves to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4; the expected metrics are rounded the same way.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

std::shared_ptr<TQVFontLayout> Layout(float size, TFontStyles style = 0)
{
    // Called only for its side effect: the family must be registered before the manager resolves
    // it.
    Expected();
    return FontLayoutManager().GetFontLayout(Family, style, size);
}

// Whatever else is installed, the face measured is the pinned file: its tables are the file's.
TEST(FontLayoutTest, ThePinnedFaceIsThePinnedFile)
{
    // Opened straight from the path, so its tables do not depend on how the family name resolves.
    const QRawFont file(PinnedFile(), 12);
    ASSERT_TRUE(file.isValid());
    // The plain, bold and underlined keys all have to resolve to the one regular face.
    for (TFontStyles style : {TFontStyles(0), FontStyleBit(fsBold), FontStyleBit(fsUnderline)}) {
        auto layout = Layout(12, style);
        for (const char* tag : {"head", "hhea", "hmtx", "cmap", "glyf", "OS/2", "post"}) {
            const QByteArray table = layout->FontTable(tag);
            EXPECT_FALSE(table.isEmpty()) << tag;
            // Each table is compared byte for byte.
            EXPECT_TRUE(table == file.fontTable(tag)) << tag << " of style " << int(style) << " is not the pinned file's";
        }
    }
}

// The pinned family has no bold face: bold is not faked. Widths, metrics, outlines and the ink
// drawn are those of the regular face.
TEST(FontLayoutTest, AFamilyWithoutABoldFaceIsNotEmboldened)
{
    auto regular = Layout(40);
    auto bold = Layout(40, FontStyleBit(fsBold));
    // Distinct style keys give distinct layout objects even when they share one face.
    ASSERT_NE(regular, bold);
    EXPECT_EQ(bold->FontStyle(), FontStyleBit(fsBold)); // still the key it was asked by
    EXPECT_EQ(bold->FontStyleName(), QStringLiteral("Regular"));
    const QString text = QStringLiteral("Amazing grace, how sweet");
    EXPECT_FLOAT_EQ(bold->TextWidthF(text), regular->TextWidthF(text));
    EXPECT_EQ(bold->BBox(), regular->BBox());
    EXPECT_EQ(bold->Height(), regular->Height());
    // A call with size zero and a null buffer returns the byte count the outline needs; both
    // buffers are then filled and compared whole.
    std::vector<uint8_t> a(size_t(regular->GetGlyphOutline(u'g', 0, nullptr))), b(size_t(bold->GetGlyphOutline(u'g', 0, nullptr)));
    ASSERT_FALSE(a.empty());
    regular->GetGlyphOutline(u'g', uint32_t(a.size()), a.data());
    bold->GetGlyphOutline(u'g', uint32_t(b.size()), b.data());
    EXPECT_EQ(a, b);
    auto draw = [&](TQVFontLayout& layout) {
        QImage image(620, 70, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        layout.TextOut(p, 10, 5, text, clBlack);
        p.end();
        return image;
    };
    // QImage equality compares every pixel, so any added stroke weight would show.
    const QImage inkRegular = draw(*regular), inkBold = draw(*bold);
    EXPECT_TRUE(inkBold == inkRegular) << "bold drew other pixels than regular";
    // A family that has a bold face gets it: the installed Liberation Sans.
    auto arial = FontLayoutManager().GetFontLayout(QStringLiteral("Arial"), 0, 40);
    auto arialBold = FontLayoutManager().GetFontLayout(QStringLiteral("Arial"), FontStyleBit(fsBold), 40);
    EXPECT_EQ(arialBold->FontStyleName(), QStringLiteral("Bold"));
    EXPECT_GT(arialBold->TextWidthF(text), arial->TextWidthF(text));
}

TEST(FontLayoutTest, AdvancesAgreeWithHarfBuzzAndMetricsWithFontTools)
{
    // Maps each sample text to its shaped advance in font units.
    const QJsonObject shaped = Expected()[QStringLiteral("shaped")].toObject();
    for (float size : {9.0f, 12.5f, 20.0f, 37.3f, 96.0f}) {
        auto layout = Layout(size);
        // The layout's width may differ from the shaped one by at most a tenth of a pixel, at
        // every size.
        for (auto it = shaped.begin(); it != shaped.end(); ++it)
            EXPECT_NEAR(layout->TextWidthF(it.key()), it.value().toDouble() * PerUnit(size), 0.1)
                << it.key().toStdString() << " at " << size;
        double k = PerUnit(size);
        EXPECT_EQ(layout->Ascent(), RoundEven(Units("ascender") * k)) << size;
        // The descender is negative in font units; negating it gives the positive descent the
        // layout reports.
        EXPECT_EQ(layout->Descent(), RoundEven(-Units("descender") * k)) << size;
        EXPECT_EQ(layout->Height(), layout->Ascent() + layout->Descent());
        EXPECT_EQ(layout->TextHeight(), layout->Height());
        // Internal leading is the rounded line height minus the point size, in pixels.
        EXPECT_EQ(layout->Leading(), RoundEven(layout->Height() - size));
        EXPECT_EQ(layout->ExternalLeading(), RoundEven(Units("lineGap") * k));
        EXPECT_EQ(layout->CapHeight(), RoundEven(Units("capHeight") * k));
        EXPECT_EQ(layout->XHeight(), RoundEven(Units("xHeight") * k));
        QJsonArray bbox = Expected()[QStringLiteral("bbox")].toArray();
        // Font y grows upwards and TRect y grows downwards, so the rect's top takes bbox[3] and
        // its bottom bbox[1], while bbox[0] and bbox[2] give left and right.
        EXPECT_EQ(layout->BBox(), (TRect{RoundEven(bbox[0].toDouble() * k), RoundEven(bbox[3].toDouble() * k),
                                         RoundEven(bbox[2].toDouble() * k), RoundEven(bbox[1].toDouble() * k)}));
        // The widest character is taken as the whole bounding box's width, unrounded.
        EXPECT_NEAR(layout->MaxCharWidth(), (bbox[2].toDouble() - bbox[0].toDouble()) * k, 1e-3);
        // The angle is reported in tenths of a degree, rounded.
        EXPECT_EQ(layout->ItalicAngle(), RoundEven(Units("italicAngle") * 10));
        EXPECT_EQ(layout->UnitsPerEM(), 2048u);
        EXPECT_EQ(layout->UnderlinePos(), 0); // only an underlined layout carries underline metrics
    }
    // Underline metrics are checked on an underlined layout only, at 20 points.
    auto underlined = Layout(20, FontStyleBit(fsUnderline));
    EXPECT_EQ(underlined->UnderlinePos(), RoundEven(Units("underlinePosition") * PerUnit(20)));
    EXPECT_EQ(underlined->UnderlineThickness(), RoundEven(Units("underlineThickness") * PerUnit(20)));
    auto layout = Layout(12);
    EXPECT_EQ(layout->FontFamilyName(), Family); // the name it was registered under
    EXPECT_EQ(layout->FontStyleName(), Expected()[QStringLiteral("style")].toString());
    EXPECT_EQ(layout->FontFullName(), Expected()[QStringLiteral("fullName")].toString());
}

TEST(FontLayoutTest, ExtentFitAndRunningAdvances)
{
    // Advance widths per character, in font units.
    QJsonObject hmtx = Expected()[QStringLiteral("hmtx")].toObject();
    const float size = 30;
    auto layout = Layout(size);
    double h = hmtx[QStringLiteral("H")].toDouble(), e = hmtx[QStringLiteral("e")].toDouble(),
           x = hmtx[QStringLiteral("x")].toDouble();
    // Each running advance is the rounded sum of all advances so far, not a sum of rounded
    // advances, so rounding error does not pile up along the string.
    std::vector<int32_t> expectedDx = {RoundEven(h * PerUnit(size)), RoundEven((h + e) * PerUnit(size)),
                                       RoundEven((h + e + x) * PerUnit(size))};
    int32_t fit = -1;
    std::vector<int32_t> dx;
    TSize extent;
    // A maximum extent of zero lets no character fit, yet the advances and the full extent are
    // still returned.
    ASSERT_TRUE(layout->GetTextExtentExPoint(QStringLiteral("Hex"), 0, &fit, &dx, extent));
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(dx, expectedDx);
    EXPECT_EQ(extent, (TSize{expectedDx[2], layout->Height()}));
    // An extent exactly equal to a running advance fits that character: the full width fits all
    // three, and the width through "e" fits two.
    layout->GetTextExtentExPoint(QStringLiteral("Hex"), expectedDx[2], &fit, nullptr, extent);
    EXPECT_EQ(fit, 3);
    layout->GetTextExtentExPoint(QStringLiteral("Hex"), expectedDx[1], &fit, nullptr, extent);
    EXPECT_EQ(fit, 2);

    // A character outside the basic plane is one character with its real width (here from the
    // fallback face), and a fit never splits it.
    double emoji = Expected()[QStringLiteral("dejavuEmojiAdvance")].toDouble() * PerUnit(size);
    // The emoji is a surrogate pair, so the string has four UTF-16 units for three characters, and
    // the advance array has four entries.
    QString text = QString::fromUtf8("a\U0001F600b");
    EXPECT_NEAR(layout->TextWidthF(text) - layout->TextWidthF(QStringLiteral("ab")), emoji, 0.1);
    layout->GetTextExtentExPoint(text, 1000, &fit, &dx, extent);
    ASSERT_EQ(dx.size(), 4u);
    // Both halves of the pair carry the position after the whole emoji.
    EXPECT_EQ(dx[1], dx[2]);
    EXPECT_NEAR(dx[2] - dx[0], emoji, 1.0);
    // A limit halfway into the emoji fits only "a".
    layout->GetTextExtentExPoint(text, dx[0] + int32_t(emoji / 2), &fit, nullptr, extent);
    EXPECT_EQ(fit, 1);
    // A letter and its combining mark measure as the precomposed letter.
    double eacute = hmtx[QString::fromUtf8("\u00e9")].toDouble() * PerUnit(size);
    EXPECT_NEAR(layout->TextWidthF(QString::fromUtf8("e\u0301")), eacute, 0.1);
    // The letter and its combining mark share one running position.
    layout->GetTextExtentExPoint(QString::fromUtf8("e\u0301x"), 1000, &fit, &dx, extent);
    EXPECT_EQ(dx[0], dx[1]);
    // Right-to-left text still runs forward in text order.
    layout->GetTextExtentExPoint(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd"), 1000, &fit, &dx, extent);
    EXPECT_TRUE(std::is_sorted(dx.begin(), dx.end()));
    EXPECT_GT(dx[0], 0);
    EXPECT_EQ(dx[3], extent.cx);
}

TEST(FontLayoutTest, LineBreakingAndMeasuring)
{
    auto layout = Layout(20);
    int32_t lh = layout->Height();
    TRect r{10, 20, 500, 600};
    // Empty text collapses the rectangle to its top-left corner.
    layout->MeasureText(r, QString(), true);
    EXPECT_EQ(r, (TRect{10, 20, 10, 20}));

    struct TCase {
        const char* Name;
        QString Text;
        int32_t Width;
        bool WordWrap;
        QStringList Lines;
    };
    // A width halfway between "abc" and "abc d" fits the first word but not the start of the
    // second, so the break falls after the space.
    int32_t abc = layout->TextWidth(QStringLiteral("abc"));
    int32_t abcd = layout->TextWidth(QStringLiteral("abc d"));
    // These cases show three rules. With wrapping off, a CR ends a line. With wrapping on, a CR
    // inside text that fits stays in the line. An LF after a CR begins the next line.
    const TCase cases[] = {
        {"two letters", QStringLiteral("ab"), 1000, false, {QStringLiteral("ab")}},
        {"CR breaks without wrap", QStringLiteral("a\rb"), 1000, false, {QStringLiteral("a"), QStringLiteral("b")}},
        {"CR inside a fitting text", QStringLiteral("a\rb"), 1000, true, {QStringLiteral("a\rb")}},
        {"break after the space", QStringLiteral("abc def"), (abc + abcd) / 2, true, {QStringLiteral("abc"), QStringLiteral("def")}},
        {"LF stays with the next line", QStringLiteral("a\r\nb"), 1000, false, {QStringLiteral("a"), QStringLiteral("\nb")}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(layout->BreakLines(c.Text, c.Width, c.WordWrap), c.Lines) << c.Name;

    // A zero-height box grows to one line, and its right edge becomes the text's integer width.
    TRect two{0, 0, 1000, 0};
    layout->MeasureText(two, QStringLiteral("ab"), false);
    EXPECT_EQ(two, (TRect{0, 0, layout->TextWidth(QStringLiteral("ab")), lh}));
    layout->MeasureText(two, QStringLiteral("a\rb"), false);
    EXPECT_EQ(two.Height(), 2 * lh);
    // The float variant keeps the fractional left and top, then adds the integer width and one
    // line height.
    TRectF f{0.5f, 1.0f, 1000.4f, 0};
    layout->MeasureText(f, QStringLiteral("abc def"), true);
    EXPECT_FLOAT_EQ(f.Right, 0.5f + layout->TextWidth(QStringLiteral("abc def")));
    EXPECT_FLOAT_EQ(f.Bottom, 1.0f + lh);

    // A word wider than the width is cut after what fits, at least one character a line, and
    // never inside a surrogate pair.
    QStringList cut = layout->BreakLines(QStringLiteral("abcdefghij"), layout->TextWidth(QStringLiteral("abc")), true);
    EXPECT_EQ(cut.join(QString()), QStringLiteral("abcdefghij"));
    for (const QString& line : cut)
        EXPECT_LE(layout->TextWidth(line), abc) << line.toStdString();
    // At a width of one pixel, each emoji still gets a line of its own, kept whole.
    QStringList narrow = layout->BreakLines(QString::fromUtf8("\U0001F600\U0001F600"), 1, true);
    EXPECT_EQ(narrow, (QStringList{QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F600")}));
}

TEST(FontLayoutTest, CacheKeysSubstitutionAndBound)
{
    // A local manager, so its caches and counts start empty and other tests' layouts do not count.
    TQVFontLayoutManager manager;
    auto arial = manager.GetFontLayout(QStringLiteral("Arial"), 0, 12);
    // Family names match regardless of ASCII case, sizes within a small tolerance share a key, and
    // the style is part of the key.
    EXPECT_EQ(manager.GetFontLayout(QStringLiteral("arial"), 0, 12), arial);
    EXPECT_EQ(manager.GetFontLayout(QStringLiteral("Arial"), 0, 12.00001f), arial);
    EXPECT_NE(manager.GetFontLayout(QStringLiteral("Arial"), FontStyleBit(fsBold), 12), arial);
    auto helvetica = manager.GetFontLayout(QStringLiteral("Helvetica"), 0, 12);
    // The requested name is kept, while the family names the face actually measured.
    EXPECT_EQ(helvetica->FontName(), QStringLiteral("Helvetica"));
    EXPECT_EQ(helvetica->FontFamilyName(), QStringLiteral("Liberation Sans")); // whichever version is installed
    EXPECT_EQ(manager.GetFontLayout(QStringLiteral("LucidaGrande"), 0, 12)->FontFamilyName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(manager.GetFontLayout(QStringLiteral("Arial"), FontStyleBit(fsBold), 12)->FontStyleName(), QStringLiteral("Bold"));
    // An unknown face is no error: the fallback face measures, cached under the requested name.
    auto unknown = manager.GetFontLayout(QStringLiteral("No Such Face 4711"), 0, 12);
    EXPECT_EQ(unknown->FontName(), QStringLiteral("No Such Face 4711"));
    EXPECT_GT(unknown->TextWidth(QStringLiteral("Hex")), 0);
    EXPECT_GT(unknown->Height(), 0);
    // A plain code-unit order would put "arial" after "ARIAL". The negative result shows the names
    // compare equal and the smaller size decides.
    EXPECT_LT(CompareFontKeys(QStringLiteral("arial"), 12, 0, QStringLiteral("ARIAL"), 13, 0), 0);
    // Names differing only in ä against Ä give different keys.
    EXPECT_EQ(CompareFontKeys(QStringLiteral("\u00e4"), 12, 0, QStringLiteral("\u00c4"), 12, 0) != 0, true);

    // Ten thousand trial sizes keep the cache at its bound; a held layout stays usable.
    for (int i = 0; i < 10000; ++i)
        manager.GetFontLayout(QStringLiteral("Arial"), 0, 8.0f + i * 0.01f)->TextWidth(QStringLiteral("Amazing grace"));
    EXPECT_LE(manager.LayoutCount(), TQVFontLayouts::Capacity);
    EXPECT_LE(manager.FaceCount(), TQVFontLayoutManager::FaceCapacity);
    // The layout held from before the loop still measures the same as the one the manager returns
    // now, whether or not it was evicted.
    EXPECT_EQ(arial->TextWidth(QStringLiteral("Hex")), manager.GetFontLayout(QStringLiteral("Arial"), 0, 12)->TextWidth(QStringLiteral("Hex")));
}

TEST(FontLayoutTest, FontHandlesAndVclFonts)
{
    // The impl goes into the handle table; this test only deletes the handle at the end.
    auto* impl = new TFontImpl;
    impl->SetFaceName(Family);
    // The negative height comes back as FontSize 24, and weight 700 comes back as the bold style
    // bit.
    impl->SetHeight(-24);
    impl->SetWeight(700);
    HGDIOBJ h = GdiTable().CreateHandle(GDI_TYPE_FONT, impl);
    auto layout = FontLayoutManager().GetFontLayout(h);
    EXPECT_FLOAT_EQ(layout->FontSize(), 24);
    EXPECT_EQ(layout->FontStyle(), FontStyleBit(fsBold));
    // Measuring through the handle gives the same width as the layout the handle resolves to.
    EXPECT_EQ(FontLayoutManager().TextWidth(h, QStringLiteral("Hex")), layout->TextWidth(QStringLiteral("Hex")));
    GdiTable().DeleteHandle(h);

    TFont font;
    font.SetName(Family);
    font.SetHeight(-30);
    // 900 tenths of a degree is a quarter turn.
    font.SetOrientation(900);
    auto fromFont = FontLayoutManager().GetFontLayout(font);
    EXPECT_FLOAT_EQ(fromFont->FontSize(), 30);
    EXPECT_EQ(fromFont->Orientation(), 900);
    // The orientation belongs to the layout got from the TFont; a lookup by family and size alone
    // still gives an unrotated layout.
    EXPECT_EQ(FontLayoutManager().GetFontLayout(Family, 0, 30)->Orientation(), 0);
}

// The ink of an image: left, top, right, bottom (exclusive) of the pixels darker than mid-grey.
TRect Ink(const QImage& image)
{
    TRect r{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

TEST(FontLayoutTest, WhatIsMeasuredIsWhatIsDrawn)
{
    auto layout = Layout(40);
    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        layout->TextOut(p, 20, 10, QStringLiteral("Hello World"), clBlack);
    }
    TRect ink = Ink(image);
    int32_t width = layout->TextWidth(QStringLiteral("Hello World"));
    // "H" starts at its left side bearing, "d" ends before its advance does.
    EXPECT_NEAR(ink.Left, 20 + 168 * PerUnit(40), 1.5);
    // The right edge of the ink may pass the advance by at most one pixel and must come within
    // eight pixels of it.
    EXPECT_LE(ink.Right, 20 + width + 1);
    EXPECT_GT(ink.Right, 20 + width - 8);
    EXPECT_NEAR(ink.Top, 10 + layout->Ascent() - 1409 * PerUnit(40), 1.5); // cap height of "H"
    // The ink's bottom is the baseline, at the drawing top plus the ascent, since none of these
    // letters descends.
    EXPECT_NEAR(ink.Bottom, 10 + layout->Ascent(), 1.5);                     // baseline

    // The caller's advances place each character; orientation 900 turns the line upwards.
    image.fill(Qt::white);
    // Three caller advances of 100 pixels put the H's 100 apart. The ink then spans 200 pixels
    // plus one H's ink width, which the test gives in font units.
    std::vector<int32_t> spaced(3, 100);
    {
        QPainter p(&image);
        layout->TextOut(p, 20, 10, QStringLiteral("HHH"), clBlack, &spaced);
    }
    ink = Ink(image);
    double stem = (359 - 168) * PerUnit(40);
    EXPECT_NEAR(ink.Right - ink.Left, 200 + (1312 - 168) * PerUnit(40), 2.0);
    // A pixel in the middle of the second H's left stem, five pixels above the baseline, must be
    // dark. That places the second H exactly at its caller-given advance.
    EXPECT_LT(qGray(image.pixel(20 + 100 + int(168 * PerUnit(40) + stem / 2), 10 + layout->Ascent() - 5)), 128);

    TFont font;
    font.SetName(Family);
    font.SetHeight(-40);
    font.SetOrientation(900);
    QImage tall(120, 400, QImage::Format_RGB32);
    tall.fill(Qt::white);
    {
        QPainter p(&tall);
        // Turned about the start of the baseline, (60, 300 + ascent).
        FontLayoutManager().GetFontLayout(font)->TextOut(p, 60, 300, QStringLiteral("Hello"), clBlack);
    }
    // Turned text is at least twice as tall as it is wide, and its height is roughly the unrotated
    // width.
    TRect turned = Ink(tall);
    EXPECT_GT(turned.Height(), 2 * turned.Width());
    EXPECT_NEAR(turned.Height(), layout->TextWidth(QStringLiteral("Hello")), 8);
    EXPECT_NEAR(turned.Bottom, 300 + layout->Ascent() - 168 * PerUnit(40), 1.5); // "H" side bearing
    // Turned upward, the descent lies to the right of the baseline's x, and it bounds the ink on
    // that side.
    EXPECT_LE(turned.Right, 60 + layout->Descent() + 1);

    // Horizontal alignment 3 is refused with EQVMACNotImplemented; the painter is created on the
    // image just for this call.
    EXPECT_THROW(layout->TextRect(*std::make_unique<QPainter>(&image), {0, 0, 100, 100}, QStringLiteral("x"), false, 3, 0, clBlack),
                 EQVMACNotImplemented);
}

TEST(FontLayoutTest, WrappedCentredParagraph)
{
    auto layout = Layout(28);
    const QString stanza = QStringLiteral(
        "Amazing grace, how sweet the sound that saved a wretch like me. I once was lost, but now am found, was blind but now I see.");
    const TRect box{40, 30, 440, 370};
    QImage image(480, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The frame is light blue: qGray gives (200·11 + 200·16 + 255·5) / 32 = 208, above the ink
        // threshold. The bands also start one pixel inside the frame.
        p.setPen(QColor(200, 200, 255));
        p.drawRect(box.Left, box.Top, box.Width() - 1, box.Height() - 1);
        layout->TextRect(p, box, stanza, true, taCenter, taCenter, clBlack);
    }
    QString path = QDir::temp().filePath(QStringLiteral("FontLayoutParagraph.png"));
    // Saved to the temp directory for a person to look at; the test does not read it back.
    image.save(path);

    QStringList lines = layout->BreakLines(stanza, box.Width(), true);
    ASSERT_GE(lines.size(), 4);
    TRect measured = box;
    layout->MeasureText(measured, stanza, true);
    // The block of lines is centred vertically: its top is the box's middle less half the measured
    // height.
    int32_t top = box.Top + box.Height() / 2 - measured.Height() / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_LE(layout->TextWidth(lines[i]), box.Width()) << lines[i].toStdString();
        // Each line's ink sits centred in the box, within its own cell.
        int32_t y0 = top + int32_t(i) * layout->Height();
        QImage band = image.copy(box.Left + 1, y0, box.Width() - 2, layout->Height());
        TRect ink = Ink(band);
        ASSERT_LT(ink.Left, ink.Right) << "line " << i << " has no ink";
        // The band's ink is in band coordinates; adding the band's left edge gives the image x.
        double inkCentre = box.Left + 1 + (ink.Left + ink.Right) / 2.0;
        EXPECT_NEAR(inkCentre, box.Left + box.Width() / 2.0, 3.0) << lines[i].toStdString();
    }
}

// One outline element: its kind, and its points flattened as x, y pairs.
struct TOutlineRecord {
    std::string Kind; // "M" with the start point, then "L", "Q" per element, "Z" at a contour's end
    std::vector<double> Points;
};

// Reads the TTPOLYGONHEADER/TTPOLYCURVE blocks back.
std::vector<TOutlineRecord> ParseOutline(const std::vector<uint8_t>& buf)
{
    auto u16 = [&](size_t o) { return uint16_t(buf[o] | buf[o + 1] << 8); };
    auto u32 = [&](size_t o) { return uint32_t(u16(o) | uint32_t(u16(o + 2)) << 16); };
    // A FIXED holds a 16-bit fraction, then a signed 16-bit integer part: fract 49152 with value
    // -1 reads as -1 + 0.75 = -0.25.
    auto fixed = [&](size_t o) { return int16_t(u16(o + 2)) + u16(o) / 65536.0; };
    std::vector<TOutlineRecord> out;
    size_t o = 0;
    while (o < buf.size()) {
        uint32_t cb = u32(o);
        EXPECT_EQ(u32(o + 4), TT_POLYGON_TYPE);
        out.push_back({"M", {fixed(o + 8), fixed(o + 12)}});
        size_t end = o + cb, p = o + 16;
        while (p < end) {
            uint16_t kind = u16(p), count = u16(p + 2);
            // With TT_PRIM_LINE = 1 and TT_PRIM_QSPLINE = 2, a kind equal to its count means each
            // record holds exactly one element.
            EXPECT_EQ(kind, count);
            TOutlineRecord r{kind == TT_PRIM_LINE ? "L" : kind == TT_PRIM_QSPLINE ? "Q" : "C", {}};
            for (int i = 0; i < count; ++i) {
                r.Points.push_back(fixed(p + 4 + i * 8));
                r.Points.push_back(fixed(p + 8 + i * 8));
            }
            out.push_back(r);
            // A record is 4 bytes of kind and count plus 8 bytes per point.
            p += 4 + count * 8;
        }
        out.push_back({"Z", {}});
        // The next polygon starts right after this one's byte count.
        o = end;
    }
    return out;
}

// Expected contours are stored as [kind, [x, y], ...] arrays in font units and scaled by the point
// size over 2048.
std::vector<TOutlineRecord> ExpectedOutline(const QString& ch, double scale)
{
    std::vector<TOutlineRecord> out;
    for (const QJsonValue& v : Expected()[QStringLiteral("outlines")].toObject()[ch].toArray()) {
        QJsonArray a = v.toArray();
        TOutlineRecord r{a[0].toString().toStdString(), {}};
        for (qsizetype i = 1; i < a.size(); ++i) {
            r.Points.push_back(a[i].toArray()[0].toDouble() * scale);
            r.Points.push_back(a[i].toArray()[1].toDouble() * scale);
        }
        out.push_back(r);
    }
    return out;
}

TEST(FontLayoutTest, GlyphOutlinesMatchTheFontsContours)
{
    struct TCase {
        char16_t Char;
        float Size;
        double Tolerance;
    };
    // At 2048 points one point is one font unit; at 12 points the outline is the font's scaled.
    for (TCase c : {TCase{u'H', 2048, 0}, TCase{u'o', 2048, 0}, TCase{u'H', 12, 1.0 / 4096}, TCase{u'o', 12, 1.0 / 4096}}) {
        auto layout = Layout(c.Size);
        int32_t size = layout->GetGlyphOutline(c.Char, 0, nullptr);
        ASSERT_GT(size, 0);
        // Filled with 0xAB, so bytes the call did not write can be seen.
        std::vector<uint8_t> buf(size_t(size), 0xAB);
        ASSERT_EQ(layout->GetGlyphOutline(c.Char, uint32_t(size), buf.data()), size);
        std::vector<TOutlineRecord> got = ParseOutline(buf);
        std::vector<TOutlineRecord> want = ExpectedOutline(QString(QChar(c.Char)), c.Size / 2048.0);
        ASSERT_EQ(got.size(), want.size()) << char(c.Char) << " at " << c.Size;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].Kind, want[i].Kind) << char(c.Char) << " element " << i;
            ASSERT_EQ(got[i].Points.size(), want[i].Points.size());
            for (size_t k = 0; k < got[i].Points.size(); ++k)
                EXPECT_NEAR(got[i].Points[k], want[i].Points[k], c.Tolerance + 1.0 / 65536) << char(c.Char) << " element " << i;
        }
        // One byte short: nothing written.
        std::vector<uint8_t> small(size_t(size - 1), 0xAB);
        // A buffer one byte short makes the call return GDI_ERROR, and the buffer stays untouched.
        EXPECT_EQ(layout->GetGlyphOutline(c.Char, uint32_t(size - 1), small.data()), GDI_ERROR);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xAB; }));
    }
    // A space has no contours, so its outline needs zero bytes.
    EXPECT_EQ(Layout(12)->GetGlyphOutline(u' ', 0, nullptr), 0);
}

TEST(FontLayoutTest, OutlineRecordsAndFixedPoint)
{
    FIXED a = ToFixed(-0.25f), b = ToFixed(1.5f);
    // -0.25 is stored as value -1 with fraction 49152/65536 = 0.75; 1.5 is stored as 1 with
    // 32768/65536.
    EXPECT_EQ(a.value, -1);
    EXPECT_EQ(a.fract, 49152);
    EXPECT_EQ(b.value, 1);
    EXPECT_EQ(b.fract, 32768);

    TQVTTFPath square;
    square.MoveTo({0, 0});
    square.LineTo({1, 0});
    square.LineTo({1, 1});
    square.LineTo({0, 1});
    square.LineTo({0, 0});
    square.ClosePath();
    // 64 bytes: the 16-byte header plus four line records of 4 + 8 bytes, one per LineTo.
    ASSERT_EQ(square.CalcSize(), 64u);
    std::vector<uint8_t> buf(64);
    square.FillBuffer(buf.data());
    uint32_t cb;
    std::memcpy(&cb, buf.data(), 4);
    EXPECT_EQ(cb, 64u);
    // After ClosePath no more segments may be added, and a curve before any MoveTo is refused in
    // the same way.
    EXPECT_THROW(square.LineTo({2, 2}), EAssertionFailed); // the contour is closed
    TQVTTFPath empty;
    EXPECT_THROW(empty.QuadCurveTo({0, 0}, {1, 1}), EAssertionFailed);
}

} // namespace
