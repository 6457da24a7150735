/*
 * Turns the maker-note directories of four camera makers into display text, and picks which of
 * them a picture's maker note fills. ReadMakerNote looks at the note's first twelve bytes, or at
 * the Exif Make for Canon, to choose a list, its start and its byte order. The tag getters and
 * GetAsStrings methods then map stored numbers to names through constant value-to-text tables.
 * Lookup scans each table linearly and falls back to a caller-given text. Canon's camera settings
 * are one array whose element index picks the label and table through CanonFields.
 */
#include "Backgrounds/MakerNotes.h"

#include "Backgrounds/MPOInfo.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "Units/NumberConversions.h"

#include <span>

namespace {

// One table row. Tables are searched front to back, so with duplicate values the first row would
// win.
struct TValueText {
    uint32_t Value;
    const char* Text; // UTF-8
};

// The text of v in table, or fallback when it is not listed.
QString Lookup(std::span<const TValueText> table, uint32_t v, const QString& fallback)
{
    // Linear search of a few dozen rows at most: FujiFlashMode with 3 gives "Red-eye Reduction",
    // and with 9 gives the fallback.
    for (const TValueText& row : table)
        if (row.Value == v)
            return QString::fromUtf8(row.Text);
    return fallback;
}

// Uppercase and zero-padded on the left, never cut: Hex(0x1A, 4) gives "001A" and Hex(0x12345, 4)
// gives "12345".
QString Hex(uint32_t value, int digits) { return QString::number(value, 16).toUpper().rightJustified(digits, u'0'); }

// ---- Fujifilm

constexpr TValueText FujiSharpness[] = {
    {1, "Softest"}, {2, "Soft"}, {3, "Normal"}, {4, "Hard"}, {5, "Hardest"}, {130, "Medium Soft"},
    {132, "Medium Hard"}, {0x8000, "Film Simulation"}, {0xFFFF, "n/a"},
};
// The rows for the custom fluorescent lamps are kept as they are.
constexpr TValueText FujiWhiteBalance[] = {
    {0, "Auto"}, {256, "Fine Weather"}, {512, "Shade"}, {768, "Daylight Fluorescent Lamp"},
    {769, "Daylight White Fluorescent Lamp"}, {770, "Cool White Fluorescent Lamp"},
    {771, "Warm White Fluorescent Lamp"}, {772, "2800K-3000K Fluorescent Lamp"},
    {1024, "Incandescent Light"}, {1280, "Flash"}, {1536, "UNDERWATER"}, {3840, "Custom 1"},
    {3841, "Custom 2"}, {3842, "Custom 3"}, {3843, "Custom 4"}, {3844, "Custom 5"}, {4080, "Kelvin"},
    {4352, "Custom Fine"}, {4608, "Custom Shade"},
    {4864, "Custom \u201CDaylight\u201D fluorescent lamps"},
    {4865, "Custom \u201CWarm White\u201D fluorescent lamps"},
    {4866, "Custom \u201CCool White\u201D fluorescent lamps"},
    {4867, "Custom \"\"Warm White\"\" fluorescent lamps"},
    {4868, "Custom \"\"2800K-3000K\"\" fluorescent lamps"}, {5120, "Custom Incandescent light"},
};
constexpr TValueText FujiSaturation[] = {
    {0, "Normal"}, {128, "Medium High"}, {256, "High"}, {384, "Medium Low"}, {512, "Low"},
    {768, "Black & White"}, {769, "B&W Green Filter"}, {770, "B&W Yellow Filter"},
    {771, "B&W Blue Filter"}, {784, "B&W Sepia"}, {0x8000, "Film Simulation Mode"},
};
constexpr TValueText FujiTone[] = {
    {0, "Normal"}, {128, "Medium High"}, {256, "High"}, {384, "Medium Low"}, {512, "Low"},
    {0x8000, "Film Simulation"},
};
// The tables from here on are matched against the getter's value converted to uint32_t by the
// QV_FUJI_TEXT methods.
constexpr TValueText FujiNoiseReduction[] = {{64, "Low"}, {128, "Normal"}, {256, "n/a"}};
constexpr TValueText FujiHighISONoiseReduction[] = {{0, "Normal"}, {256, "Strong"}, {512, "Weak"}};
constexpr TValueText FujiFlashMode[] = {{0, "Auto"}, {1, "On"}, {2, "Off"}, {3, "Red-eye Reduction"}, {4, "External"}};
constexpr TValueText FujiFocusMode[] = {{0, "Auto Focus"}, {1, "Manual Focus"}};
constexpr TValueText FujiAutoFocusMode[] = {{0, "Multi"}, {1, "Center"}};
constexpr TValueText FujiPictureMode[] = {
    {0, "Auto"}, {1, "Portrait Scene"}, {2, "Landscape Scene"}, {3, "Macro"}, {4, "Sports Scene"},
    {5, "Night Scene"}, {6, "Program AE"}, {7, "Natural Light"}, {8, "Anti-blur"},
    {9, "Beach & Snow"}, {10, "Sunset"}, {11, "Museum"}, {12, "Party"}, {13, "Flower"}, {14, "Text"},
    {15, "Natural Light & Flash"}, {16, "Beach"}, {17, "Snow"}, {18, "Fireworks"}, {19, "Underwater"},
    {20, "Portrait Enhancer"}, {21, "Baby Mode"}, {22, "Panorama"}, {23, "Night (Tripod)"},
    {256, "Aperture priority AE"}, {512, "Shutter priority AE"}, {768, "Manual Exposure"},
};
constexpr TValueText FujiEXRAuto[] = {{0, "Auto"}, {1, "Manual"}};
constexpr TValueText FujiEXRMode[] = {{256, "High Resolution"}, {512, "Signal to Noise priority"}, {768, "Dynamic Range priority"}};
constexpr TValueText FujiAutoBracketing[] = {{0, "Off"}, {1, "On"}, {2, "No Flash & Flash"}};
constexpr TValueText FujiFocusWarning[] = {{0, "Auto Focus Good"}, {1, "Out of Focus"}};
constexpr TValueText FujiAutoExposureWarning[] = {{0, "Auto Exposure Good"}, {1, "Over Exposure (>1/1000s,F11)"}};
constexpr TValueText FujiColorMode[] = {{0, "Standard"}, {16, "Chrome"}, {48, "B&W"}};
constexpr TValueText FujiDynamicRange[] = {{1, "Standard"}, {3, "Wide"}};
// AutoParallaxAsString looks values up here; unlisted values fall back to four hex digits.
constexpr TValueText FujiAutoParallax[] = {{0, "OK"}, {1, "Not found"}, {0xFFFF, "N/A"}};

// ---- Canon camera settings

constexpr TValueText CanonMacro[] = {{0, "EOS macro"}, {1, "Macro"}, {2, "Normal"}};
// Rows with the high bit set are matched as plain unsigned values, like every other row.
constexpr TValueText CanonQuality[] = {
    {1, "Economy"}, {2, "Normal"}, {3, "Fine"}, {4, "RAW"}, {5, "Superfine"},
    {0x8001, "? Economy (0x0180)"}, {0x8002, "? Fine (0x0380)"}, {0x8005, "? SuperFine (0x0580)"}, {0xFFFF, "N/A"},
};
constexpr TValueText CanonFlash[] = {
    {0, "Flash not fired"}, {1, "Auto"}, {2, "On"}, {3, "Red-eye Reduction"}, {4, "Slow Synchro"},
    {5, "Auto + Red-eye Reduction"}, {6, "On + Red-eye Reduction"}, {16, "External Flash"},
};
constexpr TValueText CanonDriveMode[] = {
    {0, "Single or timer"}, {1, "Continuous"}, {2, "Movie / Self-timer"}, {3, "Continuous, Speed Priority"},
    {4, "Continuous, Low Speed"}, {5, "Continuous, High Speed"}, {6, "? Silent mode (EOS-1Ds-Mark-III)"}, {0xFFFF, "N/A"},
};
constexpr TValueText CanonFocusMode[] = {
    {0, "One-Shot"}, {1, "AI Servo"}, {2, "AI Focus"}, {3, "MF"}, {4, "Single (but check field 32)"},
    {5, "Continuous"}, {6, "Manual Focus"}, {16, "Pan Focus"},
};
constexpr TValueText CanonRecordMode[] = {
    {1, "JPEG"}, {2, "CRW+THM"}, {3, "AVI+THM"}, {4, "TIF"}, {5, "TIF+JPEG"}, {6, "CR2"}, {7, "CR2+JPEG"}, {9, "Video"},
};
constexpr TValueText CanonImageSize[] = {
    {0, "Large"}, {1, "Medium"}, {2, "Small"}, {5, "Medium 1 (M1)"}, {6, "Medium 2 (M2)"}, {7, "Medium 3 (M3)"},
    {8, "Postcard"}, {9, "Widescreen"}, {10, "Medium Widescreen"}, {14, "Small 1"}, {15, "Small 2"},
    {16, "Small 3"}, {128, "640x480 Movie"}, {129, "Medium Movie"}, {130, "Small Movie"},
    {137, "1280x720 Movie"}, {142, "1920x1080 Movie"}, {0xFFFF, "N/A"},
};
constexpr TValueText CanonEasyShoot[] = {
    {0, "Full Auto"}, {1, "Manual"}, {2, "Landscape"}, {3, "Fast Shutter"}, {4, "Slow Shutter"}, {5, "Night"},
    {6, "Gray Scale"}, {7, "Sepia"}, {8, "Portrait"}, {9, "Sports"}, {10, "Macro / Close-Up"},
    {11, "Black & White"}, {12, "Pan Focus"}, {13, "Vivid"}, {14, "Neutral"}, {15, "Flash Off"},
    {16, "Long Shutter"}, {17, "Super Macro"}, {18, "Foliage"}, {19, "Indoor"}, {20, "Fireworks"},
    {21, "Beach"}, {22, "Underwater"}, {23, "Snow"}, {24, "Kids & Pets"}, {25, "Night Snapshot"},
    {26, "Digital Macro"}, {27, "My Colors"}, {28, "Still Image"}, {30, "Color Accent"}, {31, "Color Swap"},
    {32, "Aquarium"}, {33, "ISO 3200"}, {34, "ISO 6400"}, {35, "Creative Light Effect"}, {36, "Easy"},
    {37, "Quick Shot"}, {38, "Creative Auto"}, {39, "Zoom Blur"}, {40, "Low Light"}, {41, "Nostalgic"},
    {42, "Super Vivid"}, {43, "Poster Effect"}, {44, "Face Self-timer"}, {45, "Smile"},
    {46, "Wink Self-timer"}, {47, "Fisheye Effect"}, {48, "Miniature Effect"}, {49, "High-speed Burst"},
    {50, "Best Image Selection"}, {51, "High Dynamic Range"}, {52, "Handheld Night Scene"},
    {53, "Movie Digest"}, {54, "Live View Control"}, {55, "Discreet"}, {56, "Blur Reduction"},
    {57, "Monochrome"}, {58, "Fisheye"}, {59, "Scene Intelligent Auto"}, {60, "High Speed Burst HQ"},
    {62, "Soft Focus"}, {257, "Spotlight"}, {258, "Night 2"}, {259, "Night+"}, {260, "Super Night"},
    {261, "Sunset"}, {263, "Night Scene"}, {264, "Surface"}, {265, "Low Light 2"}, {0xFFFF, "N/A"},
};
constexpr TValueText CanonDigitalZoom[] = {
    {0, "None"}, {1, "2\u00D7"}, {2, "4\u00D7"}, {3, "\tCalculate 0x0001-0x0025/0x0001-0x0024"}, {0xFFFF, "N/A"},
};
// Also used for field 14 (Saturation). A stored 0xFFFF matches "Low (-1)" because values are
// compared as unsigned 16-bit numbers.
constexpr TValueText CanonContrast[] = {
    {0, "Normal"}, {1, "High (+1)"}, {2, "High (+2)"}, {4, "High (+4)"}, {0x7FFF, "N/A"},
    {0xFFFC, "Low (-4)"}, {0xFFFE, "Low (-2)"}, {0xFFFF, "Low (-1)"},
};
// 0x7FFF reaches this table because the CCD ISO range check in CameraSettingLine stops at 0x7FFE.
constexpr TValueText CanonCcdIso[] = {
    {0, "Not used"}, {14, "Auto High"}, {15, "Auto"}, {16, "50"}, {17, "100"}, {18, "200"}, {19, "400"},
    {20, "800"}, {0x7FFF, "See Exif-ISO"},
};
constexpr TValueText CanonMetering[] = {
    {0, "Default"}, {1, "Spot"}, {2, "Average"}, {3, "Evaluative"}, {4, "Partial"},
    {5, "Center-weighted Average"}, {0xFFFF, "N/A"},
};
constexpr TValueText CanonFocusType[] = {
    {0, "Manual"}, {1, "Auto-1"}, {2, "Auto-2"}, {3, "Close-up (macro)"}, {4, "Very Close"}, {5, "Close"},
    {6, "Middle Range"}, {7, "Far Range"}, {8, "Locked (pan mode)"}, {9, "Close-up (SuperMacro)"},
    {10, "Infinity"}, {11, "Super Macro mode (PS-S2/S5)"}, {0xFFFF, "N/A"},
};
// Both 0 and 0xFFFF map to "N/A", and two different values map to "Auto AF point selection".
constexpr TValueText CanonAFPoint[] = {
    {0, "N/A"}, {0xFFFF, "N/A"}, {0x2005, "Manual AF point selection"}, {0x3000, "None (MF)"},
    {0x3001, "Auto AF point selection"}, {0x4001, "Auto AF point selection"}, {0x3002, "Right"},
    {0x3003, "Center"}, {0x3004, "Left"}, {0x4006, "Face Detect"},
};
constexpr TValueText CanonExposureMode[] = {
    {0, "Easy Shooting"}, {1, "P - Program AE"}, {2, "TV - Shutter Speed Priority AE"},
    {3, "AV - Aperture-Priority AE"}, {4, "M - Manual"}, {5, "Depth-of-field AE"}, {6, "M-Dep"},
    {7, "? Bulb or Custom (EOS-5D)"}, {0xFFFF, "N/A"},
};

// The fields with a label and a value table.
struct TCanonField {
    // Index of the value within the camera-settings array, not a tag number.
    uint32_t Index;
    // Filled through QString::arg, so exactly one %1 is expected.
    const char* Label; // with %1 for the value text
    std::span<const TValueText> Texts;
};
// The array index selects a row by linear search. An index with no row, and not handled by the
// switch in CameraSettingLine, gives no line.
constexpr TCanonField CanonFields[] = {
    {1, "Macro: %1", CanonMacro}, {3, "Quality: %1", CanonQuality}, {4, "Flash: %1", CanonFlash},
    {5, "Continuous drive mode: %1", CanonDriveMode}, {7, "Focus Mode: %1", CanonFocusMode},
    {9, "Record Mode: %1", CanonRecordMode}, {10, "Image Size: %1", CanonImageSize},
    {11, "Easy Shoot: %1", CanonEasyShoot}, {12, "Digital Zoom: %1", CanonDigitalZoom},
    {13, "Contrast: %1", CanonContrast}, {14, "Saturation: %1", CanonContrast},
    {16, "CCD ISO: %1", CanonCcdIso}, {17, "Metering Mode: %1", CanonMetering},
    {18, "Focus Type: %1", CanonFocusType}, {19, "AF Point: %1", CanonAFPoint},
    {20, "Exposure Mode: %1", CanonExposureMode},
};

// ---- Panasonic and Sony

constexpr TValueText PanasonicShootingMode[] = {
    {1, "Normal"}, {2, "Portrait"}, {3, "Scenery"}, {4, "Sports"}, {5, "Night Portrait"}, {6, "Program"},
    {7, "Aperture Priority"}, {8, "Shutter Priority"}, {9, "Macro"}, {10, "Spot"}, {11, "Manual"},
    {12, "Movie Preview"}, {13, "Panning"}, {14, "Simple"}, {15, "Color Effects"}, {16, "Self Portrait"},
    {17, "Economy"}, {18, "Fireworks"}, {19, "Party"}, {20, "Snow"}, {21, "Night Scenery"}, {22, "Food"},
    {23, "Baby"}, {24, "Soft Skin"}, {25, "Candlelight"}, {26, "Starry Night"}, {27, "High Sensitivity"},
    {28, "Panorama Assist"}, {29, "Underwater"}, {30, "Beach"}, {31, "Aerial Photo"}, {32, "Sunset"},
    {33, "Pet"}, {34, "Intelligent ISO"}, {35, "Clipboard"}, {36, "High Speed Continuous Shooting"},
    {37, "Intelligent Auto"}, {39, "Multi-aspect"}, {41, "Transform"}, {42, "Flash Burst"},
    {43, "Pin Hole"}, {44, "Film Grain"}, {45, "My Color"}, {46, "Photo Frame"}, {48, "Movie"}, {51, "HDR"},
    {52, "Peripheral Defocus"}, {55, "Handheld Night Shot"}, {57, "3D"}, {59, "Creative Control"},
    {60, "Intelligent Auto Plus"}, {62, "Panorama"}, {63, "Glass Through"}, {64, "HDR"},
    {66, "Digital Filter"}, {67, "Clear Portrait"}, {68, "Silky Skin"}, {69, "Backlit Softness"},
    {70, "Clear in Backlight"}, {71, "Relaxing Tone"}, {72, "Sweet Child''s Face"},
    {73, "Distinct Scenery"}, {74, "Bright Blue Sky"}, {75, "Romantic Sunset Glow"},
    {76, "Vivid Sunset Glow"}, {77, "Glistening Water"}, {78, "Clear Nightscape"}, {79, "Cool Night Sky"},
    {80, "Warm Glowing Nightscape"}, {81, "Artistic Nightscape"}, {82, "Glittering Illuminations"},
    {83, "Clear Night Portrait"}, {84, "Soft Image of a Flower"}, {85, "Appetizing Food"},
    {86, "Cute Desert"}, {87, "Freeze Animal Motion"}, {88, "Clear Sports Shot"}, {89, "Monochrome"},
    {90, "Creative Control"},
};
// Looked up by WhiteBalanceText, which falls back to an empty string.
constexpr TValueText SonyWhiteBalance[] = {
    {0, "Auto"}, {1, "Color Temperature/Color Filter"}, {16, "Daylight"}, {32, "Cloudy"}, {48, "Shade"},
    {64, "Tungsten"}, {80, "Flash"}, {96, "Fluorescent"}, {112, "Custom"}, {128, "Underwater"},
};

// The shared fallback for most Fujifilm getters: an unlisted value shows as "?", while an absent
// tag gives an empty string.
const QString Unknown = QStringLiteral("?");

} // namespace

// ---- TFujiMakerNotes

QRect TFujiMakerNotes::RectOf(uint16_t tag, uint32_t first) const
{
    // Reads four consecutive values starting at element first. QRect built from two points counts
    // both corners, so left 10 and right 19 give a width of 10.
    const int left = int(GetValueLongX(tag, first)), top = int(GetValueLongX(tag, first + 1));
    const int right = int(GetValueLongX(tag, first + 2)), bottom = int(GetValueLongX(tag, first + 3));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Each generated getter returns an empty string when the tag is absent. Otherwise it returns the
// table text for the getter's value, or Fallback when the table lacks it.
#define QV_FUJI_TEXT(Method, Tag, Getter, Table, Fallback) \
    QString TFujiMakerNotes::Method() const                 \
    {                                                       \
        if (!HasTag(Tag))                                   \
            return QString();                               \
        return Lookup(Table, uint32_t(Getter()), Fallback); \
    }

// Sharpness, PictureMode and EXRMode fall back to an empty string, so for them an unlisted value
// looks the same as an absent tag.
QV_FUJI_TEXT(SharpnessAsString, 0x1001, Sharpness, FujiSharpness, QString())
QV_FUJI_TEXT(WhiteBalanceAsString, 0x1002, WhiteBalance, FujiWhiteBalance, Unknown)
QV_FUJI_TEXT(ColorSaturationAsString, 0x1003, ColorSaturation, FujiSaturation, Unknown)
QV_FUJI_TEXT(ToneAsString, 0x1004, Tone, FujiTone, Unknown)
QV_FUJI_TEXT(NoiseReductionAsString, 0x100B, NoiseReduction, FujiNoiseReduction, Unknown)
QV_FUJI_TEXT(HighISONoiseReductionAsString, 0x100E, HighISONoiseReduction, FujiHighISONoiseReduction, Unknown)
QV_FUJI_TEXT(FlashModeAsString, 0x1010, FlashMode, FujiFlashMode, Unknown)
QV_FUJI_TEXT(FocusModeAsString, 0x1021, FocusMode, FujiFocusMode, Unknown)
QV_FUJI_TEXT(AutoFocusModeAsString, 0x1022, AutoFocusMode, FujiAutoFocusMode, Unknown)
QV_FUJI_TEXT(PictureModeAsString, 0x1031, PictureMode, FujiPictureMode, QString())
QV_FUJI_TEXT(EXRAutoAsString, 0x1033, EXRAuto, FujiEXRAuto, Unknown)
QV_FUJI_TEXT(EXRModeAsString, 0x1034, EXRMode, FujiEXRMode, QString())
QV_FUJI_TEXT(AutoBracketingAsString, 0x1100, AutoBracketing, FujiAutoBracketing, Unknown)
QV_FUJI_TEXT(FocusWarningAsString, 0x1301, FocusWarning, FujiFocusWarning, Unknown)
QV_FUJI_TEXT(AutoExposureWarningAsString, 0x1302, AutoExposureWarning, FujiAutoExposureWarning, Unknown)
QV_FUJI_TEXT(ColorModeAsString, 0x1210, ColorMode, FujiColorMode, Unknown)
QV_FUJI_TEXT(DynamicRangeAsString, 0x1400, DynamicRange, FujiDynamicRange, Unknown)
#undef QV_FUJI_TEXT

QString TFujiMakerNotes::BlurWarningAsString() const
{
    // An absent tag gives an empty string rather than either text.
    if (!HasTag(0x1300))
        return QString();
    return BlurWarning() ? QStringLiteral("Blur Warning") : QStringLiteral("No Blur Warning");
}

// The two known bits are added first and may then be replaced. 0x0101 gives "[manual][edited]", 0
// gives "[]", 0xFFFF gives "consecutive shots", and any other bit set, as in 0x0103, gives the
// whole value as eight hex digits: "00000103".
QString TFujiMakerNotes::ParallaxFlagsAsString() const
{
    if (!HasTag(0xB213))
        return QString();
    const uint32_t v = GetValueLong(0xB213);
    QString text;
    if (v & 0x0001)
        text += QStringLiteral("[manual]");
    if (v & 0x0100)
        text += QStringLiteral("[edited]");
    if (v == 0)
        text = QStringLiteral("[]");
    else if (v == 0xFFFF)
        text = QStringLiteral("consecutive shots");
    else if (v & ~uint32_t(0x0101))
        text = Hex(v, 8);
    return text;
}

// Listed values get their text; 2, which is unlisted, gives "0002".
QString TFujiMakerNotes::AutoParallaxAsString() const
{
    if (!HasTag(0xB214))
        return QString();
    const uint32_t v = GetValueLong(0xB214);
    return Lookup(FujiAutoParallax, v, Hex(v, 4));
}

// One line per stored tag, in directory order. Conv16 converts the tag number from the list's byte
// order before the switch.
void TFujiMakerNotes::GetAsStrings(TStrings& strings) const
{
    auto text = [this](uint16_t tag) { return QString::fromLatin1(GetValueAnsiString(tag)); };
    auto dec = [this](uint16_t tag) { return QString::number(GetValueLong(tag)); };
    auto boolText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    for (int i = 0; i < Count(); ++i) {
        const uint16_t tag = Conv16(Items(i)->IdTag);
        QString line;
        switch (tag) {
        case 0x0000: line = QStringLiteral("Version=") + text(tag); break;
        case 0x0010: line = QStringLiteral("InternalSerialNumber=") + text(tag); break;
        case 0x1000: line = QStringLiteral("Quality=") + text(tag); break;
        case 0x1001: line = QStringLiteral("Sharpness=") + SharpnessAsString(); break;
        case 0x1002: line = QStringLiteral("White Balance=") + WhiteBalanceAsString(); break;
        case 0x1003: line = QStringLiteral("Color Saturation=") + ColorSaturationAsString(); break;
        case 0x1004: line = QStringLiteral("Tone (Contrast)=") + ToneAsString(); break;
        case 0x1005: line = QStringLiteral("Color Temperature=") + dec(tag); break;
        case 0x1010: line = QStringLiteral("Flash Mode=") + FlashModeAsString(); break;
        case 0x1011: line = QStringLiteral("Flash Strength=") + FloatToStrInvariant(FlashStrength()) + QStringLiteral(" EV"); break;
        case 0x1020: line = QStringLiteral("Macro=") + boolText(Macro()); break;
        case 0x1021: line = QStringLiteral("Focus Mode=") + FocusModeAsString(); break;
        case 0x1022: line = QStringLiteral("2D AF Mode=") + AutoFocusModeAsString(); break;
        case 0x1023: line = QStringLiteral("Focus Pixel=(%1|%2)").arg(FocusPixel().x()).arg(FocusPixel().y()); break;
        case 0x1030: line = QStringLiteral("SlowSync=") + boolText(SlowSync()); break;
        case 0x1031: line = QStringLiteral("PictureMode=") + PictureModeAsString(); break;
        case 0x1032: line = QStringLiteral("$1032 (Burst Count?)=") + dec(tag); break;
        case 0x1033: line = QStringLiteral("EXR=") + EXRAutoAsString(); break;
        case 0x1034: line = QStringLiteral("EXR Mode=") + EXRModeAsString(); break;
        case 0x1035: line = QStringLiteral("$1035=") + dec(tag); break;
        case 0x1100: line = QStringLiteral("Auto bracketing=") + AutoBracketingAsString(); break;
        case 0x1101: line = QStringLiteral("Sequence Number=") + dec(tag); break;
        case 0x1200: line = QStringLiteral("$1200=") + dec(tag); break;
        case 0x1210: line = QStringLiteral("Color Mode=") + ColorModeAsString(); break;
        case 0x1300: line = QStringLiteral("Blur Warning=") + BlurWarningAsString(); break;
        case 0x1301: line = QStringLiteral("Focus Warning=") + FocusWarningAsString(); break;
        case 0x1302: line = QStringLiteral("Auto Exposure Warning=") + AutoExposureWarningAsString(); break;
        case 0x1303: line = QStringLiteral("$1303=") + dec(tag); break;
        case 0x1400: line = QStringLiteral("Dynamic Range=") + DynamicRangeAsString(); break;
        case 0x1408:
        // These two tags produce no line at all; continue skips the Add at the end of the loop.
        case 0x1409: continue;
        case 0x140A: line = QStringLiteral("$140A=") + dec(tag); break;
        case 0x1422:
            // The first three elements of the tag's values, comma separated.
            line = QStringLiteral("$1422=%1, %2, %3").arg(GetValueLongX(tag, 0)).arg(GetValueLongX(tag, 1)).arg(GetValueLongX(tag, 2));
            break;
        case 0x4005: {
            const QRect r = FocusedFace();
            line = QStringLiteral("FocusedFace=%1, %2, %3, %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
            break;
        }
        case 0x4100: line = QStringLiteral("Faces detected=") + dec(tag); break;
        case 0x4103: line = QStringLiteral("Face Positions=") + RAWDisplayValue(tag); break;
        case 0x4200: line = QStringLiteral("$4200=") + dec(tag); break;
        case 0xB211: line = QStringLiteral("Parallax=") + SRationalFloatText(Parallax()); break;
        case 0xB212: line = QStringLiteral("Vertical Parallax=") + SRationalFloatText(VerticalParallax()); break;
        case 0xB213: line = QStringLiteral("Parallax Flags=") + ParallaxFlagsAsString(); break;
        case 0xB214: line = QStringLiteral("Auto Parallax=") + AutoParallaxAsString(); break;
        // Tags without a case still get a line, with the tag in hex and its raw value.
        default: line = u'$' + HexTag(tag) + u'=' + RAWDisplayValue(tag);
        }
        strings.Add(line);
    }
}

// ---- TCanonMakerNotes

QString TCanonMakerNotes::CameraSettingLine(uint32_t i, uint16_t v)
{
    if (i > 46 || i == 21 || i == 30 || i == 38 || i == 43 || i == 44 || i == 45)
        return QStringLiteral("%1: %2").arg(i).arg(v);
    switch (i) {
    // A zero self-timer value gives no line.
    case 2: return v == 0 ? QString() : QStringLiteral("Self timer: %1 * 1/10th sec").arg(v);
    case 6: return QStringLiteral("Unknown[6] %1").arg(v);
    case 8: return QStringLiteral("Unknown[%1] %2").arg(i).arg(v);
    case 16:
        // Values from 0x4000 to 0x7FFE print directly after subtracting 0x4000: 0x4064 gives "CCD
        // ISO: 100". Other values fall through to the CCD ISO table.
        if (v >= 0x4000 && v <= 0x7FFE)
            return QStringLiteral("CCD ISO: %1").arg(v - 0x4000);
        break;
    default: break;
    }
    // A value missing from the field's table prints as "?" and the number: 99 gives "? 99".
    for (const TCanonField& field : CanonFields)
        if (field.Index == i)
            return QString::fromLatin1(field.Label).arg(Lookup(field.Texts, v, QStringLiteral("? %1").arg(v)));
    return QString(); // 0, 15, 22 to 29, 31 to 37, 39 to 42 and 46 have no line
}

// Only tags 0, 1 and 2 give lines; every other Canon tag is left out.
void TCanonMakerNotes::GetAsStrings(TStrings& strings) const
{
    for (int i = 0; i < Count(); ++i) {
        const TTiffTagEx& entry = *Items(i);
        const uint16_t tag = Conv16(entry.IdTag);
        if (tag == 0)
            strings.Add(QStringLiteral("Unknown 0=") + RAWDisplayValue(tag));
        else if (tag == 2)
            strings.Add(QStringLiteral("Focal Length=") + RAWDisplayValue(tag));
        else if (tag == 1) {
            if (Conv16(entry.DataType) != TiffType::Short)
                GetValueLongX(tag, 0); // a type it cannot read raises here, as every getter does
            // Every value the entry holds is passed on, cut to 16 bits. The index selects its
            // label, and lines that come back empty are dropped.
            const uint32_t held = ValuesHeld(entry);
            for (uint32_t index = 0; index < held; ++index) {
                const QString line = CameraSettingLine(index, uint16_t(IntegerValue(entry, index)));
                if (!line.isEmpty())
                    strings.Add(line);
            }
        }
    }
}

// ---- TPanasonicMakerNotes, TSonyMakerNotes

QString TPanasonicMakerNotes::ShootingModeText(uint32_t v)
{
    // Unlisted modes keep their number visible: 38 gives "unknown 38".
    return Lookup(PanasonicShootingMode, v, QStringLiteral("unknown %1").arg(v));
}

// Only tags 3, 31, 38 and 68 give lines; every other Panasonic tag is ignored.
void TPanasonicMakerNotes::GetAsStrings(TStrings& strings) const
{
    for (int i = 0; i < Count(); ++i) {
        const uint16_t tag = Conv16(Items(i)->IdTag);
        switch (tag) {
        case 3: strings.Add(QStringLiteral("White Balance=") + QString::number(GetValueLong(tag))); break;
        case 31: strings.Add(QStringLiteral("Shooting Mode=") + ShootingModeText(GetValueLong(tag))); break;
        case 38: strings.Add(QStringLiteral("Panasonic EXIF Version=") + QString::fromLatin1(GetValueAnsiString(tag))); break;
        case 68: strings.Add(QStringLiteral("Color Temperature=%1K").arg(GetValueLong(tag))); break;
        default: break;
        }
    }
}

// An unlisted value gives an empty text, so the line shows "White Balance=" with nothing after it.
QString TSonyMakerNotes::WhiteBalanceText(uint32_t v) { return Lookup(SonyWhiteBalance, v, QString()); }

// Only tags 0x0115 and 0xB021 give lines.
void TSonyMakerNotes::GetAsStrings(TStrings& strings) const
{
    for (int i = 0; i < Count(); ++i) {
        const uint16_t tag = Conv16(Items(i)->IdTag);
        if (tag == 0x0115)
            strings.Add(QStringLiteral("White Balance=") + WhiteBalanceText(GetValueLong(tag)));
        else if (tag == 0xB021)
            strings.Add(QStringLiteral("Color Temperature=%1K").arg(GetValueLong(tag)));
    }
}

// ---- Detection

void ReadMakerNote(TStream& stream, int64_t headerPosition, TMPOIndividualPicture& picture)
{
    // start is the maker note's first byte. Only its first twelve bytes, cut at the first zero,
    // are compared with the prefixes below.
    const int64_t start = stream.Position();
    QByteArray head = stream.ReadBytes(12);
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    if (head.startsWith("FUJIFILM")) {
        // Offsets in this note count from the note's own start, which is passed as the base to
        // ReadIFDBlock, not from the Exif header.
        stream.SetPosition(start + 8);
        uint32_t offset = 0;
        stream.ReadBuffer(&offset, 4); // little-endian whatever the Exif byte order
        stream.SetPosition(start + int64_t(offset));
        // The lists are cleared before each read, so a later maker note in the same picture
        // replaces the earlier one rather than adding to it.
        picture.FujiMakerNotes->Clear();
        picture.FujiMakerNotes->Endian = TEndian::little;
        picture.FujiMakerNotes->ReadIFDBlock(stream, start);
    } else if (picture.EXIF->Make() == QStringLiteral("Canon")) {
        stream.SetPosition(start);
        picture.CanonMakerNotes->Clear();
        picture.CanonMakerNotes->Endian = picture.EXIF->Endian;
        picture.CanonMakerNotes->ReadIFDBlock(stream, headerPosition);
    } else if (head.startsWith("Panasonic")) {
        // The directory begins after the 12-byte prefix, and its offsets count from the Exif
        // header. Endian is not set here, so the list keeps whatever byte order it already holds.
        stream.SetPosition(start + 12);
        picture.PanasonicMakerNotes->Clear();
        picture.PanasonicMakerNotes->ReadIFDBlock(stream, headerPosition);
    } else if (head.startsWith("SONY DSC") || head.startsWith("SONY CAM")) {
        stream.SetPosition(start + 12);
        picture.SonyMakerNotes->Clear();
        picture.SonyMakerNotes->ReadIFDBlock(stream, headerPosition);
    }
}
