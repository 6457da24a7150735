// The markup renderer: where marked-up strings put their runs on the pinned test font (a table
// of strings with positions and sizes), the measuring answers, the release without drawing, the
// "img" tag's folders and limits, and the glyph positions against hb-shape.
#include "ImageView/ClaimingPng.h"
#include "Presentation/KTGraphics.h"

#include "Core/Folders.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "MarkupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace MarkupTest;

namespace {

using TestSupport::ClaimingPng;

// One text output as the renderer made it.
struct TOut {
    int32_t X, Y;
    QString Text;
    int32_t FontHeight;
    bool operator==(const TOut&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TOut& o)
{
    return os << "{" << o.X << ", " << o.Y << ", \"" << o.Text.toStdString() << "\", " << o.FontHeight << "}";
}

// The canvas renderer that also writes down every text output and picture.
class TRecordingRender : public TCanvasRenderGDI {
public:
    using TCanvasRenderGDI::TCanvasRenderGDI;
    void TextOut(int32_t x, int32_t y, const QString& text) override
    {
        Outs.push_back({x, y, text, GetFont().Height()});
        TCanvasRenderGDI::TextOut(x, y, text);
    }
    void DrawImage(int32_t x, int32_t y, TGraphic* graphic) override
    {
        Pictures.push_back({x, y});
        TCanvasRenderGDI::DrawImage(x, y, graphic);
    }
    std::vector<TOut> Outs;
    std::vector<TPoint> Pictures;
};

// A helper on a transparent bitmap with the test font at −40 and the chord font at −20.
struct THelperDrawing : TDrawing {
    TRecordingRender* Render;
    KTGraphics::TCanvasHelper Helper;
    explicit THelperDrawing(int w = 900, int h = 400)
        : TDrawing(w, h, -40), Render(new TRecordingRender(Canvas())),
          Helper(std::unique_ptr<TCanvasRender>(Render))
    {
        Helper.SetBounds(0, 0, w, h);
        Helper.GetChordFont().SetHeight(-20);
    }
    int32_t Width(const QString& text, int32_t height = -40)
    {
        TFont saved;
        saved.Assign(Canvas().KTFont());
        Canvas().KTFont().SetHeight(height);
        const int32_t w = Render->TextWidth(text);
        Canvas().KTFont().Assign(saved);
        return w;
    }
};

// Liberation Sans at 40 pixels: ascent 36, descent 8 (its hhea ascender 1854 and descender 434
// of 2048 units, each rounded), so a line is 44 high; at 20 pixels 18 + 4.
constexpr int32_t Ascent = 36, LineHeight = 44, ChordAscent = 18, ChordLine = 22;

const TOut* Find(const std::vector<TOut>& outs, const QString& text, int nth = 0)
{
    for (const TOut& o : outs)
        if (o.Text == text && nth-- == 0)
            return &o;
    return nullptr;
}

} // namespace

TEST(KTGraphics, FontMetricsAreTheOnesTheTableAssumes)
{
    THelperDrawing d;
    TQVTextMetric m;
    d.Render->GetQVTextMetrics(m);
    EXPECT_EQ(m.tmAscent, Ascent);
    EXPECT_EQ(m.tmHeight, LineHeight);
    d.Canvas().KTFont().SetHeight(-20);
    d.Render->GetQVTextMetrics(m);
    EXPECT_EQ(m.tmAscent, ChordAscent);
    EXPECT_EQ(m.tmHeight, ChordLine);
}

TEST(KTGraphics, AnEmptyCommandMakesOneParagraphThatMeasuresZeroHigh)
{
    THelperDrawing d(400, 100);
    d.Helper.Cmd(QString());
    ASSERT_EQ(d.Helper.Paragraphs().size(), 1u);
    EXPECT_EQ(d.Helper.DrawSize().cy, 0);
    // The paragraph itself is one line of "X" high; only the whole text counts as empty.
    EXPECT_EQ(d.Helper.Paragraphs()[0]->ParagraphHeight(), LineHeight);
    EXPECT_TRUE(d.Helper.TryDraw());
    d.Helper.Draw();
    EXPECT_TRUE(InkBox(d.Image(), AnyInk).isEmpty());
}

TEST(KTGraphics, TryDrawIsStrictInBothDirections)
{
    THelperDrawing d(900, 400);
    d.Helper.Cmd(QStringLiteral("Amazing grace<p>how sweet"));
    const TSize size = d.Helper.DrawSize();
    EXPECT_EQ(size.cy, 2 * LineHeight);
    EXPECT_EQ(size.cx, d.Width(QStringLiteral("Amazing grace")));
    for (auto [w, h, fits] : {std::tuple{size.cx + 1, size.cy + 1, true}, std::tuple{size.cx + 1, size.cy, false},
                              std::tuple{size.cx, size.cy + 1, false}}) {
        d.Helper.SetBounds(0, 0, w, h);
        EXPECT_EQ(d.Helper.TryDraw(), fits) << w << " x " << h;
    }
    // Measuring leaves the paragraphs for the next pass; DrawRect is the same size from (0, 0).
    EXPECT_EQ(d.Helper.DrawRect(), (TRect{0, 0, size.cx, size.cy}));
    EXPECT_EQ(d.Helper.Paragraphs().size(), 2u);
}

TEST(KTGraphics, SetBoundsTakesTheRectanglesOwnWidthAndHeight)
{
    THelperDrawing d;
    d.Helper.SetBounds(TRect{10, 10, 110, 60});
    EXPECT_EQ(d.Render->Left(), 10);
    EXPECT_EQ(d.Render->Top(), 10);
    EXPECT_EQ(d.Render->Width(), 100);
    EXPECT_EQ(d.Render->Height(), 50);
    // The text then starts at the box's corner.
    d.Helper.Cmd(QStringLiteral("Hi"));
    d.Helper.Draw();
    ASSERT_EQ(d.Render->Outs.size(), 1u);
    EXPECT_EQ(d.Render->Outs[0], (TOut{10, 10 + Ascent, "Hi", -40}));
}

TEST(KTGraphics, ReleasingAMeasuredHelperLeavesTheCanvasUntouched)
{
    TDrawing d(400, 100);
    {
        std::unique_ptr<ICanvasHelper> helper = CreateCanvasHelper(d.Canvas());
        helper->SetBounds(0, 0, 400, 100);
        helper->Cmd(QStringLiteral("Ghost text"));
        EXPECT_TRUE(helper->TryDraw());
    }
    EXPECT_TRUE(InkBox(d.Image(), AnyInk).isEmpty());
    // Draw is how the text gets drawn, and it clears the helper.
    std::unique_ptr<ICanvasHelper> helper = CreateCanvasHelper(d.Canvas());
    helper->SetBounds(0, 0, 400, 100);
    helper->Cmd(QStringLiteral("Real text"));
    helper->Draw();
    EXPECT_FALSE(InkBox(d.Image(), AnyInk).isEmpty());
    EXPECT_EQ(helper->DrawSize().cy, 0);
}

TEST(KTGraphics, ChordSpacersAndTheirTypes)
{
    THelperDrawing d;
    // A chord at the very start of a paragraph gets a spacer of the paragraph's last type.
    d.Helper.Cmd(QStringLiteral("<chord:C>Glo<chord:D>ry<p><chord:G>to"));
    const auto& ps = d.Helper.Paragraphs();
    ASSERT_EQ(ps.size(), 2u);
    auto spacerType = [](const TKTParagraph& p, int i) {
        auto* s = dynamic_cast<TKTChordSpacer*>(p.Elements().Items(i));
        return s ? int(s->ChordSpacerType()) : -1;
    };
    EXPECT_EQ(spacerType(*ps[0], 0), cst_none);
    EXPECT_EQ(spacerType(*ps[0], 3), cst_optionalMinus); // inside the word
    EXPECT_EQ(spacerType(*ps[1], 0), cst_none);
    EXPECT_TRUE(d.Helper.HasChords());
    // From the first chord on plain text is cut after every run of spaces.
    d.Helper.Clear();
    d.Helper.Cmd(QStringLiteral("how  sweet the"));
    const TKTParagraph& p = *d.Helper.Paragraphs()[0];
    QStringList units;
    for (int i = 0; i < p.Elements().Count(); ++i)
        if (auto* t = dynamic_cast<TKTText*>(p.Elements().Items(i)))
            units << t->Text();
    EXPECT_EQ(units, (QStringList{"how  ", "sweet ", "the"}));
}

namespace {

// Songs, backgrounds and settings folders of their own, with pictures in and around them.
class KTGraphicsImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"songs/sub", "backgrounds", "settings", "elsewhere"})
            QDir().mkpath(Root.filePath(QString::fromLatin1(sub)));
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), Root.filePath(QStringLiteral("settings/"))}));
        Internal::ResetRememberedFolders();
        Ini = std::make_unique<TIniData>(nullptr);
        Ini->SetFolder_Songs(Root.filePath(QStringLiteral("songs/")));
        Ini->SetFolder_BackgroundImages(Root.filePath(QStringLiteral("backgrounds/")));
        SetIniData(Ini.get());
        Picture("songs/sub/cross.png", QSize(30, 20), Qt::blue);
        Picture("backgrounds/a.png", QSize(24, 12), Qt::blue);
        Picture("elsewhere/x.png", QSize(10, 10), Qt::blue);
        QFile big(Root.filePath(QStringLiteral("songs/huge.png")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(ClaimingPng(30000, 30000));
    }
    void TearDown() override
    {
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
        Internal::ResetRememberedFolders();
    }
    void Picture(const char* name, QSize size, QColor color)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(Root.filePath(QString::fromLatin1(name))));
    }
    QTemporaryDir Root;
    std::unique_ptr<TIniData> Ini;
};

} // namespace

TEST_F(KTGraphicsImage, PicturesComeOnlyFromTheProgramsFoldersAndWithinTheLimits)
{
    const struct {
        QString Name;
        QSize Size;         // 0 × 0: refused
        const char* Reason; // a part of the note for a refusal
    } cases[] = {
        {"/etc/passwd", {0, 0}, "absolute"},
        {Root.filePath(QStringLiteral("elsewhere/x.png")), {0, 0}, "absolute"},
        {"../elsewhere/x.png", {0, 0}, "outside"},
        {"sub/../../elsewhere/x.png", {0, 0}, "outside"},
        {"backgrounds://../elsewhere/x.png", {0, 0}, "outside"},
        {"songs://../elsewhere/x.png", {0, 0}, "outside"},
        {"file:///etc/passwd", {0, 0}, "outside"},
        {"backgrounds://a.png", {24, 12}, ""},
        {"sub/cross.png", {30, 20}, ""},
        {"songs://sub\\cross.png", {30, 20}, ""},
        {"missing.png", {0, 0}, "cannot be shown"},
        {"huge.png", {0, 0}, "30000 × 30000"},
    };
    for (const auto& c : cases) {
        THelperDrawing d(400, 200);
        d.Helper.Cmd(QStringLiteral("ab<img:%1>cd").arg(c.Name));
        auto* image = dynamic_cast<TKTImage*>(d.Helper.Paragraphs()[0]->Elements().Items(1));
        ASSERT_NE(image, nullptr) << c.Name.toStdString();
        EXPECT_EQ(QSize(image->Width(), image->Height()), c.Size) << c.Name.toStdString();
        if (c.Size.isEmpty())
            EXPECT_TRUE(image->LoadError().contains(QString::fromUtf8(c.Reason))) << image->LoadError().toStdString();
        else
            EXPECT_TRUE(image->LoadError().isEmpty()) << image->LoadError().toStdString();
        d.Helper.Draw();
        const QRect blue = InkBox(d.Image(), BlueInk);
        if (c.Size.isEmpty()) {
            EXPECT_TRUE(blue.isEmpty()) << c.Name.toStdString();
            EXPECT_TRUE(d.Render->Pictures.empty());
            // "cd" follows "ab" directly.
            ASSERT_EQ(d.Render->Outs.size(), 2u);
            EXPECT_EQ(d.Render->Outs[1].X, d.Width(QStringLiteral("ab")));
        } else {
            // At its natural size on the line: its top at the line's top, the text after it.
            EXPECT_EQ(blue, QRect(QPoint(d.Width(QStringLiteral("ab")), 0), c.Size)) << c.Name.toStdString();
            ASSERT_EQ(d.Render->Outs.size(), 2u);
            EXPECT_EQ(d.Render->Outs[1].X, d.Width(QStringLiteral("ab")) + c.Size.width());
        }
    }
}

TEST_F(KTGraphicsImage, ARefusalIsNotedInTheLog)
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArray(context.category) == "quenvaro.presentation.markup")
                messages << text;
        });
    {
        THelperDrawing d(100, 100);
        d.Helper.Cmd(QStringLiteral("<img:/etc/passwd>"));
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("/etc/passwd")));
}

namespace {

// The outputs with the characters of each chord (drawn one by one in the chord font) joined
// into one entry at the first character's place.
std::vector<TOut> JoinChords(const std::vector<TOut>& outs, int32_t chordHeight)
{
    std::vector<TOut> joined;
    bool inChord = false;
    for (const TOut& o : outs) {
        if (o.FontHeight == chordHeight && inChord)
            joined.back().Text += o.Text;
        else
            joined.push_back(o);
        inChord = o.FontHeight == chordHeight;
    }
    return joined;
}

} // namespace

TEST(KTGraphics, LayoutTable)
{
    // Widths of Liberation Sans at 40 pixels, from its advances (hb-shape): "a" 22, "a " 33,
    // "-" 13, " " 11, "W" 38, "Wo" 59 (kerned), "ab" 44, "c" 20, "Hi" 38, "Hello world" 198, "Name" 107,
    // ": rest" 89, "Incomprehensibilities " 385, "are here" 149, "A" 27; at 20 pixels (the
    // chord font) "Dsus " 51, "G " 21, "C " 20.
    constexpr int32_t Line = Ascent + ChordLine;  // the base line of a first line under chords
    constexpr int32_t ChordY = Line - LineHeight; // the chords' base line above it
    const struct {
        const char* Name;
        QString Markup;
        int32_t W, H; // the box
        std::vector<TOut> Outs;
        TSize Size;
    } cases[] = {
        // The chord "Dsus" ends at 51; "G" starts one space (11) after it, at 62: the gap
        // inside the word shows a hyphen centred in it, the gap between words nothing.
        {"hyphen inside a word",
         "<chord:Dsus>a<chord:G>men",
         900, 400,
         {{0, ChordY, "Dsus", -20}, {0, Line, "a", -40}, {22 + (40 - 13) / 2, Line, "-", -40}, {62, ChordY, "G", -20},
          {62, Line, "men", -40}},
         {140, ChordLine + LineHeight}},
        {"nothing between words",
         "<chord:Dsus>a <chord:G>men",
         900, 400,
         {{0, ChordY, "Dsus", -20}, {0, Line, "a ", -40}, {33 + (29 - 11) / 2, Line, " ", -40}, {62, ChordY, "G", -20},
          {62, Line, "men", -40}},
         {140, ChordLine + LineHeight}},
        // Positions 1 to 10 put the chord half the syllable's first letter to the right.
        {"position 1", "<chord:C,1>Wo", 900, 400, {{19, ChordY, "C", -20}, {0, Line, "Wo", -40}}, {59, ChordLine + LineHeight}},
        {"position 7", "<chord:C,7>Wo", 900, 400, {{19, ChordY, "C", -20}, {0, Line, "Wo", -40}}, {59, ChordLine + LineHeight}},
        // A word wider than the box overflows its line; the break after it starts the next.
        {"overflowing word",
         "<wordwrap>Incomprehensibilities are here",
         300, 400,
         {{0, Ascent, "Incomprehensibilities ", -40}, {0, LineHeight + Ascent, "are here", -40}},
         {385, 2 * LineHeight}},
        // Stops every ninth of the box; a position on a stop goes to the next one.
        {"tab", "ab<tab>c<tab>d", 900, 400, {{0, Ascent, "ab", -40}, {100, Ascent, "c", -40}, {200, Ascent, "d", -40}}, {222, LineHeight}},
        {"tab on a stop", "<incposx:100><tab>x", 900, 400, {{200, Ascent, "x", -40}}, {220, LineHeight}},
        // Middle and custom draw with the text's bottom at y, top and bottom on the base line.
        {"valign middle", "<valign:middle>Hi", 900, 300, {{0, (300 - LineHeight) / 2 + Ascent, "Hi", -40}}, {38, LineHeight}},
        {"valign bottom", "<valign:bottom>Hi", 900, 300, {{0, 300 - LineHeight + Ascent, "Hi", -40}}, {38, LineHeight}},
        {"valign 25", "<valign:25>Hi", 900, 300, {{0, 64 + Ascent, "Hi", -40}}, {38, LineHeight}},
        {"align right", "<align:right>Hi", 900, 300, {{862, Ascent, "Hi", -40}}, {38, LineHeight}},
        // "keep": the centred paragraph starts where the first line of the one before began.
        {"align keep",
         "<align:center>Hello world<p><align:keep>Hi",
         900, 400,
         {{351, Ascent, "Hello world", -40}, {351, LineHeight + Ascent, "Hi", -40}},
         {351 + 38, 2 * LineHeight}},
        // The "@" part follows the centred part; in the paragraph's width it counts twice.
        {"@ right part",
         "<align:center>Name<@>: rest",
         900, 400,
         {{396, Ascent, "Name", -40}, {396 + 107, Ascent, ": rest", -40}},
         {107 + 2 * 89, LineHeight}},
        // A second language set off by a variable's distance.
        {"two languages",
         "Hello world<p><incposy:~Y>Hi",
         900, 400,
         {{0, Ascent, "Hello world", -40}, {0, LineHeight + 10 + Ascent, "Hi", -40}},
         {198, 2 * LineHeight + 10}},
        // Line spacing 1.5: the next line starts Round(1.5 × 44) − 44 = 22 lower; the paragraph is
        // Round(1.5 × 2 × 44) high.
        {"line spacing",
         "<linespacing:1,5>A<br>A",
         900, 400,
         {{0, Ascent, "A", -40}, {0, LineHeight + 22 + Ascent, "A", -40}},
         {27, 132}},
    };
    for (const auto& c : cases) {
        THelperDrawing d(c.W, c.H);
        d.Helper.SetVarStore(u'Y', 10);
        d.Helper.Cmd(c.Markup);
        EXPECT_EQ(d.Helper.DrawSize(), c.Size) << c.Name << ": " << d.Helper.DrawSize().cx << " x " << d.Helper.DrawSize().cy;
        d.Helper.Draw();
        EXPECT_EQ(JoinChords(d.Render->Outs, -20), c.Outs) << c.Name;
    }
}

namespace {

// The pen position of every glyph of a run at a pixel size, by hb-shape (font units scaled).
std::vector<double> HbPositions(const QString& text, int32_t pixels)
{
    const QString json = RunTool(QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"),
                                                              QStringLiteral("--no-glyph-names"), FontFile, text});
    std::vector<double> positions;
    double pen = 0;
    for (const auto& g : QJsonDocument::fromJson(json.toUtf8()).array()) {
        positions.push_back((pen + g.toObject().value(QStringLiteral("dx")).toDouble()) * pixels / 2048.0);
        pen += g.toObject().value(QStringLiteral("ax")).toDouble();
    }
    positions.push_back(pen * pixels / 2048.0); // the end of the run
    return positions;
}

double HbWidth(const QString& text, int32_t pixels)
{
    return HbPositions(text, pixels).back();
}

} // namespace

TEST(KTGraphics, GlyphPositionsAgreeWithHbShape)
{
    ASSERT_FALSE(HbPositions(QStringLiteral("a"), 40).empty()) << "hb-shape (libharfbuzz-bin) is in scripts/deps.txt";
    // Each case names runs and where the layout starts them when it is given hb-shape's advances:
    // an element takes its advance rounded to whole pixels, and centring halves in whole pixels.
    auto px = [](const char* text, int32_t pixels) { return double(std::lround(HbWidth(text, pixels))); };
    auto centre = [&px](int32_t w, const char* text) { return double((w - int32_t(px(text, 40))) / 2); };
    const struct {
        QString Markup;
        int32_t W;
        std::vector<std::pair<QString, double>> Runs;
    } cases[] = {
        {"<align:center>Hello world", 900, {{"Hello world", centre(900, "Hello world")}}},
        {"<align:right>Amazing grace", 900, {{"Amazing grace", 900 - px("Amazing grace", 40)}}},
        {"<chord:Dsus>a<chord:G>men", 900, {{"a", 0}, {"men", px("Dsus ", 20) + px(" ", 40)}}},
        {"<chord:Dsus>a <chord:G>men", 900, {{"a ", 0}, {"men", px("Dsus ", 20) + px(" ", 40)}}},
        {"<chord:C,1>Wo", 900, {{"C", double(int32_t(px("W", 40)) / 2)}, {"Wo", 0}}},
        {"ab<tab>c", 900, {{"ab", 0}, {"c", 100}}},
        {"<wordwrap>Amazing grace how sweet the sound", 400, {{"Amazing grace how ", 0}, {"sweet the sound", 0}}},
        {"<align:center>Name<@>: rest", 900,
         {{"Name", centre(900, "Name")}, {": rest", centre(900, "Name") + px("Name", 40)}}},
    };
    for (const auto& c : cases) {
        THelperDrawing d(c.W, 300);
        d.Helper.Cmd(c.Markup);
        d.Helper.Draw();
        const std::vector<TOut> outs = JoinChords(d.Render->Outs, -20);
        for (const auto& [run, start] : c.Runs) {
            const TOut* out = Find(outs, run);
            ASSERT_NE(out, nullptr) << c.Markup.toStdString() << ": " << run.toStdString();
            const int32_t pixels = -out->FontHeight;
            // The glyphs as the canvas draws the run: the shaper's pen positions from its start.
            const auto shaped = Ui::TTextFace(Family(), false, false).Shape(run);
            const std::vector<double> hb = HbPositions(run, pixels);
            ASSERT_EQ(hb.size(), size_t(run.size()) + 1) << run.toStdString();
            for (qsizetype i = 0; i <= run.size(); ++i) {
                const double drawn = out->X + shaped->Caret[size_t(i)] * pixels / Ui::ShapingPixelSize;
                EXPECT_NEAR(drawn, start + hb[size_t(i)], 0.5) << c.Markup.toStdString() << ": " << run.toStdString() << " glyph " << i;
            }
        }
    }
}

// Representative strings drawn and compared with the pictures kept in tests/data/markup (each
// was looked at once when it was made). QV_WRITE_GOLDEN=1 writes them anew; a difference leaves
// the drawn picture beside the test program.
TEST_F(KTGraphicsImage, GoldenPictures)
{
    const struct {
        const char* Name;
        QString Markup;
        std::function<void(ICanvasHelper&)> Setup = {};
        bool Shading = false;
    } cases[] = {
        {"two-languages",
         "<align:center>Amazing grace, how sweet the sound<p><i><c:#A0C0FF><h:-28>Erstaunliche Gnade, wie süß der Klang"},
        {"four-languages",
         "<align:center><h:-26>Amazing grace<p><i><c:#FFD080>Erstaunliche Gnade</c></i><p><c:#A0FFA0>Grâce "
         "étonnante</c><p><b><c:#A0C0FF>Sublime gracia"},
        {"chords-bass",
         "<chord:G>Amazing <chord:G/B>grace, how <chord:C>swe<chord:Dsus4>et the <chord:G/D>sound",
         [](ICanvasHelper& h) { h.SetChordColorBass(0x40A0FF); }},
        {"chord-positions", "<chord:A>Was <chord:Em7,-1>blind, <chord:D,X> but <chord:Bm,1>now I <cst-x><chord:G>see"},
        {"frame", "<bgcolor:#304050><frame:2,6>Framed words</frame></bgcolor> and <frame:1,3>thin</frame>"},
        {"shading", "<align:center><shading:$C0204080,8>Shaded line<br>and a second</shading>", nullptr, true},
        {"right-to-left", "<align:rtl>Amazing <i>grace,</i> how <b>sweet</b><p>the <c:#A0C0FF>sound"},
        {"img", "<valign:middle>Look <img:sub/cross.png> here <img:backgrounds://a.png>!"},
        {"shadow-outline", "<shadow:#000000>Shadow <o:clRed><outlinewidth:2>and outline</o> <o:#00FF00>path"},
        {"wordwrap-centred",
         "<align:center><wordwrap>Through many dangers, toils and snares I have already come; 'tis grace has brought me"},
        {"scripts-tabs", "H<sub>2</sub>O<tab>x<super>2</super><tab><u>under</u> <strike>struck</strike>"},
        {"valign-bottom-linespacing", "<valign:bottom><linespacing:0,8>Close<br>lines<p><align:right>right"},
    };
    const QString folder = QStringLiteral(QV_TEST_DATA "/markup/");
    const bool write = qEnvironmentVariableIntValue("QV_WRITE_GOLDEN") == 1;
    for (const auto& c : cases) {
        TDrawing d(700, 180, -34);
        d.Canvas().Clear(0xFF202020);
        d.Canvas().KTFont().SetColor(clWhite);
        std::unique_ptr<ICanvasHelper> helper = CreateCanvasHelper(d.Canvas());
        helper->SetBounds(10, 5, 680, 170);
        helper->GetChordFont().SetHeight(-20);
        helper->GetChordFont().SetColor(0x40FFFF);
        if (c.Setup)
            c.Setup(*helper);
        if (c.Shading) {
            helper->Cmd(c.Markup);
            helper->SetFlags(CanvasRenderFlag(crf_ShadingOnly));
            helper->Draw();
            helper->SetFlags(0);
        }
        helper->Cmd(c.Markup);
        helper->Draw();
        const QImage image = d.Image().convertToFormat(QImage::Format_RGB32);
        const QString file = folder + QString::fromLatin1(c.Name) + QStringLiteral(".png");
        if (write) {
            QDir().mkpath(folder);
            ASSERT_TRUE(image.save(file));
            continue;
        }
        const QImage golden = QImage(file).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(golden.isNull()) << file.toStdString();
        ASSERT_EQ(golden.size(), image.size());
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = golden.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 || std::abs(qBlue(a) - qBlue(b)) > 3)
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << c.Name;
        if (differing)
            image.save(QStringLiteral("markup-golden-%1.png").arg(QString::fromLatin1(c.Name)));
    }
}

TEST(KTGraphics, ShadowAndWhitePassesKeepTheParagraphsForTheDraw)
{
    THelperDrawing d(400, 100);
    d.Helper.Cmd(QStringLiteral("Hi there"));
    d.Helper.DrawShadow(0x0000FF);
    QImage image = d.Image();
    EXPECT_FALSE(InkBox(image, RedInk).isEmpty());
    EXPECT_TRUE(InkBox(image, GreenInk).isEmpty());
    d.Helper.DrawAllWhite();
    ASSERT_EQ(d.Helper.Paragraphs().size(), 1u);
    EXPECT_EQ(d.Canvas().KTFont().Color(), 0x00FF00) << "the font comes back after the passes";
    EXPECT_EQ(d.Render->Flags(), 0);
    d.Helper.Draw();
    EXPECT_TRUE(d.Helper.Paragraphs().empty());
    // The three passes drew the same run at the same place.
    ASSERT_EQ(d.Render->Outs.size(), 3u);
    EXPECT_EQ(d.Render->Outs[0], d.Render->Outs[2]);
}

TEST(KTGraphics, CallsBuildTheSameElementsAsTags)
{
    THelperDrawing d(400, 200);
    d.Helper.NewLineIfNotEmpty(); // nothing yet: the first paragraph comes from it
    d.Helper.Tag_H(-20);
    d.Helper.Tag_C(0x0000FF);
    d.Helper.Cmd(QStringLiteral("small"));
    d.Helper.Tag_C(ColorNotSet);
    d.Helper.Tag_H(-1);
    d.Helper.Cmd(QStringLiteral("big"));
    d.Helper.NewLineIfNotEmpty();
    d.Helper.NewLineIfNotEmpty(); // the new paragraph is still empty
    d.Helper.Tag_UnboundText(-1, 150, QStringLiteral("mid"));
    EXPECT_EQ(d.Helper.Paragraphs().size(), 2u);
    d.Helper.Draw();
    const auto& outs = d.Render->Outs;
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].FontHeight, -20);
    EXPECT_EQ(outs[1], (TOut{d.Width(QStringLiteral("small"), -20), Ascent, "big", -40}));
    EXPECT_EQ(outs[2], (TOut{(400 - d.Width(QStringLiteral("mid"))) / 2, 150, "mid", -40}));
    const QImage image = d.Image();
    EXPECT_LT(InkBox(image, RedInk).right(), d.Width(QStringLiteral("small"), -20) + 1);
    // The word-wrap and outline properties issue their tags.
    d.Helper.SetWordWrap(true);
    d.Helper.Cmd(QStringLiteral("a b"));
    d.Helper.SetOutLine(0x0000FF);
    EXPECT_EQ(d.Helper.Paragraphs()[0]->Elements().Count(), 5); // "a ", gap, break, "b", outline
    auto* outline = dynamic_cast<TKTFormatting*>(d.Helper.Paragraphs()[0]->Elements().Last());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->Action(), TKTFormatting::Outline);
    EXPECT_EQ(outline->AllParams(), "255");
}
