/*
 * These tests check that shortcut texts and TShortCut values convert both ways, and that every
 * value that has a text reads back as itself. They also check that StripHotkey removes ampersand
 * markers, including a bracketed marker when the default locale is Japanese.
 */
#include "Compat/Dialogs/Hotkeys.h"
#include "Compat/Dialogs/ShortCutTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ShortCutTextsTest, TextsAndValues)
{
    const struct {
        const char* Text;
        TShortCut Value;
    } cases[] = {
        {"F6", 0x75},          {"B", 0x42},         {"+", 0xBB},                {"Ctrl+B", 0x4042},
        {"Shift+F10", 0x2079}, {"Alt+Left", 0x8025}, {"Ctrl+Shift+Del", 0x602E}, {"Meta+Q", 0x1051},
        {"Ctrl+S", 0x4053},    {"Num+5", 0x65},      {"Num+*", 0x6A},            {"Ctrl+,", 0x40BC},
        {"", 0},               {"Banana", 0},        {"Ctrl+B, Ctrl+C", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(QString::fromUtf8(c.Text)), c.Value) << c.Text;
        // Only nonzero values are converted back. Zero is the result for empty, unknown and
        // two-chord texts alike, so it proves nothing.
        if (c.Value != 0) {
            EXPECT_EQ(TextToShortCut(ShortCutToText(c.Value)), c.Value) << c.Text;
        }
    }
    EXPECT_EQ(ShortCutToText(0x4053), "Ctrl+S");
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(ShortCutToText(0x07), ""); // no key has code 7
}

// Every value whose key has a text reads back as itself, with each set of modifiers.
TEST(ShortCutTextsTest, EveryTextReadsBack)
{
    int withText = 0;
    for (int vk = 1; vk < 256; ++vk) {
        for (int mods = 0; mods < 16; ++mods) {
            // The modifier bits sit at bit 12 and above, over the key code. For example, Ctrl+B is
            // 0x42 with mods 4, which gives 0x4042.
            const TShortCut value = TShortCut(vk | (mods << 12));
            const QString text = ShortCutToText(value);
            if (text.isEmpty())
                continue;
            ++withText;
            EXPECT_EQ(TextToShortCut(text), value) << text.toStdString() << " of 0x" << std::hex << value;
        }
    }
    // Letters, digits, F1-F24, the pad and the named keys all have texts.
    EXPECT_GT(withText, 100 * 16);
}

TEST(ShortCutTextsTest, StripHotkey)
{
    EXPECT_EQ(StripHotkey("&File && &Edit"), "File & Edit");
    EXPECT_EQ(StripHotkey("Trailing&"), "Trailing");
    // The default locale is saved and restored, so the last check and later tests run under the
    // original locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Japanese));
    EXPECT_EQ(StripHotkey("File(&F)"), "File");
    QLocale::setDefault(saved);
    EXPECT_EQ(StripHotkey("File(&F)"), "File(F)");
}

} // namespace
