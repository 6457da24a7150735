#include "Core/DefaultTexts.h"
#include "Platform/Rtl/Strings.h"

#include <gtest/gtest.h>

namespace {

struct DefaultTextsTest : ::testing::Test {
    void TearDown() override
    {
        CopyrightDisplayTemplate.clear();
        SetLanguageDefaultsGerman();
    }
};

TEST_F(DefaultTextsTest, EachLanguageSetsAllTexts)
{
    // Expected values per language: the category count differs for each of the four, while the
    // label and placeholder counts are checked as fixed at 6 and 12 for every language.
    const struct {
        void (*Set)();
        int Categories;
        const char* Label0;
        const char* Placeholder5;
        const char* FirstTemplateLine;
    } cases[] = {
        {SetLanguageDefaultsGerman, 117, "Originaltitel: ", "{ÜBERSETZUNG}", "[Originaltitel: {OTITEL}]"},
        {SetLanguageDefaultsEnglish, 96, "Originaltitle: ", "{TRANSLATION}",
         "[“{TITLE}”][ words and music by {TEXT&MUSIC}][ words by {TEXT}][ music by {MUSIC}]"},
        {SetLanguageDefaultsDutch, 58, "Orginele titel: ", "{TRANSLATION}", "[Orginele titel: {OTITLE}]"},
        {SetLanguageDefaultsSpanish, 101, "Título original: ", "{TRADUCCIÓN}", "[Título original: {OTITLE}]"},
    };
    for (const auto& c : cases) {
        c.Set();
        EXPECT_EQ(DefaultSongCategories.size(), c.Categories);
        EXPECT_EQ(CopyrightLabels.size(), 6);
        EXPECT_EQ(CopyrightPlaceholders.size(), 12);
        EXPECT_EQ(CopyrightLabels[0], QString::fromUtf8(c.Label0));
        EXPECT_EQ(CopyrightPlaceholders[5], QString::fromUtf8(c.Placeholder5));
        // The template's lines are joined with CRLF, so splitting on "\r\n" gives the first line
        // to compare.
        EXPECT_EQ(DefaultCopyrightTemplate.split("\r\n").first(), QString::fromUtf8(c.FirstTemplateLine));
        EXPECT_GT(TipsOfTheDay().Count(), 0);
    }
    SetLanguageDefaultsSpanish();
    // The Spanish category list holds "Salvador" twice, and the count of 2 shows that duplicates
    // are not removed.
    EXPECT_EQ(DefaultSongCategories.count("Salvador"), 2) << "kept as given";
    EXPECT_EQ(DefaultCopyrightTemplate.split("\r\n").value(1), QString::fromUtf8("[Texto: {TEXT} ] [Música: {MUSIC}] [ Texto & Música: {TEXT&MUSIC}]"));
}

TEST_F(DefaultTextsTest, SwitchingTheLanguageKeepsACustomisedTemplate)
{
    SetLanguageDefaultsEnglish();
    // Copying the English default makes the displayed template equal to the built-in one, so the
    // German setter is expected to replace it with its own.
    CopyrightDisplayTemplate = DefaultCopyrightTemplate;
    SetLanguageDefaultsGerman();
    EXPECT_EQ(CopyrightDisplayTemplate, DefaultCopyrightTemplate) << "the built-in template follows the language";

    // Trailing blanks and line breaks and letter case do not make a template customised.
    SetLanguageDefaultsDutch();
    // Upper-casing the template and appending blanks and a CRLF still counts as the default, so
    // the Spanish switch below overwrites it with the Spanish template.
    CopyrightDisplayTemplate = DefaultCopyrightTemplate.toUpper() + "  \r\n";
    EXPECT_TRUE(IsDefaultCopyrightTemplate());
    SetLanguageDefaultsSpanish();
    EXPECT_EQ(CopyrightDisplayTemplate, DefaultCopyrightTemplate);

    // The extra line makes the template differ from the default, so none of the three setters in
    // the loop may touch it.
    const QString custom = DefaultCopyrightTemplate + "\r\n[Foto: {PHOTO}]";
    CopyrightDisplayTemplate = custom;
    EXPECT_FALSE(IsDefaultCopyrightTemplate());
    for (void (*set)() : {SetLanguageDefaultsEnglish, SetLanguageDefaultsGerman, SetLanguageDefaultsDutch})
        set();
    EXPECT_EQ(CopyrightDisplayTemplate, custom);
}

} // namespace
