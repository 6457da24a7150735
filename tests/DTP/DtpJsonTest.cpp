// The layout file's value rules: colour texts both ways, integer literals, member-name case,
// the typed readers' defaults and the writer's text.
#include "DTP/DtpJson.h"

#include <gtest/gtest.h>

namespace {

// Parses text that must be valid JSON and returns its top-level object, or an empty object when
// the value is not one.
TDtpJsonObject ObjectOf(const char* text)
{
    TDtpJsonValue v;
    EXPECT_TRUE(ParseDtpJson(QByteArray(text), v)) << text;
    return v.AsObject() ? *v.AsObject() : TDtpJsonObject();
}

TEST(DtpJson, ColourTextsAreWrittenAsTheFileHasThem)
{
    const struct {
        uint32_t Value;
        const char* Text;
    } rows[] = {
        {0x0080FF, "#FF8000"},   {0x000000, "#000000"},     {0xFFFFFF, "#FFFFFF"},
        {0x1FFFFFFF, "$1FFFFFFF"}, {0x20000001, "$20000001"}, {0xFF00000C, "$FF00000C"},
        {0x1000000, "$1000000"},
    };
    // Values up to 0xFFFFFF are written as # and six hex digits, low byte first, so 0x0080FF
    // becomes #FF8000. Larger values are written as $ and hex without leading zeros, so 0x1000000
    // becomes $1000000. Each text must read back to its value.
    for (const auto& r : rows) {
        EXPECT_EQ(ColorValueToText(TColor(r.Value)), QString::fromLatin1(r.Text)) << r.Text;
        EXPECT_EQ(uint32_t(ColorValueFromText(QString::fromLatin1(r.Text))), r.Value) << r.Text;
    }
}

TEST(DtpJson, ColourMembersRead)
{
    const struct {
        const char* Member; // the JSON value of "C"
        uint32_t Expected;
    } rows[] = {
        {"\"#FF8000\"", 0x0080FF}, {"\"clRed\"", 0x0000FF}, {"\"255\"", 255},     {"\"$FF\"", 255},
        {"\"red\"", 0},            {"16777215", 0xFFFFFF},  {"\"+12\"", 12},      {"\"-1\"", 0xFFFFFFFF},
        {"\"$\"", 0},              {"\"-\"", 0},            {"\"1.5\"", 0},       {"1.5", 0},
        {"\"#GG0000\"", 0},        {"\"#12345\"", 0},       {"\"$-1\"", 0},       {"\"99999999999\"", 0},
        {"\"\"", 0x123456},        {"null", 0x123456},      {"{}", 0x123456},     {"true", 0},
    };
    // The member is written as "c" and looked up as "C", so each row also checks case-insensitive
    // names. Invalid colour texts such as "red", "#12345" or "99999999999" give 0. An empty
    // string, null or an object give the default 0x123456. "-1" gives 0xFFFFFFFF.
    for (const auto& r : rows) {
        const TDtpJsonObject o = ObjectOf(QByteArray("{\"c\": ").append(r.Member).append('}').constData());
        EXPECT_EQ(uint32_t(o.GetColorValue(QStringLiteral("C"), 0x123456)), r.Expected) << r.Member;
    }
    // A missing member also gives the default.
    EXPECT_EQ(ObjectOf("{}").GetColorValue(QStringLiteral("C"), 7), 7) << "missing member";
}

TEST(DtpJson, TypedReadersAndTheirDefaults)
{
    // Both LEFT and left appear, to see which one a case-insensitive lookup returns.
    const TDtpJsonObject o = ObjectOf(R"({"i": 2.5, "j": 3.5, "s": "42", "t": "4x", "b": true, "o": {}, "n": null,
        "big": 1e300, "str": 7, "bs": "true", "LEFT": 1, "left": 2})");
    EXPECT_EQ(o.ReadInteger(QStringLiteral("I"), -1), 2) << "rounded, halves to even";
    EXPECT_EQ(o.ReadInteger(QStringLiteral("j"), -1), 4);
    EXPECT_EQ(o.ReadInteger(QStringLiteral("s"), -1), 42) << "a string holding an integer literal";
    EXPECT_EQ(o.ReadInteger(QStringLiteral("t"), -1), -1);
    EXPECT_EQ(o.ReadInteger(QStringLiteral("b"), -1), -1);
    EXPECT_EQ(o.ReadInteger(QStringLiteral("o"), -1), -1);
    // 1e300 is clamped to DtpMaxCoordinate instead of falling back to the default.
    EXPECT_EQ(o.ReadInteger(QStringLiteral("big"), -1), DtpMaxCoordinate);
    EXPECT_EQ(o.ReadInteger(QStringLiteral("missing"), -1), -1);
    EXPECT_EQ(o.ReadBool(QStringLiteral("b"), false), true);
    // Only a real JSON boolean counts; the string "true" gives the default.
    EXPECT_EQ(o.ReadBool(QStringLiteral("bs"), false), false) << "a string is no boolean";
    EXPECT_EQ(o.ReadString(QStringLiteral("str"), QStringLiteral("d")), "7") << "numbers give their text";
    EXPECT_EQ(o.ReadString(QStringLiteral("b"), QStringLiteral("d")), "true");
    EXPECT_EQ(o.ReadString(QStringLiteral("n"), QStringLiteral("d")), "d");
    EXPECT_EQ(o.ReadString(QStringLiteral("o"), QStringLiteral("d")), "d");
    // LEFT comes first in the text, so its value 1 wins over left's 2.
    EXPECT_EQ(o.ReadInteger(QStringLiteral("Left"), 0), 1) << "the first of two names that differ in case";
    EXPECT_THROW(o.RequiredString(QStringLiteral("absent")), EDtpJsonError);
    EXPECT_THROW(o.RequiredInteger(QStringLiteral("o")), EDtpJsonError);
    // Finds s by case-insensitive lookup and reads its string "42" as an integer.
    EXPECT_EQ(o.RequiredInteger(QStringLiteral("S")), 42);
}

TEST(DtpJson, WriterKeepsOrderEscapesAndShortestNumbers)
{
    // Members are set out of alphabetical order, to check that the writer keeps insertion order.
    TDtpJsonObject o;
    o.SetString(QStringLiteral("z"), QStringLiteral("a\"b\\c\n\t\x01 ü €"));
    o.SetNumber(QStringLiteral("a"), 0.1);
    o.SetNumber(QStringLiteral("m"), 1.0);
    o.SetInteger(QStringLiteral("k"), -5);
    o.SetBool(QStringLiteral("b"), false);
    const QByteArray text = WriteDtpJson(TDtpJsonValue::Object(o));
    EXPECT_EQ(text, QByteArray("{\n  \"z\": \"a\\\"b\\\\c\\n\\t\\u0001 \xC3\xBC \xE2\x82\xAC\",\n  \"a\": 0.1,\n"
                               "  \"m\": 1.0,\n  \"k\": -5,\n  \"b\": false\n}\n"));
    TDtpJsonValue back;
    ASSERT_TRUE(ParseDtpJson(text, back));
    EXPECT_EQ(back.AsObject()->ReadString(QStringLiteral("z"), {}), o.ReadString(QStringLiteral("z"), {}));
    // Parsing the written text gives back the same string and exactly 0.1.
    EXPECT_EQ(back.AsObject()->ReadNumber(QStringLiteral("a"), 0), 0.1);
}

TEST(DtpJson, TextThatIsNoJson)
{
    TDtpJsonValue v;
    // Empty text, an unclosed object, a missing value, a cut literal and a trailing comma all fail
    // to parse.
    for (const char* t : {"", "{", "{\"a\":}", "nul", "[1,]"})
        EXPECT_FALSE(ParseDtpJson(QByteArray(t), v)) << t;
    // 5000 opening brackets go past the parser's nesting limit.
    EXPECT_FALSE(ParseDtpJson(QByteArray(5000, '['), v)) << "nesting beyond the parser's limit";
}

} // namespace
