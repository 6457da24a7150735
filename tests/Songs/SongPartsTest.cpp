/*
 * Checks the verse-marker rules: the colour a line gets when read as a marker, the marker kind,
 * the expansion of short typed forms into full marker names, the short labels and the splitting of
 * a verse order. Recognised names come from a fixed set plus names that SetVerseMarkerNames
 * installs globally. The test that changes those names restores the defaults, so the other tests'
 * expectations stay valid.
 */
#include "Songs/SongParts.h"

#include "Platform/Rtl/Exceptions.h"
#include "SongTestPrinters.h"

#include <gtest/gtest.h>

TEST(VerseMarker, ColoursOfLines)
{
    struct Row {
        const char* Line;
        uint32_t Color;
    };
    // The rows with a colour show that the names, a number with an optional upper-case letter, and
    // the "$$M=" prefix in either case count as markers. The rows without one show that two
    // numbers, a lower-case part letter, a trailing colon or text before the name make a line
    // plain text.
    const Row rows[] = {
        {"Verse 1", 0xFF8000}, {"verse 12", 0xFF8000}, {"Vers 3b", 0xFF8000}, {"Strophe", 0xFF8000},
        {"Chorus", 0xFF0080}, {"REFRAIN", 0xFF0080}, {"Refrain 2", 0xFF0080},
        {"Pre-Chorus", 0xFF55AA}, {"pre-coda 1", 0xFF55AA},
        {"Bridge", 0x0000CC}, {"Interlude A", 0x0000CC}, {"Instrumental", 0x0000CC}, {"Misc 3", 0x0000CC},
        {"Intro", 0x408000}, {"Outro", 0x408000}, {"Ending 2", 0x408000},
        {"Part C", 0xFF8000}, {"Teil 2", 0xFF8000}, {"Part Cx", 0xFF8000}, {"Teil Zwei", 0xFF8000},
        {"Hidden", 0xC0C0C0}, {"Comment 1", 0xC0C0C0},
        {"Unknown", 0xFFB062}, {"Dummy", 0xFFB062},
        {"Title", 0x00FFFF}, {"copyright", 0x00FFFF},
        {"Chor", 0xFFB0AA}, {"Solo 2", 0xFFB0AA},
        {"$$M=Tag 2", 0xFFB062}, {"$$m=Ending", 0xFFB062}, {"$$M=", 0xFFB062},
        // no markers
        {"Verse 1 2", VerseMarkerNoColor}, {"Verse a", VerseMarkerNoColor}, {"Verse AB", VerseMarkerNoColor},
        {"Verse 1.5", VerseMarkerNoColor}, {"My Chorus", VerseMarkerNoColor}, {"Chorus:", VerseMarkerNoColor},
        {"", VerseMarkerNoColor}, {"Amazing grace", VerseMarkerNoColor}, {"Verse 1bc", VerseMarkerNoColor},
        {"Part c", VerseMarkerNoColor}, {"Verse -", VerseMarkerNoColor},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VerseMarkerColor(r.Line), r.Color) << r.Line;
    EXPECT_EQ(VerseMarkerKind("Chorus 1"), TVerseMarkerKind::Chorus);
    // A "$$M=" line is a custom marker even when the name after it is a known one.
    EXPECT_EQ(VerseMarkerKind("$$M=Chorus"), TVerseMarkerKind::Custom);
}

TEST(VerseMarker, InterfaceLanguageNamesAreRecognisedBesideTheFixedOnes)
{
    TVerseMarkerNames german;
    german.Chorus = "Kehrvers";
    german.Verse = "Abschnitt";
    SetVerseMarkerNames(german);
    EXPECT_EQ(VerseMarkerKind("Kehrvers 2"), TVerseMarkerKind::Chorus);
    EXPECT_EQ(VerseMarkerKind("Abschnitt 1"), TVerseMarkerKind::Verse);
    EXPECT_EQ(VerseMarkerKind("Chorus"), TVerseMarkerKind::Chorus);
    EXPECT_EQ(ExpandVerseMarkerAbbreviation("k1"), "Kehrvers 1");
    EXPECT_EQ(ExpandVerseMarkerAbbreviation("c1"), "Chorus 1");  // the fixed short form still works
    // The setting is global, so the defaults must be restored; afterwards the interface names are
    // no longer markers.
    SetVerseMarkerNames(TVerseMarkerNames());
    EXPECT_EQ(VerseMarkerKind("Kehrvers 2"), TVerseMarkerKind::None);
}

TEST(VerseMarker, AbbreviationExpansion)
{
    struct Row {
        const char* Text;
        const char* Expected;
    };
    // A lone number expands to a chorus, the empty text to "Chorus", and 0 drops the number; a
    // space or an unknown letter yields empty text rather than an error.
    const Row rows[] = {
        {"v1", "Verse 1"}, {"c2", "Chorus 2"}, {"ch", "Chorus"}, {"b", "Bridge"}, {"p", "Part A"},
        {"pc", "Part C"}, {"pcho1", "Pre-Chorus 1"}, {"pr", "Pre-Refrain"}, {"ta", "Teil A"},
        {"v1b", "Verse 1b"}, {"1", "Chorus 1"}, {"v 1", ""}, {"x3", ""}, {"i", "Intro"},
        {"e2", "Ending 2"}, {"cd", "Coda"}, {"pbri2", "Pre-Bridge 2"}, {"precd", "Pre-Coda"},
        {"u", "Unknown"}, {"v0", "Verse"}, {"V3", "Verse 3"}, {"", "Chorus"}, {"te", "Teil E"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExpandVerseMarkerAbbreviation(r.Text), r.Expected) << r.Text;
    // Text after the letter suffix raises a conversion error, unlike the unknown forms above,
    // which return empty text.
    EXPECT_THROW(ExpandVerseMarkerAbbreviation("v1x2"), EConvertError);
}

TEST(VerseMarker, ShortNamesAndVerseOrderItems)
{
    EXPECT_EQ(ShortVerseMarker("Verse 1"), "V1");
    EXPECT_EQ(ShortVerseMarker("Chorus"), "C");
    EXPECT_EQ(ShortVerseMarker("Pre-Chorus 2b"), "P2b");
    EXPECT_EQ(ShortVerseMarker(""), "");
    // Items are trimmed, empty items between commas are dropped, and case is kept.
    EXPECT_EQ(SplitVerseOrder("Verse 1, Chorus ,Verse 2,, STOP"), QStringList({"Verse 1", "Chorus", "Verse 2", "STOP"}));
    EXPECT_EQ(SplitVerseOrder(" "), QStringList());
}
