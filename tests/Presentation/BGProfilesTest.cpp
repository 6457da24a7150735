// Text-style profiles: new profiles of each kind, what their streams hold (against texts written
// out by hand), copying between the kinds, the text area, and the collections' look-ups.
#include "Presentation/BGProfiles.h"

#include "Core/IniData.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Streams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Unlike the mixer test's helper, this leaves the collection set to the text form afterwards.
QByteArray TextOf(TmxJsCollection& collection)
{
    collection.SetBinary(false);
    TMemoryStream stream;
    collection.SaveToStream(stream);
    return stream.Bytes();
}

// The stream is rewound after writing, so loading starts at the first byte.
void ReadText(TmxJsCollection& collection, const QByteArray& text)
{
    TMemoryStream stream;
    stream.WriteBytes(text);
    stream.SetPosition(0);
    collection.LoadFromStream(stream);
}

// AnySet is the one expected value for OutlineSet, ShadowSet and FrameSet alike.
struct TNewProfileCase {
    const char* Name;
    TColor Lang1, Title, Chord, Outline;
    bool OutlineOn, AnySet;
    const char *TitleStyle, *Lang1Style, *Lang2Style;
    uint8_t ShadingAlpha;
    int32_t Padding;
};

class BGProfilesTest : public ::testing::Test {
protected:
    // Only the background folder is set here; CollectionLookups sets the songs folder itself.
    void SetUp() override
    {
        RegisterBGProfileClasses();
        Ini = std::make_unique<TIniData>(nullptr);
        Ini->SetFolder_BackgroundImages(Temp.filePath(QStringLiteral("bg")) + u'/');
        SetIniData(Ini.get());
    }
    void TearDown() override { SetIniData(nullptr); }

    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
};

} // namespace

TEST_F(BGProfilesTest, NewNamedProfiles)
{
    // This is the padding a new profile takes from the settings. The master alone ignores it and
    // gets 0, and $$master in lower case is still the master.
    Ini->ShadingPadding = 7;
    const TColor no = ProfileColorNotSet;
    const TNewProfileCase cases[] = {
        // The master sets no colour and pads nothing; the output layer and any other name have
        // the default colours and the padding of the settings.
        {"$$MASTER", no, no, no, no, true, true, "UC", "BC", "I", 255, 0},
        {"$$master", no, no, no, no, true, true, "UC", "BC", "I", 255, 0},
        {"$$OUTPUT", 0xFFFFFF, 0xFFFF, 0x193FE, 0, true, true, "UC", "BC", "I", 127, 7},
        {"$$DEFAULT", 0xFFFFFF, 0xFFFF, 0x193FE, 0, false, false, "?", "?", "?", 255, 7},
        {"Evening", 0xFFFFFF, 0xFFFF, 0x193FE, 0, false, false, "?", "?", "?", 255, 7},
    };
    for (const TNewProfileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBGProfilesCollection profiles;
        TBGProfilesItem* p = profiles.ForceItem(QString::fromLatin1(c.Name));
        EXPECT_EQ(p->ProfileName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(p->Lang1Color, c.Lang1);
        EXPECT_EQ(p->TitleColor, c.Title);
        EXPECT_EQ(p->ChordColor, c.Chord);
        EXPECT_EQ(p->OutlineColor, c.Outline);
        EXPECT_EQ(p->Outline, c.OutlineOn);
        EXPECT_FALSE(p->Shadow);
        EXPECT_FALSE(p->Frame);
        EXPECT_EQ(p->OutlineSet, c.AnySet);
        EXPECT_EQ(p->ShadowSet, c.AnySet);
        EXPECT_EQ(p->FrameSet, c.AnySet);
        EXPECT_EQ(p->TitleStyle, QString::fromLatin1(c.TitleStyle));
        EXPECT_EQ(p->Lang1Style, QString::fromLatin1(c.Lang1Style));
        EXPECT_EQ(p->Lang2Style, QString::fromLatin1(c.Lang2Style));
        EXPECT_EQ(p->Lang3Style, QStringLiteral("?"));
        EXPECT_EQ(p->Lang4Style, QStringLiteral("?"));
        EXPECT_TRUE(p->ChordStyle.isEmpty());
        EXPECT_EQ(p->ShadingAlpha, c.ShadingAlpha);
        EXPECT_EQ(p->ShadingPadding, c.Padding);
        EXPECT_EQ(p->ShadingMinWidth, 0);
        EXPECT_EQ(p->TextBounds, TRect{});
        EXPECT_EQ(profiles.ForceItem(QString::fromLatin1(c.Name).toLower()), p) << "found again without regard to case";
    }
}

TEST_F(BGProfilesTest, NewPictureAndSongProfiles)
{
    TBGImgProfilesCollection images;
    // The stored name is relative to the background folder and keeps its case. A new picture names
    // $$DEFAULT and has white text and a white layer at alpha 0.
    TBGImgProfilesItem* image = images.ForceItem(Temp.filePath(QStringLiteral("bg/sub/Sea.jpg")));
    EXPECT_EQ(image->ImageRelFileName, QStringLiteral("sub/Sea.jpg"));
    EXPECT_EQ(image->Profile, QStringLiteral("$$DEFAULT"));
    EXPECT_EQ(image->TRLayerColor, TColor(0xFFFFFF));
    EXPECT_EQ(image->TRLayerAlpha, 0);
    EXPECT_EQ(image->Lang1Color, TColor(0xFFFFFF));
    // Another case of folder, name and extension finds the same item, so the count stays at one.
    EXPECT_EQ(images.ForceItem(Temp.filePath(QStringLiteral("bg/SUB/sea.JPG"))), image);
    EXPECT_EQ(images.Count(), 1);

    TSngProfilesCollection songs;
    // A file outside the songs folder still gets an item, which starts with the song profile off.
    TBGSngProfilesItem* song = songs.ForceItem(QStringLiteral("/elsewhere/Amazing.sng"));
    EXPECT_FALSE(song->UseSongProfile);
    EXPECT_EQ(song->Lang1Color, ProfileColorNotSet) << "a new song profile sets nothing";
    EXPECT_EQ(song->TitleStyle, QStringLiteral("?"));
}

// The text form of one collection of each kind, written out from the property table: colours
// not set and "?" styles are left out, ShadingPadding, ShadingMinWidth and the ...Set flags'
// always-stored values are written (False only when not default), ProfileName last, then the
// defined "TextBounds".
TEST_F(BGProfilesTest, TextFormOfEachKind)
{
    TBGProfilesCollection named;
    TBGProfilesItem* master = named.ForceItem(QStringLiteral("$$MASTER"));
    master->TextBounds = TRect{10, 20, 30, 40};
    named.ForceItem(QStringLiteral("$$DEFAULT"));
    // The master writes its styles, its outline and its set flags, but no colour, since all its
    // colours are unset. $$DEFAULT writes standard colours by name and others as decimals, so
    // ChordColor 0x193FE appears as 103422. Its padding of 4 comes from the settings object, which
    // this test leaves unchanged.
    const QByteArray namedText = "object BGProfilesCollection: TBGProfilesCollection\n"
                                 "  items = <\n"
                                 "    item\n"
                                 "      TitleStyle = 'UC'\n"
                                 "      Lang1Style = 'BC'\n"
                                 "      Lang2Style = 'I'\n"
                                 "      Outline = True\n"
                                 "      ShadingPadding = 0\n"
                                 "      ShadingMinWidth = 0\n"
                                 "      ShadowSet = True\n"
                                 "      OutlineSet = True\n"
                                 "      FrameSet = True\n"
                                 "      ProfileName = '$$MASTER'\n"
                                 "      TextBounds = '10, 20, 30, 40'\n"
                                 "    end\n"
                                 "    item\n"
                                 "      OutlineColor = clBlack\n"
                                 "      ShadowColor = clBlack\n"
                                 "      ChordColor = 103422\n"
                                 "      CopyrightColor = clYellow\n"
                                 "      BibleVerseColor = clRed\n"
                                 "      ColorTPLinks = 8421440\n"
                                 "      ColorTPRechts = clGray\n"
                                 "      TitleColor = clYellow\n"
                                 "      Lang1Color = clWhite\n"
                                 "      Lang2Color = 16743805\n"
                                 "      Lang3Color = 8454143\n"
                                 "      Lang4Color = 7457588\n"
                                 "      ShadingPadding = 4\n"
                                 "      ShadingMinWidth = 0\n"
                                 "      ProfileName = '$$DEFAULT'\n"
                                 "    end>\n"
                                 "end\n";
    EXPECT_EQ(TextOf(named), namedText);

    TBGImgProfilesCollection images;
    TBGImgProfilesItem* linked = images.ForceItem(Temp.filePath(QStringLiteral("bg/a.jpg")));
    linked->Copyright = QStringLiteral("Photo");
    // The picture linked to $$DEFAULT stores only the always-written values and its own fields,
    // though it holds the default colours. The $$CUSTOM picture stores its colours too.
    TBGImgProfilesItem* custom = images.ForceItem(Temp.filePath(QStringLiteral("bg/b.png")));
    custom->Profile = QStringLiteral("$$CUSTOM");
    // 0xFF is written as clRed, and the layer colour 0 as clBlack. The three language colours
    // unset here are left out of the text.
    custom->Lang1Color = 0xFF;
    custom->Lang2Color = ProfileColorNotSet;
    custom->Lang3Color = ProfileColorNotSet;
    custom->Lang4Color = ProfileColorNotSet;
    custom->TitleStyle = QStringLiteral("B");
    custom->ChordStyle = QStringLiteral("I"); // never stored for a picture
    custom->Shading = true;
    // Written as the decimal 1056816.
    custom->ShadingColor = 0x102030;
    custom->TRLayerColor = 0;
    custom->TRLayerAlpha = 80;
    const QByteArray imageText = "object BGImgProfilesCollection: TBGImgProfilesCollection\n"
                                 "  items = <\n"
                                 "    item\n"
                                 "      ShadingPadding = 4\n"
                                 "      ShadingMinWidth = 0\n"
                                 "      Profile = '$$DEFAULT'\n"
                                 "      ImageRelFileName = 'a.jpg'\n"
                                 "      Copyright = 'Photo'\n"
                                 "    end\n"
                                 "    item\n"
                                 "      OutlineColor = clBlack\n"
                                 "      ShadowColor = clBlack\n"
                                 "      ChordColor = 103422\n"
                                 "      CopyrightColor = clYellow\n"
                                 "      BibleVerseColor = clRed\n"
                                 "      ColorTPLinks = 8421440\n"
                                 "      ColorTPRechts = clGray\n"
                                 "      TitleColor = clYellow\n"
                                 "      Lang1Color = clRed\n"
                                 "      TitleStyle = 'B'\n"
                                 "      Shading = True\n"
                                 "      ShadingColor = 1056816\n"
                                 "      ShadingPadding = 4\n"
                                 "      ShadingMinWidth = 0\n"
                                 "      Profile = '$$CUSTOM'\n"
                                 "      ImageRelFileName = 'b.png'\n"
                                 "      TRLayerColor = clBlack\n"
                                 "      TRLayerAlpha = 80\n"
                                 "    end>\n"
                                 "end\n";
    EXPECT_EQ(TextOf(images), imageText);

    TSngProfilesCollection songs;
    // A new song profile has unset colours and padding 0, so only what is set here is written,
    // followed by the relative name and UseSongProfile.
    TBGSngProfilesItem* song = songs.ForceItem(QStringLiteral("/x/Song.sng"));
    song->SngRelFileName = QStringLiteral("Hymns/Song.sng");
    song->UseSongProfile = true;
    song->Lang4Color = 0xFF00;
    song->Lang4Style = QStringLiteral("U");
    const QByteArray songText = "object SngProfilesCollection: TSngProfilesCollection\n"
                                "  items = <\n"
                                "    item\n"
                                "      Lang4Color = clLime\n"
                                "      Lang4Style = 'U'\n"
                                "      ShadingPadding = 0\n"
                                "      ShadingMinWidth = 0\n"
                                "      SngRelFileName = 'Hymns/Song.sng'\n"
                                "      UseSongProfile = True\n"
                                "    end>\n"
                                "end\n";
    EXPECT_EQ(TextOf(songs), songText);

    // Each reads back to the same text.
    TBGProfilesCollection named2;
    ReadText(named2, namedText);
    // TextBounds is read back from its quoted string before the text is compared.
    EXPECT_EQ(named2.Items(0)->TextBounds, (TRect{10, 20, 30, 40}));
    EXPECT_EQ(TextOf(named2), namedText);
    TBGImgProfilesCollection images2;
    ReadText(images2, imageText);
    EXPECT_EQ(TextOf(images2), imageText);
    TSngProfilesCollection songs2;
    ReadText(songs2, songText);
    EXPECT_EQ(TextOf(songs2), songText);
}

// An empty string gives an empty rectangle. A part that is not a number reads as 0 while the other
// parts are kept, so -5,6,x,8 gives {-5, 6, 0, 8}.
TEST_F(BGProfilesTest, TextBoundsReading)
{
    struct {
        const char* Text;
        TRect Bounds;
    } cases[] = {
        {"", {0, 0, 0, 0}},
        {"10, 20, 30, 40", {10, 20, 30, 40}},
        {"-5,6,x,8", {-5, 6, 0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TBGProfilesCollection named;
        ReadText(named, QByteArray("object BGProfilesCollection: TBGProfilesCollection\n  items = <\n    item\n      TextBounds = '")
                            + c.Text + "'\n      ProfileName = 'A'\n    end>\nend\n");
        ASSERT_EQ(named.Count(), 1);
        EXPECT_EQ(named.Items(0)->TextBounds, c.Bounds);
    }
}

TEST_F(BGProfilesTest, AssignBetweenTheKinds)
{
    TBGProfilesCollection named;
    TBGProfilesItem* evening = named.ForceItem(QStringLiteral("Evening"));
    evening->Lang1Color = 0x123456;
    evening->TextBounds = TRect{1, 2, 3, 4};
    evening->VerseTagColor = 0x55;

    // A named profile into a picture profile: the picture's own fields stay.
    TBGImgProfilesItem image;
    image.ImageRelFileName = QStringLiteral("a.jpg");
    image.Profile = QStringLiteral("$$CUSTOM");
    image.TRLayerAlpha = 40;
    image.Copyright = QStringLiteral("(c)");
    image.MD5 = QStringLiteral("abc");
    image.Assign(evening);
    EXPECT_EQ(image.Lang1Color, TColor(0x123456));
    EXPECT_EQ(image.TextBounds, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(image.VerseTagColor, TColor(0x55));
    EXPECT_EQ(image.ImageRelFileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(image.Profile, QStringLiteral("$$CUSTOM"));
    EXPECT_EQ(image.TRLayerAlpha, 40);
    EXPECT_EQ(image.Copyright, QStringLiteral("(c)"));

    // Picture to mixed: everything, the picture's fields included.
    TBGMixedProfile mixed;
    // A mixed profile takes the picture's own fields as well, its MD5 among them.
    mixed.Assign(image);
    EXPECT_EQ(mixed.ImageRelFileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(mixed.MD5, QStringLiteral("abc"));
    EXPECT_EQ(mixed.TRLayerAlpha, 40);

    // Song to song: its own fields too; song into a picture: the base fields only.
    TBGSngProfilesItem song;
    song.SngRelFileName = QStringLiteral("s.sng");
    song.UseSongProfile = true;
    song.Lang2Color = 0x777;
    TBGSngProfilesItem song2;
    song2.Assign(song);
    EXPECT_TRUE(song2.UseSongProfile);
    EXPECT_EQ(song2.SngRelFileName, QStringLiteral("s.sng"));
    // From a song into a picture only the common values pass: the song's Lang2 arrives, and the
    // picture keeps its file name.
    image.Assign(song);
    EXPECT_EQ(image.Lang2Color, TColor(0x777));
    EXPECT_EQ(image.ImageRelFileName, QStringLiteral("a.jpg"));

    // Nil clears; another class is refused and the target stays as it was.
    TBGProfilesItem target;
    target.Assign(evening);
    // Assigning a collection throws EConvertError before anything changes, so the values and name
    // taken from Evening remain.
    EXPECT_THROW(target.Assign(&named), EConvertError);
    EXPECT_EQ(target.Lang1Color, TColor(0x123456));
    EXPECT_EQ(target.ProfileName(), QStringLiteral("Evening"));
    // A null source clears the target: colours go back to unset and the name to empty.
    target.Assign(static_cast<const TPersistent*>(nullptr));
    EXPECT_EQ(target.Lang1Color, ProfileColorNotSet);
    EXPECT_TRUE(target.ProfileName().isEmpty());

    // A picture or song profile takes no name.
    image.SetProfileName(QStringLiteral("X"));
    EXPECT_TRUE(image.ProfileName().isEmpty());
    song.SetProfileName(QStringLiteral("X"));
    EXPECT_TRUE(song.ProfileName().isEmpty());
}

TEST_F(BGProfilesTest, AssignProfileTakesTheValuesButNotTheNameOrLayer)
{
    TBGProfilesItem unnamed;
    // LoadDefaultValues leaves this item without a name, so AssignProfile from it changes neither
    // the link nor the colour.
    unnamed.LoadDefaultValues();
    TBGImgProfilesItem image;
    image.Profile = QStringLiteral("$$CUSTOM");
    image.Lang1Color = 0x42;
    image.AssignProfile(&unnamed);
    EXPECT_EQ(image.Profile, QStringLiteral("$$CUSTOM")) << "a profile without a name changes nothing";
    EXPECT_EQ(image.Lang1Color, TColor(0x42));

    TBGProfilesCollection named;
    TBGProfilesItem* p = named.ForceItem(QStringLiteral("Evening"));
    p->Lang1Color = 0x99;
    p->ChordStyle = QStringLiteral("B");
    p->Shading = true;
    p->ShadingAlpha = 9;
    p->TextBounds = TRect{5, 5, 5, 5};
    p->VerseTagColor = 0x33;
    image.TRLayerAlpha = 70;
    image.Copyright = QStringLiteral("(c)");
    image.AssignProfile(p);
    EXPECT_EQ(image.Profile, QStringLiteral("Evening"));
    EXPECT_EQ(image.Lang1Color, TColor(0x99));
    EXPECT_EQ(image.ChordStyle, QStringLiteral("B"));
    EXPECT_TRUE(image.Shading);
    EXPECT_EQ(image.ShadingAlpha, 9);
    EXPECT_EQ(image.TextBounds, TRect{});
    EXPECT_EQ(image.VerseTagColor, TColor(0));
    EXPECT_EQ(image.TRLayerAlpha, 70);
    EXPECT_EQ(image.Copyright, QStringLiteral("(c)"));
    EXPECT_TRUE(image.ProfileName().isEmpty());
}

TEST_F(BGProfilesTest, CollectionLookups)
{
    TBGProfilesCollection named;
    // No profiles give an empty string; two are joined by CR LF with nothing after the last.
    EXPECT_EQ(named.GetProfileNames(), QString());
    named.ForceItem(QStringLiteral("$$MASTER"));
    named.ForceItem(QStringLiteral("Evening"));
    EXPECT_EQ(named.GetProfileNames(), QStringLiteral("$$MASTER\r\nEvening"));

    Ini->SetFolder_Songs(Temp.filePath(QStringLiteral("songs")) + u'/');
    TSngProfilesCollection songs;
    // LastFoundID is -1 before any search and again after a failed one.
    EXPECT_EQ(songs.LastFoundID(), -1);
    songs.ForceItem(Temp.filePath(QStringLiteral("songs/a.sng")));
    songs.ForceItem(Temp.filePath(QStringLiteral("songs/b.sng")));
    // The search ignores case, so B.sng finds b.sng at index 1, and that index is remembered.
    EXPECT_EQ(songs.FindItem(Temp.filePath(QStringLiteral("songs/B.sng"))), 1);
    EXPECT_EQ(songs.LastFoundID(), 1);
    // Found at the remembered place without a search: a renamed first entry does not matter.
    songs.Items(0)->SngRelFileName = QStringLiteral("b.sng");
    // FindItem tries the remembered index first. Entry 1 still matches b.sng and is returned,
    // though entry 0 now has the same name.
    EXPECT_EQ(songs.FindItem(Temp.filePath(QStringLiteral("songs/b.sng"))), 1);
    // A miss resets the remembered index, so the next search starts from the first entry and finds
    // the renamed one there.
    EXPECT_EQ(songs.FindItem(Temp.filePath(QStringLiteral("songs/c.sng"))), -1);
    EXPECT_EQ(songs.LastFoundID(), -1);
    EXPECT_EQ(songs.FindItem(Temp.filePath(QStringLiteral("songs/b.sng"))), 0) << "searched from the first again";
}
