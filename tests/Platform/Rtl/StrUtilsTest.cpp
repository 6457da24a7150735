/*
 * Table-driven checks of the trimming helpers and of case-insensitive text comparison: each row
 * gives one input and what trimming both ends, only the left and only the right must leave.
 */
#include "Platform/Rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(StrUtilsTest, TrimTable)
{
    // U+00A0 lies above the space code, so no trim removes it, while the \x01 and \x1f row shows
    // that control characters below the space are stripped like blanks.
    const QString nbsp = QString(QChar(0xA0));
    struct {
        QString In, Both, Left, Right;
    } rows[] = {
        {"", "", "", ""},
        {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
        {QString("\x01x\x1f"), "x", QString("x\x1f"), QString("\x01x")},
        {nbsp + "a" + nbsp, nbsp + "a" + nbsp, nbsp + "a" + nbsp, nbsp + "a" + nbsp},
        {" \t ", "", "", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Trim(r.In), r.Both) << r.In.toStdString();
        EXPECT_EQ(TrimLeft(r.In), r.Left);
        EXPECT_EQ(TrimRight(r.In), r.Right);
    }
}

TEST(StrUtilsTest, SameTextAndIsOneOf)
{
    EXPECT_TRUE(SameText("Chorus", "CHORUS"));
    // Case folding reaches past ASCII: the umlaut compares equal in upper and lower case.
    EXPECT_TRUE(SameText(QString::fromUtf8("Ärger"), QString::fromUtf8("ärger")));
    EXPECT_FALSE(SameText("Verse", "Verse 1"));
    EXPECT_TRUE(IsOneOfText("title", {"Author", "Title"}));
    EXPECT_FALSE(IsOneOfText("key", {"Author", "Title"}));
}

} // namespace
