// Camera maker notes of Fujifilm, Canon, Panasonic and Sony pictures: their directories, typed
// values and display listings.
#pragma once

#include "Backgrounds/TiffTagList.h"

#include <QPoint>
#include <QRect>

class TMPOIndividualPicture;

// Fujifilm maker notes: always little-endian; value offsets count from the note's start.
class TFujiMakerNotes : public TTiffTagList {
public:
    uint32_t Sharpness() const { return GetValueLong(0x1001); }
    uint32_t WhiteBalance() const { return GetValueLong(0x1002); }
    uint32_t ColorSaturation() const { return GetValueLong(0x1003); }
    uint32_t Tone() const { return GetValueLong(0x1004); }
    uint32_t NoiseReduction() const { return GetValueLong(0x100B); }
    uint32_t HighISONoiseReduction() const { return GetValueLong(0x100E); }
    uint32_t FlashMode() const { return GetValueLong(0x1010); }
    double FlashStrength() const { return GetValueFloat(0x1011); }
    bool Macro() const { return GetValueLong(0x1020) != 0; }
    uint32_t FocusMode() const { return GetValueLong(0x1021); }
    uint32_t AutoFocusMode() const { return GetValueLong(0x1022); }
    QPoint FocusPixel() const { return QPoint(int(GetValueLongX(0x1023, 0)), int(GetValueLongX(0x1023, 1))); }
    bool SlowSync() const { return GetValueLong(0x1030) != 0; }
    uint32_t PictureMode() const { return GetValueLong(0x1031); }
    uint32_t EXRAuto() const { return GetValueLong(0x1033); }
    uint32_t EXRMode() const { return GetValueLong(0x1034); }
    int32_t AutoBracketing() const { return int32_t(GetValueLong(0x1100)); }
    uint16_t SequenceNumber() const { return uint16_t(GetValueLong(0x1101)); }
    uint32_t ColorMode() const { return GetValueLong(0x1210); }
    bool BlurWarning() const { return GetValueLong(0x1300) != 0; }
    uint32_t FocusWarning() const { return GetValueLong(0x1301); }
    uint32_t AutoExposureWarning() const { return GetValueLong(0x1302); }
    uint16_t DynamicRange() const { return uint16_t(GetValueLong(0x1400)); }
    // Left, top, right, bottom as values 0 to 3.
    QRect FocusedFace() const { return RectOf(0x4005, 0); }
    uint32_t FacesDetected() const { return GetValueLong(0x4100); }
    TSRational Parallax() const { return GetValueSRational(0xB211); }
    TSRational VerticalParallax() const { return GetValueSRational(0xB212); }

    bool HasParallax() const { return HasTag(0xB211); }
    bool HasFacesDetected() const { return HasTag(0x4100); }
    bool HasFocusedFace() const { return HasTag(0x4005); }
    QRect GetFacePositions(uint32_t index) const { return RectOf(0x4103, 4 * index); }

    // Value texts: empty when the tag is absent.
    QString SharpnessAsString() const;
    QString WhiteBalanceAsString() const;
    QString ColorSaturationAsString() const;
    QString ToneAsString() const;
    QString NoiseReductionAsString() const;
    QString HighISONoiseReductionAsString() const;
    QString FlashModeAsString() const;
    QString FocusModeAsString() const;
    QString AutoFocusModeAsString() const;
    QString PictureModeAsString() const;
    QString EXRAutoAsString() const;
    QString EXRModeAsString() const;
    QString AutoBracketingAsString() const;
    QString BlurWarningAsString() const;
    QString FocusWarningAsString() const;
    QString AutoExposureWarningAsString() const;
    QString ColorModeAsString() const;
    QString DynamicRangeAsString() const;
    QString ParallaxFlagsAsString() const;
    QString AutoParallaxAsString() const;

    void GetAsStrings(TStrings& strings) const override;

private:
    // Built from left, top, right and bottom.
    QRect RectOf(uint16_t tag, uint32_t first) const;
};

// Canon maker notes: the byte order of the picture's IFD0.
class TCanonMakerNotes : public TTiffTagList {
public:
    void GetAsStrings(TStrings& strings) const override;
    // The line of camera-settings field index with value v; empty when the field has none.
    static QString CameraSettingLine(uint32_t index, uint16_t v);
};

// Panasonic maker notes: little-endian.
class TPanasonicMakerNotes : public TTiffTagList {
public:
    void GetAsStrings(TStrings& strings) const override;
    static QString ShootingModeText(uint32_t v);
};

// Sony maker notes: little-endian.
class TSonyMakerNotes : public TTiffTagList {
public:
    void GetAsStrings(TStrings& strings) const override;
    static QString WhiteBalanceText(uint32_t v);
};

// Reads the maker note that starts at the stream's position (M) into the picture's list for its
// maker; headerPosition is the Exif segment's TIFF header (H). Notes of other makers are not
// read. A directory beyond the stream gives what ReadIFDBlock gives; a stream shorter than the
// note's 12-byte header raises EReadError.
void ReadMakerNote(TStream& stream, int64_t headerPosition, TMPOIndividualPicture& picture);
