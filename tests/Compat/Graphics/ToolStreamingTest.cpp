// Form resources set the drawing tools' published properties: a text form with Font.Name,
// Font.Style and Pen.Color reads into the tools and writes back the same text.
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/IntegerIdents.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

namespace {

// A component with the three tools as sub-objects, as a control or a shape has them.
class TToolHolder : public TComponent {
public:
    using inherited = TComponent;
    // The reader and writer match the class named in form text through this class info. The test
    // therefore registers TToolHolder before reading.
    const TClassInfo* ClassType() const override { return ClassOf<TToolHolder>(); }
    // Form text addresses the three tools by dotted names such as Font.Name and Pen.Width. The
    // setters copy the values in and never swap the owned objects.
    static void DeclareProperties(TPropertyList& p)
    {
        p.Object("Brush", &TToolHolder::Brush, &TToolHolder::SetBrush);
        p.Object("Font", &TToolHolder::Font, &TToolHolder::SetFont);
        p.Object("Pen", &TToolHolder::Pen, &TToolHolder::SetPen);
    }
    // The holder has no owner, so it lives and dies as a plain local in the test.
    TToolHolder() : TComponent(nullptr) {}
    TKTBrush* Brush() const { return FBrush.get(); }
    TFont* Font() const { return FFont.get(); }
    TPen* Pen() const { return FPen.get(); }
    // Assign copies the given tool's values into the tool the holder already owns. The pointers
    // the getters return therefore stay valid across reading.
    void SetBrush(TKTBrush* v) { FBrush->Assign(v); }
    void SetFont(TFont* v) { FFont->Assign(v); }
    void SetPen(TPen* v) { FPen->Assign(v); }

private:
    // Each tool is created together with the holder, so the getters never return null, and each is
    // freed with the holder.
    std::unique_ptr<TKTBrush> FBrush = std::make_unique<TKTBrush>();
    std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
    std::unique_ptr<TPen> FPen = std::make_unique<TPen>();
};

// Converts text to binary, reads that into holder, writes holder back to binary and converts the
// result to text. Both binary streams are rewound first, because writing leaves the position at
// the end.
QString RoundTrip(const QString& text, TToolHolder& holder)
{
    TStringStream in(text);
    TMemoryStream binary;
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    {
        TReader reader(binary);
        reader.ReadRootComponent(&holder);
    }
    TMemoryStream again;
    {
        TWriter writer(again);
        writer.WriteRootComponent(&holder);
    }
    again.SetPosition(0);
    TStringStream out;
    ObjectBinaryToText(again, out);
    return out.DataString();
}

TEST(ToolStreamingTest, FormTextSetsTheToolsAndWritesBackTheSameText)
{
    InitializeGraphicsUnit();
    // Registers identifier names such as clRed, bsClear, psDot and ANSI_CHARSET, which the text
    // uses in place of numbers for both reading and writing.
    RegisterStreamingIdents();
    RegisterClass<TToolHolder>();
    // The comparison is exact text, so the lines must appear in the order and spelling the writer
    // produces: Brush, then Font, then Pen, each with its properties.
    const QString text = QStringLiteral("object Holder: TToolHolder\n"
                                        "  Brush.Style = bsClear\n"
                                        "  Font.Charset = ANSI_CHARSET\n"
                                        "  Font.Color = clRed\n"
                                        "  Font.Height = -16\n"
                                        "  Font.Name = 'Arial'\n"
                                        "  Font.Style = [fsBold, fsItalic]\n"
                                        "  Pen.Color = clRed\n"
                                        "  Pen.Style = psDot\n"
                                        "  Pen.Width = 3\n"
                                        "end\n");
    TToolHolder holder;
    EXPECT_EQ(RoundTrip(text, holder), text);
    EXPECT_EQ(holder.Font()->Name(), QStringLiteral("Arial"));
    // Style is a set. [fsBold, fsItalic] reads as the bold bit OR-ed with the italic bit.
    EXPECT_EQ(holder.Font()->Style(), FontStyleBit(fsBold) | FontStyleBit(fsItalic));
    EXPECT_EQ(holder.Font()->Height(), -16);
    EXPECT_EQ(holder.Font()->Charset(), ANSI_CHARSET);
    EXPECT_EQ(holder.Font()->Color(), clRed);
    EXPECT_EQ(holder.Pen()->Color(), clRed);
    EXPECT_EQ(holder.Pen()->Style(), psDot);
    EXPECT_EQ(holder.Pen()->Width(), 3);
    EXPECT_EQ(holder.Brush()->Style(), bsClear);

    // Only what differs from the defaults is written.
    TToolHolder plain;
    const QString few = QStringLiteral("object Plain: TToolHolder\n"
                                       "  Font.Name = 'Arial'\n"
                                       "  Font.Style = [fsBold]\n"
                                       "  Pen.Color = clRed\n"
                                       "end\n");
    // Every property the shorter text leaves out stays at its default, and the writer omits
    // defaults. The written text therefore equals the input exactly.
    EXPECT_EQ(RoundTrip(few, plain), few);
    // Height does not appear in the text, so it keeps the default font data's value.
    EXPECT_EQ(plain.Font()->Height(), DefaultFontData().Height);
    EXPECT_EQ(plain.Pen()->Width(), 1);

    // Assign between tools through the persistent interface, and its refusal of strangers.
    TFont copy;
    copy.Assign(static_cast<const TPersistent*>(holder.Font()));
    EXPECT_EQ(copy.Name(), QStringLiteral("Arial"));
    int changes = 0;
    // The handler is attached only after the first Assign, so only the second copy is counted.
    copy.OnChange = [&](TObject*) { ++changes; };
    copy.Assign(static_cast<const TPersistent*>(plain.Font()));
    EXPECT_GE(changes, 1); // the copy hears of it
    // A pen is not a font, so assigning one to a font raises EConvertError.
    EXPECT_THROW(copy.Assign(static_cast<const TPersistent*>(holder.Pen())), EConvertError);
}

} // namespace
