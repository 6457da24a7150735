// The dictionary: its text form read back by Python's json module, the parser's worked cases in
// both notations, typed reads, bucket counts, enumeration and the nesting bound.
#include "ImageView/IEDictionary.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "ImageView/ImagingDefs.h"
#include "ImageView/ImagingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

TEST(IEDictionaryJson, DumpReadsBackInPython)
{
    // Without a python3 the test is skipped, not failed.
    if (SystemPython().isEmpty())
        GTEST_SKIP() << "no python3";
    // Covers every value kind in the dump: a string with quotes and non-ASCII text, a negative int
    // and the largest int32, both booleans, a double, a list holding an int, a string, an empty
    // list and a dictionary, and a nested dictionary with a quote in a key.
    TIEDictionary d;
    d.Insert(QStringLiteral("name"), QStringLiteral("Amazing \"Grace\" – ünïcode"));
    d.Insert(QStringLiteral("count"), int32_t(-42));
    d.Insert(QStringLiteral("big"), int32_t(2147483647));
    d.Insert(QStringLiteral("on"), true);
    d.Insert(QStringLiteral("off"), false);
    d.Insert(QStringLiteral("ratio"), 0.125);
    auto* list = new TObjectList(true);
    list->Add(new TIEDictionaryValueInteger(1));
    list->Add(new TIEDictionaryValueWideString(QStringLiteral("two")));
    list->Add(new TObjectList(true));
    auto* inner = new TIEDictionary(7);
    inner->Insert(QStringLiteral("deep"), true);
    list->Add(inner);
    d.Insert(QStringLiteral("list"), static_cast<TObject*>(list));
    auto* nested = new TIEDictionary(3);
    nested->Insert(QStringLiteral("k\"ey"), QStringLiteral("v"));
    d.Insert(QStringLiteral("nested"), static_cast<TObject*>(nested));
    const QString text = d.Dump();
    // The name holds exactly 3 spaces, so Dump may put none between tokens.
    EXPECT_EQ(text.count(QLatin1Char(' ')), 3) << "white space only inside the name";
    // The script compares the whole structure. It also requires -42 to load as int and "on" as
    // bool, so integers must be written without a point and booleans as true/false.
    const char* script = R"PY(
import json, sys
got = json.loads(sys.stdin.read())
want = {"name": "Amazing \"Grace\" \u2013 \u00fcn\u00efcode", "count": -42, "big": 2147483647, "on": True,
        "off": False, "ratio": 0.125, "list": [1, "two", [], {"deep": True}], "nested": {"k\"ey": "v"}}
print("same" if got == want and type(got["count"]) is int and type(got["on"]) is bool else "differs: %r" % got)
)PY";
    QByteArray out;
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {}, &out, text.toUtf8()));
    EXPECT_EQ(out.trimmed(), "same") << text.toStdString();
}

TEST(IEDictionary, TextFormCases)
{
    TIEDictionary empty;
    // An empty dictionary dumps as {} and an empty list as [].
    EXPECT_EQ(empty.Dump(), QStringLiteral("{}"));
    TIEDictionary withList(1);
    withList.Insert(QStringLiteral("l"), static_cast<TObject*>(new TObjectList(true)));
    EXPECT_EQ(withList.Dump(), QStringLiteral("{\"l\":[]}"));

    // A quote survives the round trip; a trailing backslash does not (its quote reads as escaped).
    TIEDictionary src(1), copy(1);
    src.Insert(QStringLiteral("q"), QStringLiteral("say \"hi\""));
    src.Insert(QStringLiteral("two"), 2.0);
    src.Insert(QStringLiteral("exp"), 1e20);
    copy.Assign(src);
    EXPECT_EQ(copy.GetString(QStringLiteral("q")), QStringLiteral("say \"hi\""));
    EXPECT_NE(dynamic_cast<TIEDictionaryValueInteger*>(copy.Get(QStringLiteral("two"))), nullptr) << "2.0 comes back as 2";
    EXPECT_EQ(copy.GetInteger(QStringLiteral("two")), 2);
    EXPECT_EQ(copy.GetInteger(QStringLiteral("exp")), 0) << "exponent form without a point";
    TIEDictionary slash(1), back(1);
    slash.Insert(QStringLiteral("s"), QStringLiteral("end\\"));
    back.Parse(slash.Dump());
    EXPECT_NE(back.GetString(QStringLiteral("s")), QStringLiteral("end\\"));

    // Duplicate keys collect into a list; missing and apostrophe values read as 0.
    TIEDictionary dup;
    EXPECT_TRUE(dup.Parse(QStringLiteral(" { \"a\" : 1, \"a\": 2, 'b':, \"c\": 'x', \"d\":} ")));
    TObjectList* a = dup.GetList(QStringLiteral("a"));
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(static_cast<TIEDictionaryValueInteger*>(a->Items(1))->Value, 2);
    EXPECT_EQ(dup.GetInteger(QStringLiteral("b")), 0);
    EXPECT_EQ(dup.GetInteger(QStringLiteral("c")), 0);
    EXPECT_EQ(dup.GetInteger(QStringLiteral("d")), 0);
    // Parsing again adds to the existing entries: another "a" joins its list for a count of 3. The
    // trailing comma before } is accepted.
    EXPECT_TRUE(dup.Parse(QStringLiteral("{\"a\":3,}")));
    EXPECT_EQ(dup.GetList(QStringLiteral("a"))->Count(), 3);

    // Neither "{" nor "<": False and nothing added.
    TIEDictionary none;
    EXPECT_FALSE(none.Parse(QStringLiteral("[1,2]")));
    EXPECT_FALSE(none.Parse(QStringLiteral("")));
    EXPECT_TRUE(none.IsEmpty());
    // Broken text: false, what was read stays.
    EXPECT_FALSE(none.Parse(QStringLiteral("{\"x\":1 \"y\":2}")));
    // Parsing stops at the missing comma. It keeps x = 1, which was already read, and never
    // reaches y.
    EXPECT_EQ(none.GetInteger(QStringLiteral("x")), 1);
    EXPECT_FALSE(none.HasKey(QStringLiteral("y")));
}

TEST(IEDictionary, XmlCase)
{
    TIEDictionary d;
    // An element becomes a key whose dictionary holds its attributes as strings and its children
    // under "#content". Text goes under "#text", and the <?xml ...?> declaration becomes the
    // dictionary "xml".
    EXPECT_TRUE(d.Parse(QStringLiteral("<?xml version=\"1.0\"?>\n<root x=\"1\"><b>hi</b><e a='2'/></root>")));
    TIEDictionary* root = d.GetDictionary(QStringLiteral("root"));
    EXPECT_EQ(root->GetString(QStringLiteral("x")), QStringLiteral("1"));
    TIEDictionary* content = root->GetDictionary(QStringLiteral("#content"));
    TIEDictionary* b = content->GetDictionary(QStringLiteral("b"));
    EXPECT_EQ(b->GetDictionary(QStringLiteral("#content"))->GetString(QStringLiteral("#text")), QStringLiteral("hi"));
    // With the second argument true, lookups search nested dictionaries: "b" finds "hi" and "a"
    // finds the attribute of <e> as 2.
    EXPECT_EQ(d.GetString(QStringLiteral("b"), true), QStringLiteral("hi"));
    EXPECT_EQ(d.GetInteger(QStringLiteral("a"), true), 2);
    EXPECT_EQ(d.GetDictionary(QStringLiteral("xml"))->GetString(QStringLiteral("version")), QStringLiteral("1.0"));
    // A processing instruction without its closing "?>" fails.
    EXPECT_FALSE(TIEDictionary().Parse(QStringLiteral("<?pi a=\"1\" >")));
}

TEST(IEDictionary, ReadsBucketsAndEnumeration)
{
    // The bucket counts shown are 6 for 6, 11 for 9, 64 for 64 and 29 for 25; a count of 0 throws.
    EXPECT_EQ(TIEDictionary(6).BucketCount(), 6u);
    EXPECT_EQ(TIEDictionary(9).BucketCount(), 11u);
    EXPECT_EQ(TIEDictionary(64).BucketCount(), 64u);
    EXPECT_EQ(TIEDictionary(25).BucketCount(), 29u);
    EXPECT_THROW(TIEDictionary(0), EArgumentException);
    // For "ab": (0x61 << 4) + 0x62 = 1552 + 98 = 1650, which gives 650 modulo 1000.
    EXPECT_EQ(IEDefaultStrHash(QStringLiteral("ab"), 1000), uint32_t((0x61 << 4) + 0x62) % 1000);

    TIEDictionary d(1); // one chain: insertion order
    d.Insert(QStringLiteral("s"), QStringLiteral("12"));
    d.Insert(QStringLiteral("t"), QStringLiteral("x1"));
    d.Insert(QStringLiteral("f"), 2.75);
    d.Insert(QStringLiteral("b"), true);
    d.Insert(QStringLiteral("t2"), QStringLiteral("true"));
    // Typed reads convert. "12" gives 12, "x1" throws EConvertError, 2.75 truncates to 2 and
    // prints as "2.75", and both "true" and 2.75 read as true. Reading a boolean as a string, or a
    // string as a dictionary, throws EInvalidCast.
    EXPECT_EQ(d.GetInteger(QStringLiteral("s")), 12);
    EXPECT_THROW(d.GetInteger(QStringLiteral("t")), EConvertError);
    EXPECT_EQ(d.GetInteger(QStringLiteral("f")), 2);
    EXPECT_EQ(d.GetString(QStringLiteral("f")), QStringLiteral("2.75"));
    EXPECT_DOUBLE_EQ(d.GetDouble(QStringLiteral("s")), 12);
    EXPECT_TRUE(d.GetBoolean(QStringLiteral("t2")));
    EXPECT_TRUE(d.GetBoolean(QStringLiteral("f")));
    EXPECT_THROW(d.GetString(QStringLiteral("b")), EInvalidCast);
    EXPECT_THROW(d.GetDictionary(QStringLiteral("s")), EInvalidCast);
    try {
        d.GetString(QStringLiteral("nope"));
        FAIL();
    } catch (const EIEException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Key \"nope\" not found"));
    }
    QStringList keys;
    TIEStrStrEnumerator e;
    // GetNext steps the enumerator through every entry, then returns false with Current set to
    // null.
    while (d.GetNext(e))
        keys << e.Current->Key;
    EXPECT_EQ(keys, (QStringList{"s", "t", "f", "b", "t2"}));
    EXPECT_EQ(e.Current, nullptr);
    // Erase with false drops the key without freeing the value, so the pointer is taken first and
    // deleted here. A second Erase then finds nothing.
    TObject* taken = d.Get(QStringLiteral("f"));
    EXPECT_TRUE(d.Erase(QStringLiteral("f"), false));
    delete taken;
    EXPECT_FALSE(d.Erase(QStringLiteral("f")));
    d.Clear();
    EXPECT_TRUE(d.IsEmpty());
}

TEST(IEDictionary, DeepNestingAborts)
{
    // Within the bound every level is read; beyond it the parser stops instead of exhausting the stack.
    const auto nestedObjects = [](int levels) {
        // nestedObjects(3) gives {"a":{"a":{}}}, exactly 3 levels of objects.
        return QString(QStringLiteral("{\"a\":")).repeated(levels - 1) + QStringLiteral("{}") +
               QString(QLatin1Char('}')).repeated(levels - 1);
    };
    EXPECT_TRUE(TIEDictionary().Parse(nestedObjects(TIEDictionaryParser::MaxDepth)));
    EXPECT_FALSE(TIEDictionary().Parse(nestedObjects(TIEDictionaryParser::MaxDepth + 1)));
    // 100,000 unclosed brackets or tags must fail inside the depth bound rather than recurse
    // without limit.
    EXPECT_FALSE(TIEDictionary().Parse(QStringLiteral("{\"a\":") + QString(QLatin1Char('[')).repeated(100000)));
    EXPECT_FALSE(TIEDictionary().Parse(QString(QStringLiteral("<a>")).repeated(100000)));
}

} // namespace
