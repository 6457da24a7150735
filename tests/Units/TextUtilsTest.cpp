/*
 * Checks the text helpers by calling them directly with small tables of inputs and expected
 * results. It covers token cutting that also shortens its source, splitting that keeps empty
 * parts, and position searches that ignore case. It also covers digit folding and Unicode
 * composition, accent removal compared with Python's unicodedata, joining of typed arguments,
 * digit-group literals, decoding of resource text, and a stopwatch that logs to standard output.
 * The accent comparison and the resource test need python3 and a compiled resource file under
 * QV_TEST_DATA.
 */
#include "Units/TextUtils.h"

#include "Platform/Rtl/Interfaces.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Rtl/TypeInfo.h"

#include "UnitsTestSupport.h"

#include <QResource>
#include <gtest/gtest.h>

namespace {

TEST(TextUtilsTest, TokenCutting)
{
    struct TCase {
        const char* Text;
        char Separator;
        const char* Token;
        const char* Rest;
    };
    // FetchToken returns the text before the first separator and leaves in text what follows it.
    // Without a separator, the whole text becomes the token and text ends up empty.
    const TCase fetchToken[] = {
        {"abc", ',', "abc", ""},
        {"a,b,c", ',', "a", "b,c"},
        {",x", ',', "", "x"},
        {"", ',', "", ""},
    };
    for (const TCase& c : fetchToken) {
        QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(FetchToken(text, QChar(c.Separator)), QString::fromUtf8(c.Token)) << c.Text;
        EXPECT_EQ(text, QString::fromUtf8(c.Rest)) << c.Text;
    }

    QString text = QStringLiteral("abc");
    // FetchUntil differs here: without its marker it returns an empty string and leaves text as it
    // was. The marker may be more than one character.
    EXPECT_EQ(FetchUntil(text, QStringLiteral(",")), QString());
    EXPECT_EQ(text, QStringLiteral("abc"));
    text = QStringLiteral("key=>value=>x");
    EXPECT_EQ(FetchUntil(text, QStringLiteral("=>")), QStringLiteral("key"));
    EXPECT_EQ(text, QStringLiteral("value=>x"));

    text = QStringLiteral("Hello World");
    // CutStr(text, start, length) removes and returns the part at a 0-based start. (5, 6) takes "
    // World", a length past the end is clipped so (3, 100) gives "lo", and a start past the end
    // gives empty.
    EXPECT_EQ(CutStr(text, 5, 6), QStringLiteral(" World"));
    EXPECT_EQ(text, QStringLiteral("Hello"));
    EXPECT_EQ(CutStr(text, 3, 100), QStringLiteral("lo"));
    EXPECT_EQ(text, QStringLiteral("Hel"));
    EXPECT_EQ(CutStr(text, 7, 1), QString());

    EXPECT_EQ(CopyBeforeChar(QStringLiteral("a.b.c"), u'.'), QStringLiteral("a"));
    EXPECT_EQ(CopyBeforeChar(QStringLiteral("abc"), u'.'), QStringLiteral("abc"));
    EXPECT_EQ(RemoveLastChars(QStringLiteral("abcdef"), 2), QStringLiteral("abcd"));
    // A count larger than the length gives an empty string rather than an error.
    EXPECT_EQ(RemoveLastChars(QStringLiteral("ab"), 5), QString());
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c-d"), QStringLiteral("-_")), QStringLiteral("abcd"));
    // Characters up to 255 are tested against the 8-bit set, so é (byte 0xE9 in the set) goes
    // along with a and c.
    EXPECT_EQ(RemoveCharsInSet(QString::fromUtf16(u"a\u00E9b\u0101c"), MakeCharSet8("ac\xE9")),
              QString::fromUtf16(u"b\u0101")); // U+0101 is above 255 and always stays
}

TEST(TextUtilsTest, SplittingKeepsEmptyParts)
{
    const struct {
        const char* Text;
        QStringList Parts;
    } cases[] = {
        {"", {}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"abc", {"abc"}},
    };
    // Both splitters agree. Empty input gives no parts, each separator has a part on either side
    // of it, and so "," gives two empty parts.
    for (const auto& c : cases) {
        EXPECT_EQ(SplitString(QString::fromUtf8(c.Text), u','), c.Parts) << c.Text;
        EXPECT_EQ(SplitStringTokens(QString::fromUtf8(c.Text), u','), c.Parts) << c.Text;
    }
}

TEST(TextUtilsTest, TestsAndPositions)
{
    // The prefix comes first, and case is ignored, also for letters outside ASCII such as Ü and ü.
    EXPECT_TRUE(StartsWithText(QStringLiteral("SONG"), QStringLiteral("songbook")));
    EXPECT_TRUE(StartsWithText(QString::fromUtf16(u"\u00DC"), QString::fromUtf16(u"\u00FCber")));
    EXPECT_FALSE(StartsWithText(QStringLiteral("songs"), QStringLiteral("song")));
    EXPECT_TRUE(StartsWithAnyText(QStringLiteral("http://x"), {QStringLiteral("ftp:"), QStringLiteral("HTTP:")}));
    // Answers the index of the first entry that matches regardless of case, or -1 when none does.
    EXPECT_EQ(IndexOfText(QStringLiteral("beta"), {QStringLiteral("Alpha"), QStringLiteral("BETA")}), 1);
    EXPECT_EQ(IndexOfText(QStringLiteral("gamma"), {QStringLiteral("Alpha")}), -1);
    EXPECT_TRUE(TextInArray(QString::fromUtf16(u"\u0394\u03B5"), {QString::fromUtf16(u"\u03B4\u0395")})); // Greek case folds

    // PosText(sub, text) is 0-based and answers -1 when sub is absent.
    EXPECT_EQ(PosText(QStringLiteral("WORLD"), QStringLiteral("hello world")), 6);
    EXPECT_EQ(PosText(QStringLiteral("x"), QStringLiteral("hello")), -1);
    // "ß" is "SS" in upper case: positions still count the caller's letters.
    const struct {
        const char16_t* Sub;
        const char16_t* Text;
        qsizetype Pos;
    } widened[] = {
        {u"E", u"Straße", 5}, {u"ss", u"Straße", 4}, {u"x", u"ßßx", 2},
        {u"A", u"𝄞ßa", 3}, {u"STRASSE", u"straße", 0}, {u"q", u"ß", -1},
    };
    // Positions count the UTF-16 units of the given text. "ss" finds the ß at 4, and "E" in
    // "Straße" is at 5 because ß counts once. "STRASSE" matches from 0, and the two units of 𝄞 put
    // "a" at 3.
    for (const auto& c : widened)
        EXPECT_EQ(PosText(QString::fromUtf16(c.Sub), QString::fromUtf16(c.Text)), c.Pos) << QString::fromUtf16(c.Text).toStdString();
    // Answers the earliest position of any character from the set: ";" at 1 comes before "," at 3.
    EXPECT_EQ(FirstPosOfAny(QStringLiteral(",;"), QStringLiteral("a;b,c")), 1);
    EXPECT_EQ(FirstPosOfAny(QStringLiteral(",;"), QStringLiteral("abc")), -1);
    // The position is 0-based from the start, so the last "/" in "/a/b/c" is at 4.
    EXPECT_EQ(LastPosOfChar(u'/', QStringLiteral("/a/b/c")), 4);
    EXPECT_EQ(CountChar(QStringLiteral("a,b,,c"), u','), 3);
    // FirstChar of an empty string is QChar(0), not an error.
    EXPECT_EQ(FirstChar(QString()), QChar(0));
    EXPECT_EQ(LastChar(QStringLiteral("xyz")), QChar(u'z'));
    EXPECT_EQ(FirstCharCode(QStringLiteral("A")), 65);
    EXPECT_EQ(FirstCharStr(QString()), QString());
    // The exact form stops at once because "S" and "s" differ; the other form ignores case and
    // matches "Song", giving 4.
    EXPECT_EQ(CommonPrefixLengthExact(QStringLiteral("Songs"), QStringLiteral("songs")), 0);
    EXPECT_EQ(CommonPrefixLength(QStringLiteral("Songs"), QStringLiteral("sONGbook")), 4);
    // ü and ß count as German letters, and é does not.
    EXPECT_TRUE(IsAsciiOrGermanText(QString::fromUtf16(u"Gr\u00FC\u00DFe")));
    EXPECT_FALSE(IsAsciiOrGermanText(QString::fromUtf16(u"caf\u00E9")));

    const struct {
        const char* Text;
        bool True;
    } truth[] = {{"1", true}, {"-1", true}, {"true", true}, {"TRUE", true}, {"yes", false}, {"0", false}, {" 1", false}, {"", false}};
    for (const auto& c : truth)
        EXPECT_EQ(StrIsTrue(QString::fromUtf8(c.Text)), c.True) << c.Text;
}

TEST(TextUtilsTest, DigitFoldingAndComposition)
{
    // Digits from other scripts become ASCII digits, and the two format characters around them are
    // dropped.
    EXPECT_EQ(FoldDigits(QString::fromUtf16(u"\u206E\u0661\u0662\u206F.\u0966")), QStringLiteral("12.0"));
    const QString uCombining = QString::fromUtf16(u"u\u0308");
    const QString uPrecomposed = QString::fromUtf16(u"\u00FC");
    EXPECT_EQ(PrecomposeString(uCombining), uPrecomposed);
    EXPECT_EQ(DecomposeString(uPrecomposed), uCombining);
    EXPECT_TRUE(SameStrPrecomposed(uCombining, uPrecomposed));
    // The comparison composes both sides but keeps case, so ü and Ü differ.
    EXPECT_FALSE(SameStrPrecomposed(uPrecomposed, QString::fromUtf16(u"\u00DC")));
    // Both spellings lose their accent: a precomposed letter is decomposed first.
    EXPECT_EQ(RemoveDiacritics(uCombining), QStringLiteral("u"));
    EXPECT_EQ(RemoveDiacritics(uPrecomposed), QStringLiteral("u"));
    // ß is a letter of its own with no accent to remove, so it stays.
    EXPECT_EQ(RemoveDiacritics(QString::fromUtf16(u"Cr\u00E8me Br\u00FBl\u00E9e \u00DF")), QString::fromUtf16(u"Creme Brulee \u00DF"));
    EXPECT_EQ(RemoveDiacritics(QString()), QString());
}

// Accent removal agrees with Python's unicodedata (NFD, drop category Mn, NFC) over the Latin,
// Greek, Cyrillic and Vietnamese letters.
TEST(TextUtilsTest, RemoveDiacriticsAgreesWithPython)
{
    QString corpus;
    // Takes every assigned code point in four blocks, in lines of 16, so that a failing line
    // narrows down a small range.
    const std::pair<char16_t, char16_t> ranges[] = {{0x00C0, 0x024F}, {0x0386, 0x03CE}, {0x0400, 0x045F}, {0x1E00, 0x1EFF}};
    for (auto [first, last] : ranges) {
        for (char16_t c = first; c <= last; ++c) {
            if (QChar(c).category() != QChar::Other_NotAssigned)
                corpus += QChar(c);
        }
    }
    QStringList lines;
    for (qsizetype i = 0; i < corpus.size(); i += 16)
        lines << corpus.mid(i, 16);
    // Two extra lines add stacked marks, including U+20DD, which is an enclosing mark and not Mn
    // so it stays, and an accent on a letter outside the BMP.
    lines << QString::fromUtf16(u"a\u0301\u0327b\u0308\u20DD") << QString::fromUtf16(u"\U0001D400\u0301");
    const QByteArray expected = RunPython(QStringLiteral(
        "import sys, unicodedata as u\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    d = u.normalize('NFD', line)\n"
        "    print(u.normalize('NFC', ''.join(c for c in d if u.category(c) != 'Mn')))\n"), lines.join(u'\n').toUtf8());
    const QStringList reference = QString::fromUtf8(expected).split(u'\n');
    // Python's print ends with a newline, so the split can yield one trailing empty entry, hence
    // >= rather than ==.
    ASSERT_GE(reference.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(RemoveDiacritics(lines[i]), reference[i]) << lines[i].toStdString();
}

TEST(TextUtilsTest, ReplaceTextIgnoresCase)
{
    // Every case variant of the search text is replaced, and an empty search text leaves the
    // string unchanged.
    EXPECT_EQ(ReplaceTextCF(QStringLiteral("Jesus, jesus, JESUS"), QStringLiteral("jesus"), QStringLiteral("Christ")),
              QStringLiteral("Christ, Christ, Christ"));
    EXPECT_EQ(ReplaceTextCF(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
}

TEST(TextUtilsTest, ArgsToStrJoinsTypedValues)
{
    struct TSample : TObject {};
    TSample sample;
    int plain = 0;
    const QString text = ArgsToStr(42, int64_t(-7), true, false, QChar(u'x'), 'c', QStringLiteral("str"), "utf8", 2.5,
                                   TVariant(int32_t(3)), static_cast<TObject*>(&sample), &plain);
    // Values are joined with ", ", and booleans print as -1 and 0. A TObject pointer prints its
    // class name, while a plain int pointer adds nothing at all, not even a separator.
    EXPECT_EQ(text, QStringLiteral("42, -7, -1, 0, x, c, str, utf8, 2.5, 3, ") + Internal::ClassNameOf(typeid(TSample)));
    // A class that is not registered gets a name derived from its type_info, which ends in the
    // class name.
    EXPECT_TRUE(Internal::ClassNameOf(typeid(TSample)).endsWith(QStringLiteral("TSample")));
    EXPECT_EQ(ArgsToStr(), QString());

    // Registered classes answer their registered name, as objects and as classes; interfaces are
    // skipped like other pointers.
    TStringList list;
    struct TSampleInterface : IInterface {
        int32_t QueryInterface(const TGUID&, void**) override { return 0; }
        int32_t _AddRef() override { return -1; }
        int32_t _Release() override { return -1; }
    } interfaceObject;
    IInterface* intf = &interfaceObject;
    // The interface pointer is skipped. Both the TStrings pointer and the class itself give the
    // registered name TStringList, and a QByteArray prints its bytes.
    EXPECT_EQ(ArgsToStr(1, intf, static_cast<TStrings*>(&list), ClassOf<TStringList>(), QByteArray("ansi"), 2),
              QStringLiteral("1, TStringList, TStringList, ansi, 2"));
}

TEST(TextUtilsTest, DigitGroupsRoundTripAndRejectMalformedLiterals)
{
    // Literals hold code-page-1252 bytes: 0xE4 is a-umlaut, 0x80 the euro sign.
    const struct {
        QByteArray Bytes;
        QString Text;
    } secrets[] = {
        {"", QString()},
        {"k", QStringLiteral("k")},
        {"client-id-0123456789", QStringLiteral("client-id-0123456789")},
        {"\xE4\x80 euro", QString::fromUtf16(u"\u00E4\u20AC euro")},
        {QByteArray(35, 'z'), QString(35, u'z')},
    };
    for (const auto& secret : secrets) {
        // Each literal is decimal digits in groups of five, at most 18 groups. Decoding gives back
        // the text read as code page 1252, up to the 35 characters of the longest row.
        const QByteArray literal = Internal::StrToDigitGroups(secret.Bytes);
        EXPECT_EQ(literal.size() % 5, 0);
        EXPECT_LE(literal.size() / 5, 18);
        for (char c : literal)
            ASSERT_TRUE(c >= '0' && c <= '9');
        EXPECT_EQ(DigitGroupsToStr(literal), secret.Text);
    }

    // A literal whose length byte points past the 36-byte buffer (length 200), one of 19 groups,
    // one with a letter and one of a wrong length: clear errors that never show the literal.
    const QByteArray bad[] = {Internal::StrToDigitGroups("x").replace(0, 5, "00191"), QByteArray(95, '1'), "1234a", "123"};
    for (const QByteArray& literal : bad) {
        try {
            DigitGroupsToStr(literal);
            ADD_FAILURE() << "accepted " << literal.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_FALSE(e.Message().contains(QString::fromLatin1(literal))) << e.Message().toStdString();
        }
    }
    // Every single group value either decodes within the buffer or raises: never reads past it.
    for (int group = 0; group <= 99999; group += 7) {
        const QByteArray literal = QByteArray::number(group).rightJustified(5, '0');
        try {
            EXPECT_LE(DigitGroupsToStr(literal).size(), 35);
        } catch (const EConvertError&) {
        }
    }
}

TEST(TextUtilsTest, LoadResourceTextDecodesBomOrCodePage1252)
{
    const QString rcc = QStringLiteral(QV_TEST_DATA "/text/resources.rcc");
    ASSERT_TRUE(QResource::registerResource(rcc));
    // Both resources decode to the same text, the first through its UTF-8 mark and the second as
    // code page 1252.
    EXPECT_EQ(LoadResourceText(QStringLiteral("utf8-bom.txt")), QString::fromUtf16(u"Gr\u00FC\u00DFe \u20AC\nLine 2\n"));
    EXPECT_EQ(LoadResourceText(QStringLiteral("cp1252.txt")), QString::fromUtf16(u"Gr\u00FC\u00DFe \u20AC\nLine 2\n"));
    EXPECT_THROW(LoadResourceText(QStringLiteral("no-such-resource.txt")), EResNotFound);
    // The resource file is unregistered again so that it stays out of the resource tree for later
    // tests.
    QResource::unregisterResource(rcc);
}

TEST(TextUtilsTest, StopwatchLogsElapsedTicks)
{
    SpeedMeasureStart();
    testing::internal::CaptureStdout();
    const uint32_t first = SpeedMeasure(QStringLiteral("load"));
    // With a label the line starts "SpeedMeasure (load) ", and without one "SpeedMeasure: ".
    // LogInt prints its number on a line of its own.
    SpeedMeasure();
    LogInt(-12);
    const std::string out = testing::internal::GetCapturedStdout();
    // The first reading comes right after the start, so it must be below 1000 ticks.
    EXPECT_LT(first, 1000u);
    EXPECT_EQ(out.rfind("SpeedMeasure (load) ", 0), 0u) << out;
    EXPECT_NE(out.find("\nSpeedMeasure: "), std::string::npos) << out;
    EXPECT_NE(out.find("\n-12\n"), std::string::npos) << out;
}

} // namespace
