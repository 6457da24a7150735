// The stage-layout file: the reader's defaults and rules from the file's edge cases, and the
// round trip checked by Python's json module and jq.
#include "DtpTestSupport.h"

#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

// Path of the Python helper, run below with the subcommands read and write on a saved layout file.
const QString Tool = QStringLiteral(QV_SOURCE_DIR "/tests/DTP/layout_tool.py");

// Builds the text of a one-page layout of 960 by 540. pageExtra is spliced in right after Height,
// so it must begin with a comma. shapes goes into the Shapes array unchanged, so Layout("17")
// gives a Shapes array holding just 17.
QByteArray Layout(const char* shapes, const char* pageExtra = "")
{
    return QByteArray(R"({"Pages": [{"pageclass": "TPage", "Width": 960, "Height": 540)") + pageExtra +
           R"(, "Shapes": [)" + shapes + "]}]}";
}

TShape* OnlyShape(TdtpDocument& doc)
{
    // Checks that the first page holds exactly one shape and returns that shape.
    EXPECT_EQ(doc.Pages().Items(0)->Shapes().Count(), 1);
    return doc.Pages().Items(0)->Shapes().Items(0);
}

TEST(DtpFile, ReaderDefaultsAndRules)
{
    auto doc = DtpTest::MakeDocument();
    // A text shape with only its class and Text, so every other value the asserts read comes from
    // the reader's defaults, such as bounds 0,0,50,50, font size 48 and an unset fill colour.
    doc->LoadFromBytes(Layout(R"({"shapeclass": "TTextShape", "Text": "x"})"));
    auto* t = dynamic_cast<TTextShape*>(OnlyShape(*doc));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Bounds(), (TRect{0, 0, 50, 50}));
    EXPECT_TRUE(t->Visible());
    EXPECT_EQ(t->AspectRatio(), 1.0);
    EXPECT_EQ(t->Color(), 0);
    EXPECT_EQ(t->FillColor(), clDtpNotSet);
    EXPECT_EQ(t->FontSize(), 48);
    EXPECT_EQ(t->FontName(), "Default");
    EXPECT_EQ(t->Text(), "x");
    EXPECT_EQ(t->TextAlign(), TDtpAlignment::LeftJustify);

    // Each row is a member spliced into a text shape, with the alignment and style the reader is
    // expected to give. Members not in a row keep their defaults, so style rows expect LeftJustify
    // and alignment rows expect style 0. In the last row, lower-case letters and other characters
    // add no bit and S alone gives 8.
    const struct {
        const char* Members;
        TDtpAlignment Align;
        TFontStyles Style;
    } texts[] = {
        {R"("TextAlign": "center")", TDtpAlignment::RightJustify, 0},
        {R"("TextAlign": "RIGHT")", TDtpAlignment::Center, 0},
        {R"("TextAlign": "middle")", TDtpAlignment::LeftJustify, 0},
        {R"("FontStyle": "BIU")", TDtpAlignment::LeftJustify, 7},
        {R"("FontStyle": "UIB")", TDtpAlignment::LeftJustify, 7},
        {R"("FontStyle": "biu S x")", TDtpAlignment::LeftJustify, 8},
    };
    for (const auto& r : texts) {
        // The key ShapeClass and the value ttextshape differ in case from the registered
        // spellings, so each round also checks that both match without regard to case.
        doc->LoadFromBytes(Layout((QByteArray(R"({"ShapeClass": "ttextshape", )") + r.Members + "}").constData()));
        auto* s = static_cast<TTextShape*>(OnlyShape(*doc));
        EXPECT_EQ(s->TextAlign(), r.Align) << r.Members;
        EXPECT_EQ(s->FontStyle(), r.Style) << r.Members;
    }

    // Of the six entries, the unknown class name, the number 17, the string and null are dropped.
    // That leaves the rectangle and the ellipse, whose SHAPECLASS key and lower-case class name
    // again test case-insensitive matching. The page members come in through pageExtra.
    doc->LoadFromBytes(Layout(R"({"shapeclass": "TRectangleShape", "FillColor": "#FF8000"}, {"shapeclass": "TNoShape"},
        17, "text", null, {"SHAPECLASS": "tellipseshape", "FillColor": "clRed", "Color": "$FF"})",
                              R"(, "BackgroundColor": 16777215, "Caption": "Stage")"));
    const TPage* page = doc->Pages().Items(0);
    ASSERT_EQ(page->Shapes().Count(), 2) << "unregistered classes and non-objects are skipped";
    // #RRGGBB text is stored with red in the low byte, so "#FF8000" gives 0x0080FF.
    EXPECT_EQ(static_cast<TRectangleShape*>(page->Shapes().Items(0))->FillColor(), 0x0080FF);
    // clRed gives 0x0000FF, with red in the low byte like the # form.
    EXPECT_EQ(static_cast<TEllipseShape*>(page->Shapes().Items(1))->FillColor(), 0x0000FF);
    // "$FF" is read as a hexadecimal number, giving 255.
    EXPECT_EQ(static_cast<TEllipseShape*>(page->Shapes().Items(1))->Color(), 255);
    // BorderWidth is absent from the text, so this is the reader's default.
    EXPECT_EQ(static_cast<TEllipseShape*>(page->Shapes().Items(1))->BorderWidth(), 1);
    // 16777215 is 0xFFFFFF, which the test expects to equal clWhite.
    EXPECT_EQ(page->BackgroundColor(), clWhite);
    EXPECT_EQ(page->Caption(), "Stage");

    // The writer's letters: bold, underline, italic, and strike-out kept as "S".
    TTextShape s;
    // Bold, italic and underline set together are written as "BUI", in the writer's own letter
    // order.
    s.SetFontStyle(FontStyleBit(fsBold) | FontStyleBit(fsItalic) | FontStyleBit(fsUnderline));
    TDtpJsonObject o;
    s.SaveToJSON(o);
    EXPECT_EQ(o.ReadString(QStringLiteral("FontStyle"), {}), "BUI");
    // Strike-out alone plus a rotation are saved into one object and loaded into a fresh shape, so
    // only the JSON carries them across.
    s.SetFontStyle(FontStyleBit(fsStrikeOut));
    s.SetRotation(0.25);
    TDtpJsonObject o2;
    s.SaveToJSON(o2);
    TTextShape back;
    back.LoadFromJSON(o2);
    EXPECT_EQ(back.FontStyle(), FontStyleBit(fsStrikeOut)) << "strike-out survives a save";
    EXPECT_EQ(back.Rotation(), 0.25) << "a rotation survives a save";
}

TEST(DtpFile, RequiredMembersAndDamagedLayoutsKeepTheDocument)
{
    // A valid star layout is loaded first and its saved bytes kept, so each failed load below can
    // be compared against them.
    auto doc = DtpTest::MakeDocument();
    doc->LoadFromBytes(Layout(R"({"shapeclass": "TStarShape"})", R"(, "Caption": "kept")"));
    const QByteArray before = doc->SaveToBytes();
    // Each of these throws EDtpJsonError: a page without Height or Shapes, a shape without a class
    // member, and a page without pageclass. Unknown classes, by contrast, are skipped.
    for (const char* bad : {R"({"Pages": [{"pageclass": "TPage", "Width": 5}]})",
                            R"({"Pages": [{"pageclass": "TPage", "Width": 5, "Height": 5, "Shapes": [{"Left": 1}]}]})",
                            R"({"Pages": [{"Width": 5, "Height": 5}]})"})
        EXPECT_THROW(doc->LoadFromBytes(QByteArray(bad)), EDtpJsonError) << bad;
    // Each of these raises EDtpException with the message "Invalid Document": empty object, array,
    // empty text, Pages as a number, an unknown page class and the broken literal nul.
    for (const char* bad : {"{}", "[]", "", "{\"Pages\": 3}", "{\"Pages\": [{\"pageclass\": \"TOther\"}]}", "nul"}) {
        try {
            doc->LoadFromBytes(QByteArray(bad));
            // Reached only if the load did not throw, which marks the row as failed.
            ADD_FAILURE() << "loaded: " << bad;
        } catch (const EDtpException& e) {
            EXPECT_EQ(e.Message(), "Invalid Document") << bad;
        }
    }
    // Comparing saved bytes checks pages, shapes and captions at once.
    EXPECT_EQ(doc->SaveToBytes(), before) << "every failed load left the document as it was";

    TPage& page = *doc->Pages().Items(0);
    // A top-level array given to the page's own stream loader. The page reports "Invalid document"
    // with a lower-case d, unlike the document-level message above.
    TBytesStream notObject(QByteArray("[1]"));
    try {
        page.LoadFromStream(notObject);
        ADD_FAILURE();
    } catch (const EDtpException& e) {
        EXPECT_EQ(e.Message(), "Invalid document");
    }
    // The page's own stream text has no pageclass member and is still accepted, loading size,
    // caption and one line shape.
    TBytesStream pageText(QByteArray(R"({"Width": 10, "Height": 20, "Caption": "p", "Shapes": [{"shapeclass": "TLineShape"}]})"));
    page.LoadFromStream(pageText);
    EXPECT_EQ(page.Width(), 10);
    EXPECT_EQ(page.Shapes().Count(), 1);
    TBytesStream out;
    page.SaveToStream(out);
    EXPECT_FALSE(out.Bytes().contains("pageclass")) << "the page's own stream has no class member";
    // Page text is indented by two spaces and opens with PageIndex, here 0 for the first page.
    EXPECT_TRUE(out.Bytes().startsWith("{\n  \"PageIndex\": 0,"));
}

// A document with every kind of shape and every colour form.
std::unique_ptr<TdtpDocument> EveryKind()
{
    auto doc = DtpTest::MakeDocument();
    TPage& page = *doc->Pages().Items(0);
    // A caption with a non-ASCII letter and quotes checks escaping and UTF-8, both in the written
    // file and in jq's output.
    page.SetCaption(QStringLiteral("Bühne \"1\""));
    // An unset page background is reported by the read tool as the integer 536870911, which is
    // 0x1FFFFFFF. An unset shape fill colour prints that same value as $1FFFFFFF.
    page.SetBackgroundColor(clDtpNotSet);
    TShapeCollection& shapes = page.Shapes();
    // Eleven classes are added in a fixed order. The casts below rely on it: indexes 1, 3, 5, 6,
    // 7, 9 and 10 are the bitmap, text, rectangle, ellipse, line, star and HTML shapes.
    for (const TClassInfo* c : {ClassOf<TColoredShape>(), ClassOf<TBitmapShape>(), ClassOf<TBaseTextShape>(),
                                ClassOf<TTextShape>(), ClassOf<TClockShape>(), ClassOf<TRectangleShape>(),
                                ClassOf<TEllipseShape>(), ClassOf<TLineShape>(), ClassOf<TArrowShape>(),
                                ClassOf<TStarShape>(), ClassOf<TQVHtmlTextShape>()})
        shapes.AddShape(c)->SetBounds(TRect{10, 20, 110, 80});
    // Above 0xFFFFFF, so it is written in the $ form, "$20000001" in the expected output.
    static_cast<TRectangleShape*>(shapes.Items(5))->SetColor(0x20000001);
    // A value with the top byte set, expected back as "$FF00000C".
    static_cast<TEllipseShape*>(shapes.Items(6))->SetFillColor(TColor(0xFF00000C));
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so the expected aspect line checks that the
    // writer keeps every digit needed to read the same double back.
    static_cast<TStarShape*>(shapes.Items(9))->SetAspectRatio(0.1 + 0.2);
    // Carriage return, quotes, tab and a euro sign. jq below prints this value re-encoded by @json
    // as \r, \", \t and a raw €.
    static_cast<TTextShape*>(shapes.Items(3))->SetText(QStringLiteral("Zeile 1\rZeile \"2\"\t€"));
    static_cast<TQVHtmlTextShape*>(shapes.Items(10))->SetHTML(QStringLiteral("<b>fett</b>"));
    // A path to no file, yet the bitmap shape's saved keys still include ImageFileName.
    static_cast<TBitmapShape*>(shapes.Items(1))->SetImageFileName(QStringLiteral("/no/such/picture.png"));
    // Only this shape gets a rotation. Only its expected key line has a Rotation member, between
    // Visible and the colour members.
    shapes.Items(7)->SetRotation(0.5);
    // A second page, whose background the read tool reports as 16777215, that is 0xFFFFFF.
    doc->Pages().AddPage()->SetCaption(QStringLiteral("second"));
    return doc;
}

TEST(DtpFile, RoundTripReadByPythonAndJq)
{
    const QString python = DtpTest::Which(QStringLiteral("python3")), jq = DtpTest::Which(QStringLiteral("jq"));
    // Skipped rather than failed when either program is not found.
    if (python.isEmpty() || jq.isEmpty())
        GTEST_SKIP() << "python3 or jq is not installed (Debian packages python3, jq)";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("StageMonitor.qvdtp"));
    auto doc = EveryKind();
    // Saving also sets the document's file name. The next check expects no file with the .$$$
    // suffix beside the target afterwards.
    doc->SaveToFile(file);
    EXPECT_EQ(doc->FileName(), file);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".$$$")));

    // Output is compared with the list below: a key line per page and shape in file order, then
    // background, colour and aspect lines.
    const auto r = TestSupport::RunToolServingEvents(python, {Tool, QStringLiteral("read"), file});
    ASSERT_EQ(r.ExitCode, 0);
    // Empty lines are dropped before the comparison.
    const QStringList lines = QString::fromUtf8(r.Output).split(u'\n', Qt::SkipEmptyParts);
    // base, colored and text hold member names shared by several shape classes, in written order,
    // and are joined to build each expected key line.
    const QString base = QStringLiteral("AspectRatio Left Top Right Bottom Visible");
    const QString colored = QStringLiteral(" FillColor Color BorderWidth"), text = QStringLiteral(" Color FillColor TextAlign FontSize FontStyle FontName");
    const QStringList expected = {
        QStringLiteral("page pageclass PageIndex BackgroundColor Width Height Caption Shapes"),
        QStringLiteral("background int 536870911"),
        QStringLiteral("shape TColoredShape shapeclass ") + base + colored,
        QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("color Color #FFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TBitmapShape shapeclass ") + base + QStringLiteral(" ImageFileName"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TBaseTextShape shapeclass ") + base + text,
        QStringLiteral("color Color #FFFFFF"), QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TTextShape shapeclass ") + base + text + QStringLiteral(" Text"),
        QStringLiteral("color Color #FFFFFF"), QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TClockShape shapeclass ") + base + text,
        QStringLiteral("color Color #FFFFFF"), QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TRectangleShape shapeclass ") + base + colored,
        QStringLiteral("color FillColor #FFFF00"), QStringLiteral("color Color $20000001"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TEllipseShape shapeclass ") + base + colored,
        QStringLiteral("color FillColor $FF00000C"), QStringLiteral("color Color #FFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TLineShape shapeclass ") + base + QStringLiteral(" Rotation") + colored,
        QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("color Color #FFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TArrowShape shapeclass ") + base + colored,
        QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("color Color #FFFFFF"), QStringLiteral("aspect 0.0"),
        QStringLiteral("shape TStarShape shapeclass ") + base + colored,
        QStringLiteral("color FillColor $1FFFFFFF"), QStringLiteral("color Color #FFFFFF"),
        QStringLiteral("aspect 0.30000000000000004"),
        QStringLiteral("shape TQVHtmlTextShape shapeclass ") + base + QStringLiteral(" HTML"), QStringLiteral("aspect 0.0"),
        QStringLiteral("page pageclass PageIndex BackgroundColor Width Height Caption Shapes"),
        QStringLiteral("background int 16777215"),
    };
    // Joined into one std::string each, so a mismatch prints both whole texts.
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());

    const auto j = TestSupport::RunToolServingEvents(
        jq, {QStringLiteral("-r"), QStringLiteral(".Pages[0] | .Caption, (.Shapes[3].Text | @json), (.Shapes[1] | keys_unsorted | join(\",\"))"), file});
    EXPECT_EQ(QString::fromUtf8(j.Output),
              QStringLiteral("Bühne \"1\"\n\"Zeile 1\\rZeile \\\"2\\\"\\t€\"\nshapeclass,AspectRatio,Left,Top,Right,Bottom,Visible,ImageFileName\n"));

    // Loading what was saved and saving again gives the same bytes.
    auto again = DtpTest::MakeDocument();
    // Reloading the saved file and saving again must give the bytes of the first save, so a load
    // loses and reorders nothing.
    again->LoadFromFile(file);
    EXPECT_EQ(again->SaveToBytes(), doc->SaveToBytes());
    EXPECT_EQ(again->Pages().Items(0)->Caption(), "Bühne \"1\"");
    EXPECT_EQ(again->Pages().Items(1)->Caption(), "second");
}

TEST(DtpFile, MixedCaseFileFromPythonLoadsLikeOurOwn)
{
    const QString python = DtpTest::Which(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mixed.qvdtp"));
    // The write subcommand makes a layout with mixed-case member names. Its values are checked one
    // by one below.
    ASSERT_EQ(TestSupport::RunToolServingEvents(python, {Tool, QStringLiteral("write"), file}).ExitCode, 0);
    auto doc = DtpTest::MakeDocument();
    doc->LoadFromFile(file);
    const TPage& page = *doc->Pages().Items(0);
    EXPECT_EQ(page.Width(), 800);
    // 0x302010 has red in the low byte, like every colour value here.
    EXPECT_EQ(page.BackgroundColor(), 0x302010);
    EXPECT_EQ(page.Caption(), "Bühne");
    ASSERT_EQ(page.Shapes().Count(), 3);
    auto* rect = static_cast<TRectangleShape*>(page.Shapes().Items(0));
    EXPECT_EQ(rect->Bounds(), (TRect{10, 20, 110, 70}));
    EXPECT_EQ(rect->FillColor(), 0x0000FF);
    // Converted to uint32_t so the value with the top byte set compares with the unsigned literal.
    EXPECT_EQ(uint32_t(rect->Color()), 0xFF00000Cu);
    EXPECT_EQ(rect->BorderWidth(), 3);
    EXPECT_EQ(rect->AspectRatio(), 0.5);
    auto* text = static_cast<TTextShape*>(page.Shapes().Items(1));
    EXPECT_EQ(text->Text(), "Hallo\rWelt");
    EXPECT_EQ(text->TextAlign(), TDtpAlignment::Center);
    // 7 is bold, italic and underline together, as in the BIU rows of the first test.
    EXPECT_EQ(text->FontStyle(), 7);
    EXPECT_EQ(text->FontSize(), 36);
    EXPECT_FALSE(page.Shapes().Items(2)->Visible());

    // Our own spelling of the same layout loads into the same document.
    const QByteArray ours = doc->SaveToBytes();
    // After our own save, a reload and a second save must give the same bytes, so our own spelling
    // of the mixed-case layout loads alike.
    auto twin = DtpTest::MakeDocument();
    twin->LoadFromBytes(ours);
    EXPECT_EQ(twin->SaveToBytes(), ours);
}

TEST(DtpFile, FilesTooLargeOrMissingAreRefusedAndTheDocumentStays)
{
    QTemporaryDir dir;
    auto doc = DtpTest::MakeDocument();
    const QString good = dir.filePath(QStringLiteral("good.qvdtp"));
    doc->Pages().Items(0)->SetCaption(QStringLiteral("first"));
    doc->SaveToFile(good);
    const QString big = dir.filePath(QStringLiteral("big.qvdtp"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past DtpMaxFileSize. Only the size matters; resize fills the file with zero
        // bytes.
        f.resize(DtpMaxFileSize + 1);
    }
    // A file over the limit raises EDtpException. A missing path and a folder raise EFOpenError.
    EXPECT_THROW(doc->LoadFromFile(big), EDtpException);
    EXPECT_THROW(doc->LoadFromFile(dir.filePath(QStringLiteral("missing.qvdtp"))), EFOpenError);
    EXPECT_THROW(doc->LoadFromFile(dir.path()), EFOpenError) << "a folder";
    // After all three refusals, the file name and caption still come from the good save.
    EXPECT_EQ(doc->FileName(), good);
    EXPECT_EQ(doc->Pages().Items(0)->Caption(), "first");
}

// Damaged layouts (bytes of the fixture changed, cut and repeated) end in one of our errors or
// in a layout that writes back to itself; the fuzz harness does the same at length.
TEST(DtpFile, DamagedLayoutsEndInOurErrors)
{
    QFile f(QStringLiteral(QV_TEST_DATA "/dtp/StageMonitor.qvdtp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray seed = f.readAll();
    // The fixture must load cleanly with nine shapes on the current page before it is damaged.
    auto doc = DtpTest::MakeDocument(96, 54);
    doc->LoadFromBytes(seed);
    EXPECT_EQ(doc->CurrentPage()->Shapes().Count(), 9);
    // A fixed seed makes every run try the same 1500 damaged texts, so a failure repeats.
    QRandomGenerator random(46);
    // Characters that matter to a JSON parser. sizeof minus one leaves out the terminating null
    // character.
    const char pieces[] = "{}[]\":,0123456789-+.eE$#tfnul \\";
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray text = seed;
        // One to four edits per round, each at a position from 0 to the current size inclusive.
        const int edits = 1 + int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(int(text.size()) + 1));
            switch (random.bounded(4)) {
            // Inserts one character from pieces.
            case 0: text.insert(at, pieces[random.bounded(int(sizeof pieces) - 1)]); break;
            // Removes up to 19 bytes from the position; remove clips the count at the end.
            case 1: text.remove(at, int(random.bounded(20))); break;
            // Copies up to 39 bytes from another random spot to the position, repeating part of
            // the text; mid clips at the end.
            case 2: text.insert(at, text.mid(int(random.bounded(int(text.size()) + 1)), int(random.bounded(40)))); break;
            // Cuts the text at the position.
            default: text.truncate(at); break;
            }
        }
        try {
            // Any Exception from loading, saving or rendering is caught below, and the round then
            // counts as refused.
            doc->LoadFromBytes(text);
            ++loaded;
            const QByteArray once = doc->SaveToBytes();
            auto again = DtpTest::MakeDocument(96, 54);
            again->LoadFromBytes(once);
            // A damaged text that loads must save, reload and save back to the same bytes.
            // ASSERT_EQ stops the test at the first round that does not, printing the damaged
            // text.
            ASSERT_EQ(again->SaveToBytes(), once) << text.toStdString();
            (void)DtpTest::Render(*doc);
        } catch (const Exception&) {
        }
    }
    // More than 100 of the 1500 rounds must still load, so the edits are not all fatal.
    EXPECT_GT(loaded, 100) << "some of the damaged layouts still load";
}

} // namespace
