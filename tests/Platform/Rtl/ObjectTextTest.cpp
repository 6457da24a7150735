/*
 * Tests the conversion between an object's binary stream form and its text form. A hand-built
 * binary stream covering many value kinds is compared with a hand-written text in both directions.
 * Further cases cover float formatting, independence from the user's locale, infinities and NaN,
 * extended precision, UTF-8 identifiers, parser error messages and truncated input. Binary input
 * is built with TWriter into a TMemoryStream and passed through two local helpers that wrap
 * ObjectBinaryToText and ObjectTextToBinary over a TBytesStream. Round trips compare whole byte
 * arrays, so any change to a value code or to the text layout fails here.
 */
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/GermanLocale.h"
#include "Platform/Rtl/ObjectText.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>
#include <locale.h>

namespace {

// A stream holding every value code the writer produces, written value by value.
QByteArray AllValuesBinary()
{
    TMemoryStream stream;
    {
        // The writer lives in its own block and is gone before stream.Bytes() is read below; every
        // test in this file builds its streams the same way.
        TWriter w(stream);
        w.WriteSignature();
        // The class name comes first, then the object name, giving the text's first line "object
        // Thing: TThing".
        w.WriteStr("TThing");
        w.WriteStr("Thing");
        w.WriteStr("Long");
        // 100 characters are too long for one text line; the expected text splits them into a
        // piece of 64 and a piece of 36 joined by '+'.
        w.WriteString(QString(100, u'a'));
        w.WriteStr("Quote");
        // The apostrophe and CR LF leave the quotes as #39 and #13#10, as the expected text shows.
        w.WriteString(QStringLiteral("It's\r\nok"));
        w.WriteStr("Umlauts");
        w.WriteString(QStringLiteral("Grüße"));
        w.WriteStr("Chinese");
        w.WriteString(QStringLiteral("中文"));
        w.WriteStr("Empty");
        w.WriteString(QString());
        w.WriteStr("Width");
        w.WriteFloat(1.3); // a double, widened
        w.WriteStr("Zero");
        w.WriteFloat(0);
        w.WriteStr("Negative");
        w.WriteFloat(-0.0625);
        w.WriteStr("Scale");
        w.WriteSingle(0.25f);
        w.WriteStr("Price");
        // A currency is stored scaled by 10000: 35000 / 10000 gives the "3.5c" of the expected
        // text.
        w.WriteCurrency(35000);
        w.WriteStr("When");
        w.WriteDate(45000.75);
        w.WriteStr("Count");
        w.WriteInteger(-40000);
        w.WriteStr("Big");
        // The value does not fit in 32 bits; the text still shows it as a plain integer.
        w.WriteInteger(5000000000);
        w.WriteStr("Color");
        w.WriteIdent("clNone");
        w.WriteStr("Flags");
        // A set is its element names followed by an empty name that ends it; an empty set is that
        // empty name alone and prints as "[]".
        w.WriteValue(vaSet);
        w.WriteStr("skSong");
        w.WriteStr("skImage");
        w.WriteStr("");
        w.WriteStr("NoFlags");
        w.WriteValue(vaSet);
        w.WriteStr("");
        w.WriteStr("Yes");
        w.WriteBoolean(true);
        w.WriteStr("Link");
        w.WriteValue(vaNil);
        w.WriteStr("Nothing");
        w.WriteValue(vaNull);
        // A list may mix strings and integers; each element gets its own line in the text.
        w.WriteStr("Lines.Strings");
        w.WriteListBegin();
        w.WriteString("a");
        w.WriteInteger(1);
        w.WriteListEnd();
        w.WriteStr("NoLines");
        w.WriteListBegin();
        w.WriteListEnd();
        w.WriteStr("Small");
        // Three bytes fit on the property's own line in hex.
        w.WriteBinary(QByteArray::fromHex("01ab02"));
        w.WriteStr("Data");
        QByteArray data;
        for (int i = 0; i < 40; ++i)
            data += char(i);
        // 40 bytes wrap after 32 bytes (64 hex digits), so the text's second data line holds the
        // last 8 bytes.
        w.WriteBinary(data);
        w.WriteStr("Items");
        // Each collection item is a list of properties; an integer written before the item's list
        // becomes the "[5]" index in the text.
        w.WriteValue(vaCollection);
        w.WriteListBegin();
        w.WriteStr("Caption");
        w.WriteString("A");
        w.WriteListEnd();
        w.WriteInteger(5);
        w.WriteListBegin();
        w.WriteStr("Value");
        w.WriteInteger(1);
        w.WriteListEnd();
        // This list end closes the collection itself; the next property starts after it.
        w.WriteListEnd();
        w.WriteStr("NoItems");
        w.WriteValue(vaCollection);
        // The first list end closes the empty collection (printed "<>"), the next two close the
        // object's properties and then its children.
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
    }
    return stream.Bytes();
}

// The same object in the text form, written by hand from the format's rules.
const char* const AllValuesText =
    "object Thing: TThing\n"
    "  Long = \n"
    "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\n"
    "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'\n"
    "  Quote = 'It'#39's'#13#10'ok'\n"
    "  Umlauts = 'Gr'#252#223'e'\n"
    "  Chinese = #20013#25991\n"
    "  Empty = ''\n"
    "  Width = 1.300000000000000000\n"
    "  Zero = 0.000000000000000000\n"
    "  Negative = -0.062500000000000000\n"
    "  Scale = 0.25s\n"
    "  Price = 3.5c\n"
    "  When = 45000.75d\n"
    "  Count = -40000\n"
    "  Big = 5000000000\n"
    "  Color = clNone\n"
    "  Flags = [skSong, skImage]\n"
    "  NoFlags = []\n"
    "  Yes = True\n"
    "  Link = nil\n"
    "  Nothing = Null\n"
    "  Lines.Strings = (\n"
    "    'a'\n"
    "    1)\n"
    "  NoLines = ()\n"
    "  Small = {01AB02}\n"
    "  Data = {\n"
    "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
    "    2021222324252627}\n"
    "  Items = <\n"
    "    item\n"
    "      Caption = 'A'\n"
    "    end\n"
    "    item [5]\n"
    "      Value = 1\n"
    "    end>\n"
    "  NoItems = <>\n"
    "end\n";

// The whole binary stream is read from a byte stream and the produced text is returned as raw
// bytes.
QByteArray BinaryToText(const QByteArray& binary)
{
    TBytesStream in(binary);
    TMemoryStream out;
    ObjectBinaryToText(in, out);
    return out.Bytes();
}

QByteArray TextToBinary(const QByteArray& text)
{
    TBytesStream in(text);
    TMemoryStream out;
    ObjectTextToBinary(in, out);
    return out.Bytes();
}

TEST(ObjectTextTest, BinaryToTextFollowsTheTextRules)
{
    // Byte-for-byte equality, so spacing, line breaks and digit counts must all match the
    // hand-written text.
    EXPECT_EQ(BinaryToText(AllValuesBinary()), QByteArray(AllValuesText));
}

TEST(ObjectTextTest, RoundTripsBothWays)
{
    const QByteArray binary = AllValuesBinary();
    // Comparing spaced hex rather than raw bytes makes a failure show which byte differs.
    EXPECT_EQ(TextToBinary(BinaryToText(binary)).toHex(' '), binary.toHex(' '));
    EXPECT_EQ(BinaryToText(TextToBinary(AllValuesText)), QByteArray(AllValuesText));
}

TEST(ObjectTextTest, FloatFormats)
{
    // The value is a long double so both a double (1.3) and an extended value (1.3L) can be
    // checked; both must print "1.300000000000000000".
    const struct {
        long double Value;
        const char* Text;
    } cases[] = {
        {1.3, "1.300000000000000000"},          {1.3L, "1.300000000000000000"},
        {123456.789, "123456.789000000000000000"},    {0.001234, "0.001234000000000000"},
        {-2.5, "-2.500000000000000000"},        {1.0 / 3, "0.333333333333333300"},
        {9999999999999999.0L, "9999999999999999.000000000000000000"},
        {1e16, "1.000000000000000E+16"},        {0.001, "0.001000000000000000"},
        {0.0009, "9.000000000000000E-4"},
        // Below 0.001 the 18 decimals would cut digits off (1E-30 would read back as 0).
        {1e-5, "1.000000000000000E-5"},         {-1.234567890123456e-10, "-1.234567890123456E-10"},
        {1e-30, "1.000000000000000E-30"},
    };
    // The value is streamed on failure so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(FormatExtendedText(c.Value), QString::fromLatin1(c.Text)) << double(c.Value);

    // Singles in the shortest text that reads back as the same single.
    EXPECT_EQ(FormatSingleText(0.1f), QStringLiteral("0.1"));
    // Large singles switch to exponent form, with no "s" suffix added by this function.
    EXPECT_EQ(FormatSingleText(1e20f), QStringLiteral("1E+20"));
    EXPECT_EQ(FormatSingleText(-0.25f), QStringLiteral("-0.25"));

    // Doubles go through the text form and back bit for bit, the smallest ones too (a double
    // that needs all 17 digits comes back as its 16-digit neighbour).
    for (const double d : {1e-5, 1.157407407407407e-8, -1e-30, 1e-300, 4.9406564584124654e-324, 0.1, 123.456}) {
        TMemoryStream stream;
        {
            TWriter w(stream);
            w.WriteSignature();
            w.WriteStr("TT");
            w.WriteStr("T");
            w.WriteStr("W");
            w.WriteFloat(d);
            // Two list ends close the object: first its properties, then its empty list of
            // children.
            w.WriteListEnd();
            w.WriteListEnd();
        }
        const QByteArray text = BinaryToText(stream.Bytes());
        // The text is printed on failure to show which digits failed to read back.
        EXPECT_EQ(TextToBinary(text), stream.Bytes()) << text.constData();
    }

    // The read-only double code prints like an extended value.
    QByteArray binary = QByteArray("TPF0\x01T", 6) + QByteArray("\x00\x01W\x15", 4);
    const double d = 2.5;
    // The 8 raw bytes of the double are appended in host byte order right after the hand-assembled
    // header.
    binary.append(reinterpret_cast<const char*>(&d), 8);
    binary.append(QByteArray(2, '\0'));
    EXPECT_EQ(BinaryToText(binary), "object T\n  W = 2.500000000000000000\nend\n");
}

TEST(ObjectTextTest, NumbersIgnoreTheUserLocale)
{
    // The application object takes the user's locale for the C library; in a German one
    // printf writes "1,3" and strtod stops at ".". The text form keeps "." both ways.
    QTemporaryDir dir;
    // The temporary directory must outlive the call, since a generated locale is written into it.
    locale_t german = GermanLocale(dir);
    if (!german)
        GTEST_SKIP() << "no German locale and no localedef to make one";
    // uselocale changes only this thread's locale and returns the old one, which is restored at
    // the end of the test.
    const locale_t previous = uselocale(german);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // This check proves the German decimal comma is really in effect, so the "." checks below mean
    // something.
    EXPECT_STREQ(probe, "1,5"); // the locale is in effect

    EXPECT_EQ(FormatExtendedText(1.3), QStringLiteral("1.300000000000000000"));
    EXPECT_EQ(FormatExtendedText(-2.5e-7), QStringLiteral("-2.500000000000000E-7"));
    const QByteArray binary = AllValuesBinary();
    const QByteArray text = BinaryToText(binary);
    EXPECT_EQ(text, QByteArray(AllValuesText));
    EXPECT_EQ(TextToBinary(text), binary);
    // Each float kind is parsed under the German locale: plain extended, "s" single, "c" currency
    // and "d" date.
    const QByteArray floats = TextToBinary("object T: TT\n  A = 1.5\n  B = 0.25s\n  C = 12.5c\n  D = 2.5d\nend\n");
    EXPECT_EQ(BinaryToText(floats), "object T: TT\n  A = 1.500000000000000000\n  B = 0.25s\n  C = 12.5c\n  D = 2.5d\nend\n");
    uselocale(previous);
    freelocale(german);
}

TEST(ObjectTextTest, InfinitiesAndNotANumberRoundTrip)
{
    TMemoryStream stream;
    {
        TWriter w(stream);
        w.WriteSignature();
        w.WriteStr("TT");
        w.WriteStr("T");
        // A, B and C get +infinity, −infinity and a quiet NaN, picked by the first letter of the
        // name.
        for (const char* name : {"A", "B", "C"})
            w.WriteStr(name), w.WriteFloat(name[0] == 'A' ? std::numeric_limits<long double>::infinity()
                                           : name[0] == 'B' ? -std::numeric_limits<long double>::infinity()
                                                            : std::numeric_limits<long double>::quiet_NaN());
        w.WriteListEnd();
        w.WriteListEnd();
    }
    const QByteArray text = BinaryToText(stream.Bytes());
    EXPECT_EQ(text, "object T: TT\n  A = INF\n  B = -INF\n  C = NAN\nend\n");
    // A byte comparison, so the NaN must read back with the same bits the writer stored.
    EXPECT_EQ(TextToBinary(text), stream.Bytes());

    // A single of no finite value is written like an extended one, which the parser reads.
    TMemoryStream singles;
    {
        TWriter w(singles);
        w.WriteSignature();
        w.WriteStr("TT");
        w.WriteStr("T");
        w.WriteStr("S");
        w.WriteSingle(-std::numeric_limits<float>::infinity());
        w.WriteListEnd();
        w.WriteListEnd();
    }
    const QByteArray singleText = BinaryToText(singles.Bytes());
    EXPECT_EQ(singleText, "object T: TT\n  S = -INF\nend\n");
    // The "-INF" text has no "s" suffix, so reading it back gives an extended value, not a single;
    // the reader skips signature, class name and object name to reach property S.
    TBytesStream in(TextToBinary(singleText));
    TReader reader(in);
    reader.ReadSignature();
    reader.ReadStr();
    reader.ReadStr();
    EXPECT_EQ(reader.ReadStr(), "S");
    EXPECT_EQ(reader.ReadFloat(), -std::numeric_limits<long double>::infinity());
}

TEST(ObjectTextTest, ExtendedTextKeepsItsPrecision)
{
    // Text with more digits than a double holds (as another writer prints 1.3 in 80 bits)
    // reads as the nearest extended value; our own 16-digit text of a double as that double.
    const QByteArray longText = TextToBinary("object T: TT\n  P = 1.29999999999999999996E+0000\nend\n");
    // The two bytes of the searched name are skipped and the 11 bytes after it are compared; they
    // must differ from the result of the 18-decimal text below.
    EXPECT_EQ(longText.mid(longText.indexOf("\x01P") + 2, 11).toHex(), "0566666666666666a6ff3f");
    const QByteArray shortText = TextToBinary("object T: TT\n  P = 1.300000000000000000\nend\n");
    EXPECT_EQ(shortText.mid(shortText.indexOf("\x01P") + 2, 11).toHex(), "0500686666666666a6ff3f"); // the double 1.3
}

TEST(ObjectTextTest, NonAsciiIdentifiersMakeUtf8WithByteOrderMark)
{
    TMemoryStream stream;
    {
        TWriter w(stream);
        w.WriteSignature();
        w.WriteStr("TAblaufPlan");
        w.WriteStr("Ablauf");
        w.WriteStr("Größe");
        w.WriteInteger(1);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    const QByteArray text = BinaryToText(stream.Bytes());
    // A non-ASCII identifier makes the whole text UTF-8 with a byte order mark in front; "Größe"
    // appears as its UTF-8 bytes.
    EXPECT_EQ(text, "\xEF\xBB\xBF" "object Ablauf: TAblaufPlan\n  Gr\xC3\xB6\xC3\x9F" "e = 1\nend\n");
    // The parser must accept the byte order mark and rebuild the same binary stream.
    EXPECT_EQ(TextToBinary(text), stream.Bytes());
}

TEST(ObjectTextTest, ParserErrorsNameTheLine)
{
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"thing T: TT\nend\n", "'object' expected on line 1"},
        {"object T: TT\n  A = 'open\nend\n", "Unterminated string on line 2"},
        {"object T: TT\n  A = 1\n  B 2\nend\n", "'=' expected on line 3"},
        {"object T: TT\n  A = {0G}\nend\n", "Invalid binary value on line 2"},
        {"object T: TT\n  A = #70000\nend\n", "Invalid character code on line 2"},
        {"object T: TT\n  A = (1\n", "')' expected on line 3"},
        {"object T: TT\n  A = 1\n", "Identifier expected on line 3"},
        // Numbers beyond their type's range are errors, not a silent 0.
        {"object T: TT\n  A = 1E99999\nend\n", "Invalid floating point number 1E99999 on line 2"},
        {"object T: TT\n  A = 1E50s\nend\n", "Invalid floating point number 1E50 on line 2"},
        {"object T: TT\n  A = 1E400d\nend\n", "Invalid floating point number 1E400 on line 2"},
        // An item index is a 32-bit integer in either form.
        {"object T: TT\n  A = <\n    item [5000000000]\n    end>\nend\n", "Integer expected on line 3"},
    };
    for (const auto& c : cases) {
        try {
            TextToBinary(c.Text);
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EParserError& e) {
            // Any other exception type escapes the catch and fails the whole test.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Text;
        }
    }
}

TEST(ObjectTextTest, DamagedBinaryRaisesReadErrors)
{
    const QByteArray binary = AllValuesBinary();
    // Cuts run 0, 7, 14, … up to just below the full size, so the empty stream is tried and the
    // complete stream is not; each prefix must raise EReadError.
    for (int cut = 0; cut < binary.size(); cut += 7)
        EXPECT_THROW(BinaryToText(binary.left(cut)), EReadError) << cut;
}

} // namespace
