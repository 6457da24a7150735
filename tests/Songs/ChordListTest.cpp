#include "Songs/ChordList.h"

#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Exceptions.h"
#include "SongTestPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Base64 values below were made with coreutils base64 (and iconv for the code pages), not with
// the code under test.

QString Describe(const TChordList& list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const TChordItem* c = list.GetItem(i);
        parts << QStringLiteral("%1%2,%3,%4").arg(c->Char).arg(c->HalfStep ? ".5" : "").arg(c->Line).arg(c->Chord);
    }
    return parts.join(u' ');
}

// Restores the default locale a test changed.
struct LocaleGuard {
    QLocale Saved;
    ~LocaleGuard() { QLocale::setDefault(Saved); }
};

// The program's structured settings for one test; gone again at its end.
struct SongSettingsGuard {
    SongSettingsGuard() { SetIniSFS(&Settings); }
    ~SongSettingsGuard() { SetIniSFS(nullptr); }
    TIniSFS Settings{nullptr};
};

} // namespace

TEST(ChordMime, CurrentLayoutBothWays)
{
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TChordList list;
    list.Add(0, 2, false, "C");
    list.Add(5, 3, true, "G7");
    EXPECT_EQ(list.SaveToMime(), "MCwyLEMNNS41LDMsRzcN");  // "0,2,C" CR "5.5,3,G7" CR

    TChordList loaded;
    loaded.LoadFromMime("MCwyLEMNNS41LDMsRzcN");
    EXPECT_EQ(Describe(loaded), "0,2,C 5.5,3,G7");
    EXPECT_EQ(TChordList().SaveToMime(), "");
}

TEST(ChordMime, OldLayoutIsRead)
{
    TChordList list;
    list.LoadFromMime("MTAyNSVEJg==");  // "1025%D&"
    EXPECT_EQ(Describe(list), "0,1,D");
    // "2100230%Em&99%": 0x200000 + 3 * 1024 + 6 is a half step after character 5 of line 3;
    // what follows the last "&" is ignored.
    list.LoadFromMime("MjEwMDIzMCVFbSY5OSU=");
    EXPECT_EQ(Describe(list), "5.5,3,Em");
}

TEST(ChordMime, ChordNamesUseTheCodePageOfTheUsersLanguage)
{
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TChordList list;
    list.LoadFromMime("MywwLEHkDQ==");  // "3,0,A" + 0xE4 (ä in 1252) + CR
    EXPECT_EQ(Describe(list), QStringLiteral("3,0,Aä"));
    EXPECT_EQ(list.SaveToMime(), "MywwLEHkDQ==");

    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    list.Clear();
    list.Add(0, 1, false, QStringLiteral("$$C=Ж"));
    EXPECT_EQ(list.SaveToMime(), "MCwxLCQkQz3GDQ==");  // Ж is 0xC6 in 1251
    TChordList back;
    back.LoadFromMime("MCwxLCQkQz3GDQ==");
    EXPECT_EQ(Describe(back), QStringLiteral("0,1,$$C=Ж"));
}

TEST(ChordMime, DamagedValuesGiveNoChordsOrSkipTheDamagedEntry)
{
    TChordList list;
    list.Add(1, 1, false, "C");
    list.LoadFromMime("not base64!");
    EXPECT_EQ(list.Count(), 0);
    list.LoadFromMime("MCwyLEMNNS41LDMsRzc");  // length not a multiple of 4
    EXPECT_EQ(list.Count(), 0);
    // "x,2,C" CR ",4,D" CR "7,1,Em" CR "3,2," CR "junk": the first entry is damaged, an empty
    // position reads 0, an empty name and an entry without commas are skipped.
    list.LoadFromMime(QString::fromLatin1(QByteArray("x,2,C\r,4,D\r7,1,Em\r3,2,\rjunk").toBase64()));
    EXPECT_EQ(Describe(list), "7,1,Em 0,4,D");
}

TEST(ChordListOps, AddDeleteLinesFindSort)
{
    TChordList list;
    EXPECT_EQ(list.Add(0, 0, false, "  "), -1);
    EXPECT_EQ(list.Add(4, 2, true, " G "), 0);  // the stored name is not trimmed
    list.Add(4, 2, false, "D");
    list.Add(0, 1, false, "C");
    list.Add(1, 3, false, "E");
    list.Sort();
    EXPECT_EQ(Describe(list), "0,1,C 4,2,D 4.5,2, G  1,3,E");

    EXPECT_EQ(list.Find(4, 2, true, false)->Chord, " G ");
    EXPECT_EQ(list.Find(0, 1, true, false), nullptr);
    EXPECT_EQ(list.Find(0, 1, true, true)->Chord, "C");

    list.InsertLine(2);
    EXPECT_EQ(Describe(list), "0,1,C 4,3,D 4.5,3, G  1,4,E");
    list.DeleteLine(1);
    EXPECT_EQ(Describe(list), "4,2,D 4.5,2, G  1,3,E");
    list.Delete(4, 2);
    EXPECT_EQ(Describe(list), "1,3,E");
    EXPECT_THROW(list.GetItem(1), EListError);
}

namespace {
int gLabels = 0;
struct TCountedLabel : TMusicLabel {
    TCountedLabel() { ++gLabels; }
    ~TCountedLabel() override { --gLabels; }
};
} // namespace

TEST(ChordListOps, ItemsOwnTheirLabelsAndHighlightThem)
{
    {
        TChordList list;
        for (int i = 0; i < 3; ++i) {
            list.Add(i, 0, false, "C");
            list.Last()->SetLabel(new TCountedLabel);
        }
        list.Add(9, 9, false, "D");  // no label: highlighting it does nothing
        EXPECT_EQ(gLabels, 3);

        list.Highlight(1, 0, true);
        EXPECT_EQ(list.GetItem(0)->Label()->Font().Color(), 0xDD0000);
        EXPECT_FALSE(list.GetItem(0)->Label()->Font().Style() & FontStyleBit(fsBold));
        EXPECT_EQ(list.GetItem(1)->Label()->Font().Color(), 255);
        EXPECT_TRUE(list.GetItem(1)->Label()->Font().Style() & FontStyleBit(fsBold));
        list.Highlight(1, 0, false);
        EXPECT_EQ(list.GetItem(1)->Label()->Font().Color(), 0xDD0000);
        EXPECT_FALSE(list.GetItem(1)->Label()->Font().Style() & FontStyleBit(fsBold));

        list.SetItem(0, new TChordItem(0, 0, false, "F"));
        EXPECT_EQ(gLabels, 2);
        list.Delete(1, 0);
        EXPECT_EQ(gLabels, 1);
    }
    EXPECT_EQ(gLabels, 0);
}

TEST(ChordCollection, MimeTextLikeTheChordList)
{
    TChordCollection c;
    c.SetMimeText("MCwyLEMNNS41LDMsRzcN");
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.GetItem(1)->Chord, "G7");
    EXPECT_TRUE(c.GetItem(1)->HalfStep);
    TChord* early = c.Add();
    early->Chord = "Am";
    early->Line = 0;
    c.Sort();
    EXPECT_EQ(c.GetItem(0)->Chord, "Am");
    c.SetMimeText("MCwyLEMNNS41LDMsRzcN");
    EXPECT_EQ(c.MimeText(), "MCwyLEMNNS41LDMsRzcN");
}

// --- transposition, checked against the chromatic scale as written in music theory ---

namespace {

// The twelve pitch classes spelled with sharps and with flats, the way a musician writes them
// (flats in the song notation: "<").
const char* const SharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const FlatNames[12] = {"C", "D<", "D", "E<", "E", "F", "G<", "G", "A<", "A", "B<", "B"};

// Note names and their pitch class, enharmonic spellings included.
struct TNote {
    const char* Name;
    int PitchClass;
};
const TNote Notes[] = {
    {"C", 0}, {"B#", 0}, {"C#", 1}, {"Db", 1}, {"D<", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E<", 3},
    {"E", 4}, {"Fb", 4}, {"F", 5}, {"E#", 5}, {"F#", 6}, {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8},
    {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B<", 10}, {"B", 11}, {"H", 11}, {"Cb", 11}, {"C=", 0}, {"H=", 11},
};

} // namespace

TEST(TransposeChord, EveryNoteEveryIntervalBothSpellings)
{
    for (const TNote& note : Notes) {
        for (int steps = -25; steps <= 25; ++steps) {
            if (steps % 12 == 0)
                continue;
            const int target = ((note.PitchClass + steps) % 12 + 12) % 12;
            SCOPED_TRACE(QStringLiteral("%1 by %2").arg(note.Name).arg(steps).toStdString());
            EXPECT_EQ(TChordList::TransposeChord(note.Name, steps, 0), SharpNames[target]);
            EXPECT_EQ(TChordList::TransposeChord(note.Name, steps, 1), FlatNames[target]);
            EXPECT_EQ(TChordList::TransposeChord(QString(note.Name) + "m7", steps, 0), QString(SharpNames[target]) + "m7");
        }
    }
}

TEST(TransposeChord, Table)
{
    struct Row {
        const char* Chord;
        int Steps;
        int Accidental;
        const char* Expected;
    };
    const Row rows[] = {
        {"C#m7/G#", 2, 0, "D#m7/A#"},
        {"Bb", 1, 1, "B"},
        {"Hm", 1, 1, "Cm"},
        {"H", 12, 0, "H"},          // whole octaves leave everything as written
        {"H7", -12, 1, "H7"},
        {"Ebm", 0, 0, "Ebm"},
        {"Cdim", 1, 0, "C#dim"},
        {"Cmaj7", 2, 0, "Dmaj7"},
        {"Csus4", 5, 1, "Fsus4"},
        {"Am7b5", 3, 0, "Cm7b5"},   // "b" after the suffix began stays in the suffix
        {"G D/F# Em", 2, 1, "A E/A< G<m"},
        {"(E)|A", 1, 0, "(F)|A#"},
        {"Dm/C", 5, 1, "Gm/F"},
        {"C=", 2, 0, "D"},          // a natural is dropped
        {"Ebm", 1, 2, "E<m"},       // an unknown spelling keeps root and accidental
        {"x", 3, 0, "x"},
        {"$$C=Am", 2, 0, "$$C=Am"},
        {"", 3, 0, ""},
        {"D", 2147483647, 0, "A"},  // "#Transpose" may hold any integer: 2^31 - 1 is 7 mod 12
        {"D", -2147483647 - 1, 1, "G<"},  // -2^31 is 4 mod 12
    };
    for (const Row& r : rows)
        EXPECT_EQ(TChordList::TransposeChord(r.Chord, r.Steps, r.Accidental), r.Expected) << r.Chord << " by " << r.Steps;
}

TEST(TransposeChord, NaturalBWhenTheSettingAsksForIt)
{
    // Without the program's settings, and with the setting off, a natural B is plain.
    EXPECT_EQ(TChordList::TransposeChord("A", 2, 0), "B");
    SongSettingsGuard guard;
    EXPECT_EQ(TChordList::TransposeChord("A", 2, 0), "B");
    guard.Settings.Song()->ChordUseBNatural = true;
    EXPECT_EQ(TChordList::TransposeChord("A", 2, 0), "B=");
    EXPECT_EQ(TChordList::TransposeChord("G#m", 3, 1), "B=m");
    EXPECT_EQ(TChordList::TransposeChord("A", 1, 1), "B<");
}

TEST(ChordListOps, TransposeLeavesCustomChordsAlone)
{
    TChordList list;
    list.Add(0, 0, false, "C");
    list.Add(1, 0, false, "$$c=Intro riff C");
    list.Add(2, 0, false, "H7");
    list.Transpose(2, 1);
    EXPECT_EQ(Describe(list), "0,0,D 1,0,$$c=Intro riff C 2,0,D<7");
    list.Transpose(12, 0);
    EXPECT_EQ(Describe(list), "0,0,D 1,0,$$c=Intro riff C 2,0,D<7");
}
