// Camera maker notes: which maker's note is read where and in which byte order, each maker's
// listing, and the value-text tables as named rows (first, last and an unlisted value).
#include "Backgrounds/MakerNotes.h"

#include "Backgrounds/MPOInfo.h"
#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace TiffTest;

namespace {

// Fills a fresh TStringList from the tag list's own listing and copies it, in order, into a
// QStringList for whole-list comparison.
QStringList Lines(const TTiffTagList& list)
{
    TStringList strings;
    list.GetAsStrings(strings);
    QStringList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings.Get(i);
    return lines;
}

// The one picture of a scanned JPEG.
struct TScanned {
    TMPOInfo Info;
    TMPOIndividualPicture& Picture() { return *Info.Pictures().at(0); }
};

// Scans a plain JPEG and expects no MP index and exactly one picture. It returns the owner rather
// than the picture, so references taken through Picture() stay valid for the caller.
std::unique_ptr<TScanned> Scan(const QByteArray& jpeg)
{
    auto scanned = std::make_unique<TScanned>();
    TBytesStream stream(jpeg);
    EXPECT_FALSE(scanned->Info.ScanForMPF(stream));
    EXPECT_EQ(scanned->Info.Pictures().size(), 1u);
    return scanned;
}

// The note starts with the 8-byte "FUJIFILM" name and a little-endian 32-bit value 12, where the
// IFD begins. The IFD is built for position 12 because Fujifilm offsets count from the start of
// the note itself.
QByteArray FujiNote(const TIfdBuilder& ifd) { return QByteArray("FUJIFILM") + QByteArray::fromHex("0C000000") + ifd.Build(12); }

// Builds IFD0 holding only the Make tag (0x010F), with the text's terminating NUL included in its
// length.
TIfdBuilder Make(TEndian e, const char* make)
{
    TIfdBuilder ifd0(e);
    ifd0.Ascii(0x010F, QByteArray(make, int(qstrlen(make)) + 1));
    return ifd0;
}

// Pins the decimal and thousands separators for the listings and value texts, and restores the
// saved global settings after each test.
class MakerNotes : public testing::Test {
protected:
    void SetUp() override
    {
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = u'.';
        FormatSettings().ThousandSeparator = u',';
    }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

TEST_F(MakerNotes, FujifilmNoteIsLittleEndianWhateverTheExifOrder)
{
    // The Exif data is written in both byte orders, while the note itself is always little-endian;
    // the note must be read the same way in both cases.
    for (TEndian e : {TEndian::little, TEndian::big}) {
        TIfdBuilder note(TEndian::little);
        // Thirteen entries in all, which the Count check below relies on.
        note.Undefined(0x0000, "0130")
            .Shorts(0x1001, {3})
            .Shorts(0x1002, {4864})
            .Shorts(0x1011, {0}) // read below as a wrong type only when asked for a float
            .Shorts(0x1020, {1})
            .Shorts(0x1023, {320, 240})
            .Shorts(0x1408, {1})
            .Shorts(0x1422, {5, 6, 7})
            .Shorts(0x4005, {10, 20, 110, 220})
            .Raw(0xB211, TiffType::SRational, 1, QByteArray::fromHex("FDFFFFFF02000000"))
            .Shorts(0xB213, {0x0101})
            .Shorts(0xB214, {0x1234})
            .Shorts(0x7777, {9});
        // The callback ignores the note's position because Fujifilm offsets are relative to the
        // note, not to the TIFF header.
        auto scanned = Scan(ExifJpeg(e, Make(e, "FUJIFILM"), TIfdBuilder(e), [&](uint32_t) { return FujiNote(note); }));
        const TFujiMakerNotes& fuji = *scanned->Picture().FujiMakerNotes;
        // The note's byte order does not follow the Exif byte order.
        EXPECT_EQ(fuji.Endian, TEndian::little);
        ASSERT_EQ(fuji.Count(), 13);
        EXPECT_EQ(fuji.Sharpness(), 3u);
        EXPECT_TRUE(fuji.Macro());
        EXPECT_EQ(fuji.FocusPixel(), QPoint(320, 240));
        // The four shorts form two corner points: (10,20) is the top-left and (110,220) the
        // bottom-right.
        EXPECT_EQ(fuji.FocusedFace(), QRect(QPoint(10, 20), QPoint(110, 220)));
        EXPECT_TRUE(fuji.HasParallax());
        EXPECT_EQ(fuji.Parallax().inum, -3);
        // The picture's parallax is the note's rational divided out: -3 over 2 gives -1.5.
        EXPECT_DOUBLE_EQ(scanned->Info.Parallax(), -1.5);
        EXPECT_THROW(fuji.FlashStrength(), EMPOFormatException);
        // The Canon notes object exists for every picture and is simply empty here.
        EXPECT_TRUE(scanned->Picture().CanonMakerNotes->Count() == 0);
    }
}

TEST_F(MakerNotes, FujifilmListing)
{
    TIfdBuilder note(TEndian::little);
    // Fourteen tags, but the expected listing has twelve lines: 0x1408 and 0x1409 print nothing.
    // Tags without a name show as "$" plus the hex tag.
    note.Undefined(0x0000, "0130")
        .Shorts(0x1001, {3})
        .Shorts(0x1002, {4864})
        .SRational(0x1011, -2, 3)
        .Shorts(0x1020, {1})
        .Shorts(0x1023, {320, 240})
        .Shorts(0x1408, {1})
        .Shorts(0x1409, {1})
        .Shorts(0x1422, {5, 6, 7})
        .Shorts(0x4005, {10, 20, 110, 220})
        .SRational(0xB211, -3, 2)
        .Shorts(0xB213, {0x0101})
        .Shorts(0xB214, {0x1234})
        .Shorts(0x7777, {9});
    auto scanned = Scan(ExifJpeg(TEndian::big, Make(TEndian::big, "FUJIFILM"), TIfdBuilder(TEndian::big),
                                 [&](uint32_t) { return FujiNote(note); }));
    // White balance 4864 becomes the curly-quoted "Daylight" text. The rational -2/3 prints to 15
    // significant digits with " EV".
    EXPECT_EQ(Lines(*scanned->Picture().FujiMakerNotes),
              (QStringList{QStringLiteral("Version=0130"), QStringLiteral("Sharpness=Normal"),
                           QString::fromUtf8("White Balance=Custom \u201CDaylight\u201D fluorescent lamps"),
                           QStringLiteral("Flash Strength=-0.666666666666667 EV"), QStringLiteral("Macro=True"),
                           QStringLiteral("Focus Pixel=(320|240)"), QStringLiteral("$1422=5, 6, 7"),
                           QStringLiteral("FocusedFace=10, 20, 110, 220"), QStringLiteral("Parallax=-1.5"),
                           QStringLiteral("Parallax Flags=[manual][edited]"), QStringLiteral("Auto Parallax=1234"),
                           QStringLiteral("$7777=9")}));
}

TEST_F(MakerNotes, FujifilmValueTexts)
{
    // Each row sets one Fujifilm tag and calls one text method through a member-function pointer.
    // Unlisted values give "?", an empty text, or the value in hex, depending on the method, and
    // the rows pin which applies.
    struct Row {
        const char* name;
        uint16_t tag;
        uint16_t value;
        QString (TFujiMakerNotes::*method)() const;
        const char* text;
    };
    const Row rows[] = {
        {"sharpness first", 0x1001, 1, &TFujiMakerNotes::SharpnessAsString, "Softest"},
        {"sharpness last", 0x1001, 0xFFFF, &TFujiMakerNotes::SharpnessAsString, "n/a"},
        {"sharpness unlisted", 0x1001, 6, &TFujiMakerNotes::SharpnessAsString, ""},
        {"white balance first", 0x1002, 0, &TFujiMakerNotes::WhiteBalanceAsString, "Auto"},
        {"white balance custom 5", 0x1002, 3844, &TFujiMakerNotes::WhiteBalanceAsString, "Custom 5"},
        {"white balance 4867", 0x1002, 4867, &TFujiMakerNotes::WhiteBalanceAsString, "Custom \"\"Warm White\"\" fluorescent lamps"},
        {"white balance 4868", 0x1002, 4868, &TFujiMakerNotes::WhiteBalanceAsString, "Custom \"\"2800K-3000K\"\" fluorescent lamps"},
        {"white balance last", 0x1002, 5120, &TFujiMakerNotes::WhiteBalanceAsString, "Custom Incandescent light"},
        {"white balance unlisted", 0x1002, 1, &TFujiMakerNotes::WhiteBalanceAsString, "?"},
        {"saturation first", 0x1003, 0, &TFujiMakerNotes::ColorSaturationAsString, "Normal"},
        {"saturation last", 0x1003, 0x8000, &TFujiMakerNotes::ColorSaturationAsString, "Film Simulation Mode"},
        {"saturation unlisted", 0x1003, 1, &TFujiMakerNotes::ColorSaturationAsString, "?"},
        {"tone last", 0x1004, 0x8000, &TFujiMakerNotes::ToneAsString, "Film Simulation"},
        {"tone unlisted", 0x1004, 7, &TFujiMakerNotes::ToneAsString, "?"},
        {"noise reduction first", 0x100B, 64, &TFujiMakerNotes::NoiseReductionAsString, "Low"},
        {"noise reduction last", 0x100B, 256, &TFujiMakerNotes::NoiseReductionAsString, "n/a"},
        {"high-ISO noise reduction last", 0x100E, 512, &TFujiMakerNotes::HighISONoiseReductionAsString, "Weak"},
        {"flash last", 0x1010, 4, &TFujiMakerNotes::FlashModeAsString, "External"},
        {"flash unlisted", 0x1010, 5, &TFujiMakerNotes::FlashModeAsString, "?"},
        {"focus mode last", 0x1021, 1, &TFujiMakerNotes::FocusModeAsString, "Manual Focus"},
        {"AF mode first", 0x1022, 0, &TFujiMakerNotes::AutoFocusModeAsString, "Multi"},
        {"picture mode first", 0x1031, 0, &TFujiMakerNotes::PictureModeAsString, "Auto"},
        {"picture mode 23", 0x1031, 23, &TFujiMakerNotes::PictureModeAsString, "Night (Tripod)"},
        {"picture mode last", 0x1031, 768, &TFujiMakerNotes::PictureModeAsString, "Manual Exposure"},
        {"picture mode unlisted", 0x1031, 24, &TFujiMakerNotes::PictureModeAsString, ""},
        {"EXR last", 0x1033, 1, &TFujiMakerNotes::EXRAutoAsString, "Manual"},
        {"EXR mode first", 0x1034, 256, &TFujiMakerNotes::EXRModeAsString, "High Resolution"},
        {"EXR mode unlisted", 0x1034, 0, &TFujiMakerNotes::EXRModeAsString, ""},
        {"bracketing last", 0x1100, 2, &TFujiMakerNotes::AutoBracketingAsString, "No Flash & Flash"},
        {"colour mode last", 0x1210, 48, &TFujiMakerNotes::ColorModeAsString, "B&W"},
        {"blur", 0x1300, 1, &TFujiMakerNotes::BlurWarningAsString, "Blur Warning"},
        {"no blur", 0x1300, 0, &TFujiMakerNotes::BlurWarningAsString, "No Blur Warning"},
        {"focus warning last", 0x1301, 1, &TFujiMakerNotes::FocusWarningAsString, "Out of Focus"},
        {"exposure warning last", 0x1302, 1, &TFujiMakerNotes::AutoExposureWarningAsString, "Over Exposure (>1/1000s,F11)"},
        {"dynamic range last", 0x1400, 3, &TFujiMakerNotes::DynamicRangeAsString, "Wide"},
        {"dynamic range unlisted", 0x1400, 2, &TFujiMakerNotes::DynamicRangeAsString, "?"},
        {"parallax flags manual edited", 0xB213, 0x0101, &TFujiMakerNotes::ParallaxFlagsAsString, "[manual][edited]"},
        {"parallax flags none", 0xB213, 0, &TFujiMakerNotes::ParallaxFlagsAsString, "[]"},
        {"parallax flags other bits", 0xB213, 0x0010, &TFujiMakerNotes::ParallaxFlagsAsString, "00000010"},
        {"parallax flags consecutive", 0xB213, 0xFFFF, &TFujiMakerNotes::ParallaxFlagsAsString, "consecutive shots"},
        {"auto parallax first", 0xB214, 0, &TFujiMakerNotes::AutoParallaxAsString, "OK"},
        {"auto parallax last", 0xB214, 0xFFFF, &TFujiMakerNotes::AutoParallaxAsString, "N/A"},
        {"auto parallax unlisted", 0xB214, 0xAB, &TFujiMakerNotes::AutoParallaxAsString, "00AB"},
    };
    // A fresh notes object per row keeps rows from sharing tags. The first check shows every text
    // method returns an empty string while its tag is absent.
    for (const Row& r : rows) {
        TFujiMakerNotes fuji;
        EXPECT_EQ((fuji.*r.method)(), QString()) << r.name << ": absent";
        fuji.SetValueLong(r.tag, r.value);
        EXPECT_EQ((fuji.*r.method)(), QString::fromUtf8(r.text)) << r.name;
    }
}

// Builds a Canon note in the same byte order as the Exif data. Tag 0 holds three shorts, tag 1 the
// camera settings array, tag 2 four shorts, and tag 3 one short.
QByteArray CanonJpeg(TEndian e, const std::vector<uint16_t>& settings)
{
    return ExifJpeg(e, Make(e, "Canon"), TIfdBuilder(e), [&](uint32_t noteAt) {
        TIfdBuilder note(e);
        note.Shorts(0, {0x1111, 0x2222, 0x3333}).Shorts(1, settings).Shorts(2, {0, 50, 100, 200}).Shorts(3, {1});
        return note.Build(noteAt); // Canon offsets count from the TIFF header
    });
}

TEST_F(MakerNotes, CanonLinesAreTheSameInBothByteOrders)
{
    // Fifty settings, mostly zero. 0xFFFE at index 13 is -2 as a signed 16-bit value. The expected
    // lines show 0x4064 at index 16 as ISO 100, and the table below shows 0x7FFE as 16382, so the
    // value less 0x4000 is printed.
    std::vector<uint16_t> settings(50, 0);
    settings[1] = 2, settings[2] = 10, settings[3] = 3, settings[13] = 0xFFFE, settings[14] = 9;
    settings[16] = 0x4064, settings[21] = 7, settings[47] = 47, settings[48] = 0xFFFF;
    QStringList little, big;
    for (TEndian e : {TEndian::little, TEndian::big}) {
        auto scanned = Scan(CanonJpeg(e, settings));
        const TCanonMakerNotes& canon = *scanned->Picture().CanonMakerNotes;
        // Unlike Fujifilm, the Canon note is read in the Exif byte order.
        EXPECT_EQ(canon.Endian, e);
        (e == TEndian::little ? little : big) = Lines(canon);
    }
    // Reading in either byte order must give identical lines.
    EXPECT_EQ(little, big);
    EXPECT_TRUE(little.contains(QStringLiteral("Contrast: Low (-2)")));
    EXPECT_TRUE(little.contains(QStringLiteral("CCD ISO: 100")));
    EXPECT_TRUE(little.contains(QStringLiteral("Saturation: ? 9")));
    EXPECT_TRUE(little.contains(QStringLiteral("Self timer: 10 * 1/10th sec")));
    // Tag 0 has no name, so its three shorts 0x1111, 0x2222 and 0x3333 print in decimal under
    // "Unknown 0".
    EXPECT_EQ(little.at(0), QStringLiteral("Unknown 0=(4369, 8738, 13107)"));
    EXPECT_EQ(little.last(), QStringLiteral("Focal Length=(0, 50, 100, 200)"));
    // Settings indexes without a name print as "index: value".
    EXPECT_TRUE(little.contains(QStringLiteral("21: 7")));
    EXPECT_TRUE(little.contains(QStringLiteral("48: 65535")));
    // Indexes 0, 15 and 46 never produce a line; the Lines table below also shows them silent for
    // a nonzero value.
    for (const QString& line : little)
        EXPECT_FALSE(line.startsWith(QStringLiteral("0:")) || line.startsWith(QStringLiteral("15:")) || line.startsWith(QStringLiteral("46:"))) << line.toStdString();
}

// CameraSettingLine maps one settings index and value to a line, or to an empty string when
// nothing is printed. A self-timer of 0 prints nothing, and several unnamed indexes are silent
// while others print as "index: value".
TEST(CanonCameraSettings, Lines)
{
    struct Row {
        const char* name;
        uint32_t index;
        uint16_t value;
        const char* line;
    };
    const Row rows[] = {
        {"macro first", 1, 0, "Macro: EOS macro"}, {"macro unlisted", 1, 3, "Macro: ? 3"},
        {"self timer off", 2, 0, ""}, {"self timer", 2, 25, "Self timer: 25 * 1/10th sec"},
        {"quality first", 3, 1, "Quality: Economy"}, {"quality last", 3, 0xFFFF, "Quality: N/A"},
        {"flash last", 4, 16, "Flash: External Flash"}, {"flash unlisted", 4, 7, "Flash: ? 7"},
        {"drive last", 5, 0xFFFF, "Continuous drive mode: N/A"}, {"unknown 6", 6, 12, "Unknown[6] 12"},
        {"focus mode last", 7, 16, "Focus Mode: Pan Focus"}, {"unknown 8", 8, 3, "Unknown[8] 3"},
        {"record mode last", 9, 9, "Record Mode: Video"}, {"record mode unlisted", 9, 8, "Record Mode: ? 8"},
        {"image size last", 10, 0xFFFF, "Image Size: N/A"}, {"image size movie", 10, 142, "Image Size: 1920x1080 Movie"},
        {"easy shoot first", 11, 0, "Easy Shoot: Full Auto"}, {"easy shoot 265", 11, 265, "Easy Shoot: Low Light 2"},
        {"easy shoot last", 11, 0xFFFF, "Easy Shoot: N/A"}, {"easy shoot unlisted", 11, 29, "Easy Shoot: ? 29"},
        {"digital zoom", 12, 1, "Digital Zoom: 2\u00D7"},
        {"digital zoom tab", 12, 3, "Digital Zoom: \tCalculate 0x0001-0x0025/0x0001-0x0024"},
        {"contrast first", 13, 0, "Contrast: Normal"}, {"contrast -2", 13, 0xFFFE, "Contrast: Low (-2)"},
        {"contrast unlisted", 13, 3, "Contrast: ? 3"}, {"saturation last", 14, 0xFFFF, "Saturation: Low (-1)"},
        {"CCD ISO first", 16, 0, "CCD ISO: Not used"}, {"CCD ISO 0x4064", 16, 0x4064, "CCD ISO: 100"},
        {"CCD ISO 0x7FFE", 16, 0x7FFE, "CCD ISO: 16382"}, {"CCD ISO last", 16, 0x7FFF, "CCD ISO: See Exif-ISO"},
        {"CCD ISO unlisted", 16, 21, "CCD ISO: ? 21"}, {"metering last", 17, 0xFFFF, "Metering Mode: N/A"},
        {"focus type last", 18, 0xFFFF, "Focus Type: N/A"}, {"AF point zero", 19, 0, "AF Point: N/A"},
        {"AF point face", 19, 0x4006, "AF Point: Face Detect"}, {"AF point unlisted", 19, 1, "AF Point: ? 1"},
        {"exposure mode last", 20, 0xFFFF, "Exposure Mode: N/A"}, {"exposure mode unlisted", 20, 8, "Exposure Mode: ? 8"},
        {"index 0", 0, 5, ""}, {"index 15", 15, 5, ""}, {"index 22", 22, 5, ""}, {"index 29", 29, 5, ""},
        {"index 31", 31, 5, ""}, {"index 37", 37, 5, ""}, {"index 39", 39, 5, ""}, {"index 42", 42, 5, ""},
        {"index 46", 46, 5, ""}, {"index 21", 21, 5, "21: 5"}, {"index 30", 30, 5, "30: 5"},
        {"index 38", 38, 5, "38: 5"}, {"index 43", 43, 5, "43: 5"}, {"index 45", 45, 5, "45: 5"},
        {"index 47", 47, 65535, "47: 65535"},
    };
    // Each row checks one index and value; the row's name is printed on failure.
    for (const Row& r : rows)
        EXPECT_EQ(TCanonMakerNotes::CameraSettingLine(r.index, r.value), QString::fromUtf8(r.line)) << r.name;
}

TEST_F(MakerNotes, PanasonicAndSony)
{
    // A little-endian Panasonic note inside big-endian Exif data. After its 12-byte header the IFD
    // is built for noteAt + 12, so its offsets count from the TIFF header.
    auto panasonic = Scan(ExifJpeg(TEndian::big, Make(TEndian::big, "Panasonic"), TIfdBuilder(TEndian::big), [](uint32_t noteAt) {
        TIfdBuilder note(TEndian::little);
        note.Shorts(3, {2}).Shorts(31, {200}).Undefined(38, "0270").Shorts(68, {5600}).Shorts(99, {1});
        return QByteArray("Panasonic\0\0\0", 12) + note.Build(noteAt + 12);
    }));
    // Tag 99 prints nothing. Shooting mode 200 has no text and shows as "unknown 200".
    EXPECT_EQ(Lines(*panasonic->Picture().PanasonicMakerNotes),
              (QStringList{QStringLiteral("White Balance=2"), QStringLiteral("Shooting Mode=unknown 200"),
                           QStringLiteral("Panasonic EXIF Version=0270"), QStringLiteral("Color Temperature=5600K")}));
    struct Row {
        uint32_t value;
        const char* text;
    };
    // Three listed shooting modes and one unlisted; an unlisted mode prints as "unknown" plus the
    // number.
    for (const Row& r : {Row{1, "Normal"}, Row{72, "Sweet Child''s Face"}, Row{90, "Creative Control"}, Row{38, "unknown 38"}})
        EXPECT_EQ(TPanasonicMakerNotes::ShootingModeText(r.value), QString::fromLatin1(r.text));
    // An unlisted Sony white balance, 2 here, gives an empty text rather than "unknown".
    for (const Row& r : {Row{0, "Auto"}, Row{128, "Underwater"}, Row{2, ""}})
        EXPECT_EQ(TSonyMakerNotes::WhiteBalanceText(r.value), QString::fromLatin1(r.text));

    // Both 12-byte Sony headers must be accepted and must give the same listing.
    for (const char* head : {"SONY DSC \0\0\0", "SONY CAM \0\0\0"}) {
        auto sony = Scan(ExifJpeg(TEndian::little, Make(TEndian::little, "SONY"), TIfdBuilder(TEndian::little), [&](uint32_t noteAt) {
            TIfdBuilder note(TEndian::little);
            // Tag 0x0115 with 32 lists as Cloudy, tag 0xB021 as a Kelvin temperature, and tag
            // 0x2000 adds no line.
            note.Longs(0x0115, {32}).Shorts(0xB021, {6500}).Shorts(0x2000, {1});
            return QByteArray(head, 12) + note.Build(noteAt + 12);
        }));
        EXPECT_EQ(Lines(*sony->Picture().SonyMakerNotes),
                  (QStringList{QStringLiteral("White Balance=Cloudy"), QStringLiteral("Color Temperature=6500K")}));
    }
}

TEST_F(MakerNotes, OtherMakersAreNotRead)
{
    // A Nikon note in a Nikon-made file: the note is found but belongs to no maker this code
    // reads.
    auto scanned = Scan(ExifJpeg(TEndian::little, Make(TEndian::little, "NIKON CORPORATION"), TIfdBuilder(TEndian::little), [](uint32_t noteAt) {
        TIfdBuilder note(TEndian::little);
        note.Shorts(1, {1}).Shorts(2, {2});
        return QByteArray("Nikon\0\2\0\0\0\0\0", 12) + note.Build(noteAt + 12);
    }));
    TMPOIndividualPicture& picture = scanned->Picture();
    EXPECT_TRUE(picture.EXIFAttributes->HasMakerNote());
    // All four maker-note objects exist but stay empty, so their tag counts sum to zero.
    EXPECT_EQ(picture.FujiMakerNotes->Count() + picture.CanonMakerNotes->Count() + picture.PanasonicMakerNotes->Count()
                  + picture.SonyMakerNotes->Count(),
              0);
}

} // namespace
