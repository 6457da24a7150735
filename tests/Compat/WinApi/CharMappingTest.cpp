/*
 * Checks FoldString against fixed expectations, against Python's unicodedata normalisation when
 * python3 is present, and on its length and error rules. It also checks the character class tests.
 * The Fold helper makes the usual two calls, one to get the size and one to fill the buffer. The
 * table rows give each flag set and the normal form it should match.
 */
#include "Compat/WinApi/CharMapping.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Fold passes -1 as the length, so the first call returns the size needed including the
// terminator. The second call fills a buffer of exactly that size, and fromUtf16 reads up to that
// terminator. std::max keeps the vector non-empty even when the first EXPECT fails with 0.
QString Fold(DWORD flags, const QString& in)
{
    const auto* src = reinterpret_cast<const char16_t*>(in.utf16());
    int n = FoldString(flags, src, -1, nullptr, 0);
    EXPECT_GT(n, 0);
    std::vector<char16_t> out(size_t(std::max(n, 1)));
    EXPECT_EQ(FoldString(flags, src, -1, out.data(), n), n);
    return QString::fromUtf16(out.data());
}

// Each row gives the flags, a null-terminated UTF-16 input and the normal form Python should
// produce for the same input.
struct TFoldCase {
    const char* Name;
    DWORD Flags;
    const char16_t* Input;
    const char* Form; // Python's unicodedata form, or "" when the text must come back unchanged
};

// Each row is also checked against Python's unicodedata below, when python3 exists.
constexpr TFoldCase FoldCases[] = {
    {"precomposed e acute", MAP_PRECOMPOSED, u"e\u0301", "NFC"},
    {"precomposed Hangul", MAP_PRECOMPOSED, u"\u1100\u1161", "NFC"},
    {"composite alone unchanged", MAP_COMPOSITE, u"\u00E9", ""},
    {"fold czone compose", MAP_FOLDCZONE | MAP_PRECOMPOSED, u"\uFB01 \u2460 \u00BD", "NFKC"},
    {"fold czone decompose", MAP_FOLDCZONE | MAP_COMPOSITE, u"\uFB01\u00E9", "NFKD"},
    {"fold czone alone", MAP_FOLDCZONE, u"x\u0301", ""},
};

TEST(CharMappingTest, FoldTable)
{
    // MAP_PRECOMPOSED joins e and U+0301 into the single U+00E9. MAP_COMPOSITE leaves text that is
    // already decomposed as it is.
    EXPECT_EQ(Fold(MAP_PRECOMPOSED, QString::fromUtf16(u"e\u0301")), QString(QChar(0xE9)));
    EXPECT_EQ(Fold(MAP_COMPOSITE, QString::fromUtf16(u"e\u0301")), QString::fromUtf16(u"e\u0301"));
    // Digits from other scripts become ASCII: U+0663 gives 3, U+06F4 gives 4, U+096F gives 9, and
    // both U+0BE6 and U+0C66 give 0.
    EXPECT_EQ(Fold(MAP_FOLDDIGITS, QString::fromUtf16(u"\u0663\u06F4\u096F\u0BE6\u0C61\u0C66x")),
              QString::fromUtf16(u"3490\u0C610x")); // U+0C61 is a letter, not a digit
    // Both flags apply in one call: the Arabic-Indic one becomes 1, and a followed by U+0308
    // composes into U+00E4.
    EXPECT_EQ(Fold(MAP_FOLDDIGITS | MAP_PRECOMPOSED, QString::fromUtf16(u"\u0661a\u0308")),
              QString::fromUtf16(u"1\u00E4"));
}

TEST(CharMappingTest, LengthsAndErrors)
{
    const char16_t* text = u"abc";
    SetLastError(0);
    // Precomposed and composite ask for opposite forms, so the call returns 0 and sets
    // ERROR_INVALID_FLAGS before any length is computed.
    EXPECT_EQ(FoldString(MAP_PRECOMPOSED | MAP_COMPOSITE, text, -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    SetLastError(0);
    EXPECT_EQ(FoldString(MAP_EXPAND_LIGATURES | MAP_PRECOMPOSED, text, -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    // With -1 the terminator is counted, so "abc" needs 4 units. With an explicit length of 3,
    // only those 3 units are counted.
    EXPECT_EQ(FoldString(MAP_FOLDDIGITS, text, -1, nullptr, 0), 4); // with the terminator
    EXPECT_EQ(FoldString(MAP_FOLDDIGITS, text, 3, nullptr, 0), 3);
    char16_t small[3] = {u'x', u'x', u'x'};
    SetLastError(0);
    // A 3-unit buffer cannot hold the 4 units needed with -1, so the call returns 0 with
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(FoldString(MAP_FOLDDIGITS, text, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FoldString(MAP_FOLDDIGITS, text, 3, small, 3), 3); // exact fit, no terminator room
    // The exact fit did write the last character into the buffer.
    EXPECT_EQ(small[2], u'c');
}

TEST(CharMappingTest, AgreesWithPythonUnicodedata)
{
    const QString python = QStandardPaths::findExecutable("python3");
    // Without python3 there is nothing to compare against, so the test is skipped rather than
    // failed.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: cannot cross-check with unicodedata";
    for (const TFoldCase& c : FoldCases) {
        const QString input = QString::fromUtf16(c.Input);
        QString expected = input;
        // Only rows with a named form ask Python. For the others, expected stays equal to the
        // input.
        if (*c.Form) {
            QProcess p;
            p.start(python, {"-c", "import sys,unicodedata;"
                                   "s=sys.argv[2].encode('utf-8','surrogatepass').decode('utf-8');"
                                   "sys.stdout.buffer.write(unicodedata.normalize(sys.argv[1],s).encode())",
                             QString::fromLatin1(c.Form), input});
            // If Python does not finish within 30 s, the test stops here instead of comparing with
            // empty output.
            ASSERT_TRUE(p.waitForFinished(30000));
            expected = QString::fromUtf8(p.readAllStandardOutput());
        }
        EXPECT_EQ(Fold(c.Flags, input), expected) << c.Name;
    }
}

// Numerals and fractions such as U+0663, U+2163 and U+00BD count as alphanumeric but not
// alphabetic. U+05D0 is a letter without case, so it is alphabetic but not upper.
TEST(CharMappingTest, CharacterClasses)
{
    struct {
        char16_t Ch;
        bool Alpha, AlphaNum, Upper;
    } rows[] = {
        {u'a', true, true, false},   {u'Z', true, true, true},    {u'5', false, true, false},
        {u'\u00C4', true, true, true}, {u'\u0663', false, true, false}, {u'\u2163', false, true, false},
        {u'-', false, false, false}, {u'\u05D0', true, true, false}, {u'\u00BD', false, true, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(IsCharAlpha(r.Ch) != 0, r.Alpha) << int(r.Ch);
        EXPECT_EQ(IsCharAlphaNumeric(r.Ch) != 0, r.AlphaNum) << int(r.Ch);
        EXPECT_EQ(IsCharUpper(r.Ch) != 0, r.Upper) << int(r.Ch);
    }
    // IsCharAlpha must return TRUE_BOOL itself, not just any non-zero value.
    EXPECT_EQ(IsCharAlpha(u'a'), TRUE_BOOL);
}

} // namespace
