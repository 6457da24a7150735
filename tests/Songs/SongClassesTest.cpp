// The song model's persistent classes: registry, published properties through the component
// streams of the program, and the collection and string-list behaviour they inherit.
#include "Songs/ChordList.h"
#include "Songs/Song.h"

#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "SongTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Before each test, registers the runtime, streaming-identifier and song classes, so GetClass and
// the component streams can find classes and identifiers by name.
class SongClassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        RegisterSongClasses();
    }
};

// Writes obj to a memory stream, as text when asText is true and as binary otherwise, and returns
// the bytes written.
QByteArray Save(TPersistent* obj, bool asText)
{
    TMemoryStream stream;
    SavePersistentToStream(obj, stream, asText);
    return stream.Bytes();
}

// Reads the published properties of obj back from bytes, the counterpart of Save in the round
// trips below.
void Load(TPersistent* obj, const QByteArray& bytes)
{
    TBytesStream stream(bytes);
    LoadPersistentFromStream(obj, stream);
}

} // namespace

TEST_F(SongClassesTest, RegisteredByName)
{
    // Lookup ignores case: "tsongtags" still finds its class, whose ClassName matches the asked
    // name only when compared without case.
    for (const char* name : {"TSong", "tsongtags", "TFormat", "TChord", "TChordCollection"}) {
        const TClassInfo* info = GetClass(QString::fromLatin1(name));
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->ClassName().compare(QString::fromLatin1(name), Qt::CaseInsensitive), 0);
    }
}

TEST_F(SongClassesTest, DisplayFieldsOfASongStreamBothWays)
{
    TSong song;
    song.Tags().SetLangCount(2);
    song.SetSeparator(strong);
    song.SetPrimaryLang(2);
    song.SetUseVerseOrder(false);
    song.SetCustomVerseOrder("Verse 1 Chorus");
    song.SetMaxLinesPerPage(4);
    song.SetTitleOnSeparatePage(true);
    song.SetCopyrightOnPage("X");
    // The text form writes enumeration and boolean values by name and leaves out properties still
    // at their default.
    const QByteArray text = Save(&song, true);
    EXPECT_TRUE(text.contains("Separator = strong\n")) << text.constData();
    EXPECT_TRUE(text.contains("UseVerseOrder = False\n")) << text.constData();
    EXPECT_FALSE(text.contains("ShowCopyright")) << text.constData();  // the default is not written

    // Every value must survive both the binary and the text form.
    for (const bool asText : {false, true}) {
        TSong back;
        back.Tags().SetLangCount(2);
        Load(&back, Save(&song, asText));
        EXPECT_EQ(back.Separator(), strong);
        EXPECT_EQ(back.PrimaryLang(), 2);
        EXPECT_FALSE(back.UseVerseOrder());
        EXPECT_EQ(back.CustomVerseOrder(), "Verse 1 Chorus");
        EXPECT_EQ(back.MaxLinesPerPage(), 4);
        EXPECT_TRUE(back.TitleOnSeparatePage());
        EXPECT_FALSE(back.ShowCopyright());
        EXPECT_EQ(back.CopyrightOnPage(), "X");
    }
}

TEST_F(SongClassesTest, FormatsAndTagLinesStreamAndAssign)
{
    TFormat format(3);
    format.useColor = true;
    // In text form 0xFF comes out as the colour name clRed, as the expected text below shows.
    format.Color = 0xFF;
    format.FontStyle = FontStyleBit(fsBold) | FontStyleBit(fsUnderline);
    const QByteArray text = Save(&format, true);
    EXPECT_EQ(text, "object Format: TFormat\n  UseColor = True\n  Color = clRed\n  FontStyle = [fsBold, fsUnderline]\nend\n");
    TFormat back(1);
    Load(&back, text);
    EXPECT_TRUE(back.useColor);
    EXPECT_EQ(back.Color, 0xFF);
    EXPECT_EQ(back.FontStyle, FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
    EXPECT_EQ(back.Nr(), 1);  // read-only: not streamed

    TSongTags tags;
    tags.SetTitle("Amazing Grace");
    tags.Format(2).useColor = true;
    tags.SetFormatCount(3);
    TSongTags read;
    // A binary round trip; the comparison covers only the tag lines.
    Load(&read, Save(&tags, false));
    EXPECT_EQ(read.Lines(), tags.Lines());

    // Assigning through the persistent interface copies the formats too.
    TSongTags copy;
    // The casts send the call through the Assign of the TPersistent base, which is the path
    // checked here.
    static_cast<TPersistent&>(copy).Assign(static_cast<const TPersistent*>(&tags));
    EXPECT_EQ(copy.Lines(), tags.Lines());
    EXPECT_TRUE(copy.Format(2).useColor);
    EXPECT_EQ(copy.FormatCount(), 3);
}

TEST_F(SongClassesTest, ChordCollectionStreamsItsItemsAndSortsStably)
{
    TChordCollection chords;
    const char* names[] = {"G", "C", "Am", "F"};
    const int lines[] = {1, 0, 1, 0};
    // All four chords share DesiredPos 7, so Line decides: the line-0 chords C and F come first
    // and the line-1 chords G and Am follow, each pair in insertion order.
    for (int i = 0; i < 4; ++i) {
        TChord* chord = chords.Add();
        chord->Chord = QString::fromLatin1(names[i]);
        chord->Line = lines[i];
        chord->DesiredPos = 7;
    }
    // Equal positions keep the order they had.
    chords.Sort();
    QStringList sorted;
    for (int i = 0; i < chords.Count(); ++i)
        sorted << chords.GetItem(i)->Chord;
    EXPECT_EQ(sorted, QStringList({"C", "F", "G", "Am"}));

    TChordCollection back;
    Load(&back, Save(&chords, false));
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back.GetItem(3)->Chord, "Am");
    EXPECT_EQ(back.GetItem(3)->Line, 1);
    EXPECT_EQ(back.GetItem(3)->DesiredPos, 0);  // not stored
    // The original has DesiredPos 7 and the copy has 0, so equal MimeText shows that DesiredPos
    // does not enter it.
    EXPECT_EQ(back.MimeText(), chords.MimeText());

    // SetItem puts a new item in the place of the old one and frees the old one.
    auto* replacement = new TChord;
    replacement->Chord = "D";
    // The collection takes ownership of replacement; the test never deletes it.
    back.SetItem(1, replacement);
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back.GetItem(1), replacement);
    EXPECT_EQ(back.GetItem(2)->Chord, "G");
    // Index 4 is one past the end of the four items and throws EListError.
    EXPECT_THROW(back.GetItem(4), EListError);
}
