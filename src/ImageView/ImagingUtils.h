// The small services the image components share: fitted sizes, locale-independent text and
// number conversions, stream copies, row lengths, pixel-format mappings, the system checks of
// the settings, the mouse-wheel settings and the grey weights.
#pragma once

#include "ImageView/ImagingDefs.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <cstdint>

class TStream;
// The graphics layer's bitmap formats (Compat/Graphics/Bitmap.h).
enum TPixelFormat : uint8_t;

// Weights of red, green and blue in a grey value (they sum to 100), applied by the layer
// compositor to the pixel's red, green and blue channels.
struct TIEGreyWeights {
    int32_t Red = 21, Green = 71, Blue = 8;
};
// The program-wide weights; set at start-up, read on the main thread.
TIEGreyWeights& IEGreyWeights();

// The source size fitted into the box (see the definition for the rule); (0, 0) when any of the
// four sizes is 0. Enlarge allows growing, Fill covers the box instead of fitting inside it.
struct TIESize {
    int32_t Width = 0, Height = 0;
    friend bool operator==(const TIESize&, const TIESize&) = default;
};
TIESize IEFittedSize(int32_t srcW, int32_t srcH, int32_t boxW, int32_t boxH, bool enlarge, bool fill);

// The resampling size rule for a source of srcW × srcH: -1 derives that side from the other in
// the source's aspect ratio, 0 keeps the source side, other negative values count as their
// absolute value, every side is at least 1; maintainAspect (only with both sides positive) fits
// the result into the requested box. Both sides negative: nothing changes.
void IEAdjustResampleSize(int32_t& width, int32_t& height, int32_t srcW, int32_t srcH, bool maintainAspect);

// A float as general text (15 significant digits) with "." as the decimal separator whatever the
// locale says.
QString IEFloatToText(double value);
// Text to float with the locale's conversion, else with "," and "." exchanged once; Default
// when neither reads.
double IETextToFloat(const QString& text, double defaultValue);
// "red, green, blue" in decimal.
QString IETripleToText(const TRGB& color);
// The first three comma-separated parts as red, green and blue; missing or unreadable parts 0.
TRGB IETextToTriple(const QString& text);
QString IEBoolToText(bool value);
bool IETextToBool(const QString& text);
// Only characters of code 32 or more, without 127.
QString IEStripControlChars(const QString& text);

// Copies count bytes from src's position (0: the whole of src from its start, which rewinds it),
// at most what src has left, in chunks; answers the number copied.
int64_t IECopyStream(TStream& dst, TStream& src, int64_t count);

// Bytes in a row of width pixels of bitCount bits, rows aligned to align bits (32: to 4 bytes).
// align must be positive.
int64_t IEBitmapRowLength(int32_t width, int32_t bitCount, int32_t align);

TIEPixelFormat IEToIEPixelFormat(TPixelFormat format);
TPixelFormat IEToBitmapPixelFormat(TIEPixelFormat format);

// Whether two 16-byte blocks are equal.
bool IESameBlock16(const void* a, const void* b);

enum TIEOpSys : uint8_t {
    ieosUnknown, ieosWin95, ieosWin98, ieosWinME, ieosWinNT4, ieosWin2000, ieosWinXP, ieosWin2003, ieosWinVista,
    ieosWin7, ieosWin8, ieosWin10
};
// The system by the version the compatibility layer reports (5.1 on platform 2: ieosWinXP).
TIEOpSys IEGetOpSys();
bool IEIsRemoteSession();
bool IEHasMMX();
// The settings' DefaultCoresCount.
int32_t IEDefaultCoreCount();

enum TIEMouseWheelParamsAction : uint8_t { iemwNone, iemwVScroll, iemwZoom };
enum TIEMouseWheelParamsVariation : uint8_t { iemwAbsolute, iemwPercentage };
enum TIEMouseWheelParamsZoomPosition : uint8_t { iemwCenter, iemwMouse };

// How the image view reacts to the mouse wheel; owned by the view. Published: InvertDirection,
// Action, Variation, Value, ZoomPosition.
class TIEMouseWheelParams : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TIEMouseWheelParams>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TIEMouseWheelParams(TIEMouseWheelParamsAction defaultAction = iemwNone) : Action(defaultAction) {}
    void Assign(const TPersistent* source) override;

    bool InvertDirection = false;
    TIEMouseWheelParamsAction Action = iemwNone;
    TIEMouseWheelParamsVariation Variation = iemwPercentage;
    int32_t Value = 8;
    TIEMouseWheelParamsZoomPosition ZoomPosition = iemwCenter;
};

// Start-up of the imaging utilities (the grey weights); runs once however often it is called.
void InitializeImagingUtils();
