// The shared enumerations and small classes of the image components: resampling filters, pixel
// formats, message languages, units, the imaging exception and the soft-shadow settings.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"

#include <QString>
#include <array>
#include <cstdint>

// The imaging components' own errors (bad pictures, formats they cannot write).
QV_DECLARE_EXCEPTION(EIEException, Exception);

// The resampling filters (ImageView/Resampling: kernels, the area resampler, the fast linear one).
enum TResampleFilter : uint8_t {
    rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest, rfLinear, rfFastLinear,
    rfBilinear, rfBicubic, rfProjectBW, rfProjectWB, rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant
};

enum TIEPixelFormat : uint8_t {
    ienull, ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab, ie32RGB
};

// A set of TIEPixelFormat: bit n stands for the member of ordinal n.
class TIEPixelFormatSet {
public:
    constexpr TIEPixelFormatSet() = default;
    constexpr TIEPixelFormatSet(std::initializer_list<TIEPixelFormat> formats)
    {
        for (TIEPixelFormat f : formats)
            FBits = uint16_t(FBits | (1u << f));
    }
    constexpr bool Contains(TIEPixelFormat f) const { return (FBits >> f) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }

private:
    uint16_t FBits = 0;
};

enum TMsgLanguage : uint8_t {
    msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek, msRussian, msDutch,
    msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi, msChinese, msChineseTraditional,
    msChineseTraditionalBig5, msDanish, msTurkish, msUser, msBulgarian, msCroatian
};

enum TIEUnits : uint8_t {
    ieuPixels, ieuInches, ieuKM, ieuMeters, ieuCentimeters, ieuMillimeters, ieuMicrons, ieuNanometers, ieuFeet,
    ieuYards, ieuMiles
};
using TIEMeasureUnits = std::array<QString, 11>;

enum TIEGradientDir : uint8_t { gdHorizontal, gdVertical };

// Where a resized picture is placed (read by no operation of the bitmap).
enum TIEHAlign : uint8_t { iehLeft, iehCenter, iehRight };
enum TIEVAlign : uint8_t { ievTop, ievCenter, ievBottom };

// An RGB triple in the byte order blue, green, red (as the image components declare it), with
// the alpha byte the colour analysis hands out; read and written by name, never by position
// against a bitmap's pixels.
struct TRGB {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

// Soft-shadow settings of the image components. Plain data; the owner frees it.
class TIEVSoftShadow : public TObject {
public:
    TIEVSoftShadow() = default;
    void Assign(const TIEVSoftShadow& source);

    bool Enabled = false;
    double Radius = 3.0;
    int32_t OffsetX = 3;
    int32_t OffsetY = 3;
    int32_t Intensity = 100;
    TRGB ShadowColor; // black
};

// Load scale of pictures read from streams: the requested size, the whole picture, or a half,
// quarter or eighth of it.
enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJPEGDCTMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIERAWInterpolation : uint8_t { ieRAWInterpolationLinear, ieRAWInterpolationVNG, ieRAWInterpolationAHD };
