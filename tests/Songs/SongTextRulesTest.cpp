/*
 * Checks the low-level text rules the song code relies on. These cover integer parsing with an
 * optional sign and "$" hex, blank trimming, the code page picked for the default locale, code
 * page encoding and decoding, and strict Base64. The tables give each input with its expected
 * result.
 */
#include "Songs/SongTextRules.h"

#include "Platform/Rtl/Exceptions.h"
#include "Units/TextEncodings.h"
#include "SongTestPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(SongTextRules, IntegerLiterals)
{
    struct Row {
        const char* Text;
        bool Ok;
        int Value;
    };
    // Hex takes 32 bits and wraps, so "$FFFFFFFF" is -1. "-$80000000" is the lowest int, while one
    // more fails. Leading blanks pass, but a trailing blank, "0x" and fractions fail.
    const Row rows[] = {
        {"0", true, 0}, {"-12", true, -12}, {"+7", true, 7}, {"  42", true, 42}, {"$1F", true, 31},
        {"-$10", true, -16}, {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0}, {"", false, 0}, {"-", false, 0},
        {"$", false, 0}, {"1.5", false, 0}, {"12 ", false, 0}, {"0x10", false, 0}, {"abc", false, 0},
        {"99999999999999999999", false, 0},
        {"$100000000", false, 0}, {"$FFFFFFFFFFFFFFFF", false, 0}, {"-$FFFFFFFFFFFFFFFF", false, 0},
        {"-$80000000", true, -2147483647 - 1}, {"-$80000001", false, 0},
    };
    for (const Row& r : rows) {
        int value = 0;
        EXPECT_EQ(Internal::TryStrToInt(r.Text, value), r.Ok) << r.Text;
        if (r.Ok) {
            EXPECT_EQ(value, r.Value) << r.Text;
        }
    }
    // Digits of other scripts parse by value; the plain call throws on text, and the "Def" variant
    // returns its default instead.
    EXPECT_EQ(Internal::StrToInt(QStringLiteral("\u0967\u0966")), 10);  // Devanagari 1 0
    EXPECT_THROW(Internal::StrToInt("ten"), EConvertError);
    EXPECT_EQ(Internal::StrToIntDef("ten", -1), -1);
}

TEST(SongTextRules, Trimming)
{
    // Tabs, CR, LF and control characters count as blanks.
    EXPECT_EQ(Internal::TrimBlanks(QStringLiteral("\t a b \r\n")), "a b");
    EXPECT_EQ(Internal::TrimRightBlanks(QStringLiteral("  a \x01")), "  a");
    // A no-break space is not a blank and stays.
    EXPECT_EQ(Internal::TrimBlanks(QStringLiteral("\u00A0a")), QStringLiteral("\u00A0a"));
}

TEST(SongTextRules, CodePagesOfTheUsersLanguage)
{
    const QLocale saved;
    struct Row {
        QLocale Locale;
        int CodePage;
    };
    const Row rows[] = {
        {QLocale(QLocale::German, QLocale::Germany), 1252}, {QLocale(QLocale::English, QLocale::UnitedKingdom), 1252},
        {QLocale(QLocale::Polish, QLocale::Poland), 1250}, {QLocale(QLocale::Russian, QLocale::Russia), 1251},
        {QLocale(QLocale::Greek, QLocale::Greece), 1253}, {QLocale(QLocale::Turkish, QLocale::Turkey), 1254},
        {QLocale(QLocale::Hebrew, QLocale::Israel), 1255}, {QLocale(QLocale::Arabic, QLocale::Egypt), 1256},
        {QLocale(QLocale::Lithuanian, QLocale::Lithuania), 1257}, {QLocale(QLocale::Japanese, QLocale::Japan), 932},
        {QLocale(QLocale::Chinese, QLocale::China), 936}, {QLocale(QLocale::Chinese, QLocale::Taiwan), 950},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), 949}, {QLocale::c(), 1252},
    };
    for (const Row& r : rows) {
        // Changing the default locale changes the page chosen, so the saved locale is restored
        // after the loop; the C locale falls back to 1252.
        QLocale::setDefault(r.Locale);
        EXPECT_EQ(Internal::DefaultAnsiCodePage(), uint32_t(r.CodePage)) << r.Locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(SongTextRules, CodePageConversions)
{
    // Expected bytes from the iconv command-line tool.
    EXPECT_EQ(EncodeText(QStringLiteral("€"), 1252), QByteArray("\x80"));
    EXPECT_EQ(EncodeText(QStringLiteral("Ђ"), 1251), QByteArray("\x80"));
    EXPECT_EQ(EncodeText(QStringLiteral("日本"), 932), QByteArray("\x93\xfa\x96\x7b"));
    EXPECT_EQ(DecodeText("\x93\xfa\x96\x7b", 932), QStringLiteral("日本"));
    // A character the page lacks becomes "?"; bytes 1252 leaves undefined keep their Latin-1 value.
    EXPECT_EQ(EncodeText(QStringLiteral("aЖ😀b"), 1252), QByteArray("a??b"));
    EXPECT_EQ(DecodeText("a\x81\x9d", 1252), QStringLiteral("a\u0081\u009d"));
    // Input that 932 cannot decode becomes U+FFFD.
    EXPECT_EQ(DecodeText("\x93", 932), QStringLiteral("\uFFFD"));
}

TEST(SongTextRules, StrictBase64)
{
    QByteArray bytes;
    // Blanks and line breaks inside the input are skipped.
    EXPECT_TRUE(Internal::TryDecodeBase64(" TWFu\r\nTWE= ", bytes));
    EXPECT_EQ(bytes, "ManMa");
    // Missing padding, a character outside the alphabet and a non-ASCII letter each make decoding
    // fail.
    EXPECT_FALSE(Internal::TryDecodeBase64("TWE", bytes));
    EXPECT_FALSE(Internal::TryDecodeBase64("TW!=", bytes));
    EXPECT_FALSE(Internal::TryDecodeBase64(QStringLiteral("TWÄ="), bytes));
    // Empty input succeeds and yields no bytes.
    EXPECT_TRUE(Internal::TryDecodeBase64("", bytes));
    EXPECT_TRUE(bytes.isEmpty());
}
