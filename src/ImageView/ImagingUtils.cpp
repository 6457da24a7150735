/*
 * Implements the helpers shared by the image components: the program-wide grey weights, the
 * size-fitting and resample-size rules, locale-independent text conversions for numbers, colours
 * and booleans, a chunked stream copy, bitmap row lengths, pixel-format mappings and the persisted
 * mouse-wheel settings. The functions keep no state of their own except the grey weights, which
 * live in a function-local static that InitializeImagingUtils fills on its first call.
 */
#include "ImageView/ImagingUtils.h"

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/ImagingSettings.h"
#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Units/NumberConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

TIEGreyWeights& IEGreyWeights()
{
    static TIEGreyWeights weights;
    return weights;
}

void InitializeImagingUtils()
{
    // The function-local flag turns later calls into no-ops, so only the first call sets the
    // weights.
    static bool done = false;
    if (done)
        return;
    done = true;
    IEGreyWeights() = TIEGreyWeights{21, 71, 8};
}

TIESize IEFittedSize(int32_t srcW, int32_t srcH, int32_t boxW, int32_t boxH, bool enlarge, bool fill)
{
    if (srcW == 0 || srcH == 0 || boxW == 0 || boxH == 0)
        return {};
    // Compares the scale each side would need. Fitting follows the more constraining side and
    // filling the less constraining one. Example: 400×200 into 100×100 fits to the width as
    // 100×50, and with fill it fits to the height as 200×100, covering the box.
    const bool wider = double(srcW) / boxW > double(srcH) / boxH;
    const bool toWidth = fill ? !wider : wider;
    const int32_t boxSide = toWidth ? boxW : boxH;
    const int32_t srcSide = toWidth ? srcW : srcH;
    // Reduction is always allowed; growing only when asked for.
    if (boxSide >= srcSide && !enlarge)
        return {srcW, srcH};
    const double scale = double(boxSide) / srcSide;
    return {int32_t(std::nearbyint(scale * srcW)), int32_t(std::nearbyint(scale * srcH))};
}

void IEAdjustResampleSize(int32_t& width, int32_t& height, int32_t srcW, int32_t srcH, bool maintainAspect)
{
    // Aspect fitting needs a real box, so any side given as 0 or negative turns it off.
    if (width <= 0 || height <= 0)
        maintainAspect = false;
    if (width < 0 && height < 0)
        return;
    // Integer products in 64 bits: sides up to 2^31 multiply past 32 bits.
    const int32_t requestedHeight = height;
    // -1 derives the width from the height as it was requested, before that height is resolved:
    // for an 800×600 source, height 300 gives width 800·300/600 = 400.
    if (width == -1)
        width = srcH != 0 ? int32_t(int64_t(srcW) * requestedHeight / srcH) : 0;
    else if (width == 0)
        width = srcW;
    else if (width < 0)
        width = width == INT32_MIN ? INT32_MAX : -width;
    // INT32_MIN has no positive counterpart, so it became INT32_MAX above. The floor of 1 also
    // catches a derived side of 0, e.g. width -1 with height 0.
    width = std::max(width, 1);
    // The height is derived from the width already resolved above, so -1 here follows an explicit
    // or derived width.
    if (height == -1)
        height = srcW != 0 ? int32_t(int64_t(srcH) * width / srcW) : 0;
    else if (height == 0)
        height = srcH;
    else if (height < 0)
        height = height == INT32_MIN ? INT32_MAX : -height;
    height = std::max(height, 1);
    if (maintainAspect) {
        if (srcW == 0 || srcH == 0) {
            width = height = 0;
            return;
        }
        // The smaller of the two scales keeps the result inside the requested box: a 100×100 box
        // for a 400×200 source gives scale 0.25 and 100×50.
        const double scale = double(srcW) / width > double(srcH) / height ? double(width) / srcW : double(height) / srcH;
        width = int32_t(std::nearbyint(scale * srcW));
        height = int32_t(std::nearbyint(scale * srcH));
    }
}

QString IEFloatToText(double value)
{
    QString text = FloatToStrInvariant(value);
    const QChar decimal = FormatSettings().DecimalSeparator;
    // Any comma as well as the locale's separator becomes '.', so the text reads the same on every
    // machine.
    for (QChar& c : text)
        if (c == u',' || c == decimal)
            c = u'.';
    return text;
}

double IETextToFloat(const QString& text, double defaultValue)
{
    const QChar decimal = FormatSettings().DecimalSeparator;
    double value = 0;
    if (TryTextToFloat(text, value, decimal))
        return value;
    // Only the first comma is turned into a point, or, when there is no comma, the first point
    // into a comma. With '.' as the separator, "1,5" fails at first and then reads as 1.5.
    QString other = text;
    qsizetype comma = other.indexOf(u',');
    if (comma >= 0) {
        other[comma] = u'.';
    } else {
        qsizetype point = other.indexOf(u'.');
        if (point >= 0)
            other[point] = u',';
    }
    if (TryTextToFloat(other, value, decimal))
        return value;
    return defaultValue;
}

QString IETripleToText(const TRGB& color)
{
    return QStringLiteral("%1, %2, %3").arg(color.r).arg(color.g).arg(color.b);
}

TRGB IETextToTriple(const QString& text)
{
    const QStringList parts = text.split(u',');
    auto part = [&](int i) -> uint8_t {
        if (i >= parts.size())
            return 0;
        int64_t v = 0;
        // Parts are trimmed before parsing; a number outside 0–255 keeps only its low byte, e.g.
        // 256 becomes 0.
        return TryStrToInt64Ex(parts[i].trimmed(), v) ? uint8_t(v) : 0;
    };
    TRGB c;
    c.r = part(0);
    c.g = part(1);
    c.b = part(2);
    return c;
}

QString IEBoolToText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool IETextToBool(const QString& text)
{
    // The comparison ignores case; anything other than 1, true or t, including empty text, is
    // false.
    const QString upper = text.toUpper();
    return upper == u"1" || upper == u"TRUE" || upper == u"T";
}

QString IEStripControlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Codes below 32 and code 127 are dropped; every character from 128 up is kept.
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127)
            out.append(c);
    return out;
}

int64_t IECopyStream(TStream& dst, TStream& src, int64_t count)
{
    constexpr int64_t ChunkSize = 196607;
    if (count == 0) {
        src.SetPosition(0);
        count = src.Size();
    }
    // The count is clamped to what src has left, and to 0 when negative, so ReadBuffer never reads
    // past the end. The buffer is never larger than one chunk and is empty when nothing is copied.
    count = std::max<int64_t>(0, std::min(count, src.Remaining()));
    std::vector<char> buffer(size_t(std::min(count, ChunkSize)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, ChunkSize);
        src.ReadBuffer(buffer.data(), n);
        dst.WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

int64_t IEBitmapRowLength(int32_t width, int32_t bitCount, int32_t align)
{
    RtlAssert(align > 0, QStringLiteral("IEBitmapRowLength: the alignment must be positive"));
    const int64_t bits = int64_t(width) * bitCount;
    // For 32-bit alignment, adding 31 bits, shifting to bytes and clearing the low two bits rounds
    // up to four bytes. Example: 10 pixels of 24 bits are 240 bits, (240 + 31) >> 3 = 33, cleared
    // to 32.
    if (align == 32)
        return ((bits + 31) >> 3) & 0x1FFFFFFC;
    // Other alignments round the bit count up to a multiple of align, then convert to bytes: align
    // 16 with 240 bits gives 15 × 2 = 30.
    return ((bits + align - 1) / align) * (align / 8);
}

TIEPixelFormat IEToIEPixelFormat(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return ie1g;
    // 4-bit palettes widen to the 8-bit palette format; every other format maps to 24-bit RGB.
    case pf4bit:
    case pf8bit: return ie8p;
    default: return ie24RGB;
    }
}

TPixelFormat IEToBitmapPixelFormat(TIEPixelFormat format)
{
    switch (format) {
    case ie1g: return pf1bit;
    case ie8p: return pf8bit;
    // Every format other than 1-bit and 8-bit palette becomes a 32-bit bitmap, so the two mappings
    // are not inverses for ie24RGB.
    default: return pf32bit;
    }
}

bool IESameBlock16(const void* a, const void* b)
{
    return std::memcmp(a, b, 16) == 0;
}

bool IEHasMMX()
{
    // Always answers false.
    return false;
}

int32_t IEDefaultCoreCount()
{
    return GlobalSettingsInstance()->DefaultCoresCount();
}

// ---------------------------------------------------------------------------------------------

namespace {
const TEnumNames& WheelActionNames()
{
    // The names are listed in the order of the enumerators they stand for.
    static const TEnumNames names(QStringLiteral("TIEMouseWheelParamsAction"),
                                  {QStringLiteral("iemwNone"), QStringLiteral("iemwVScroll"), QStringLiteral("iemwZoom")});
    return names;
}
const TEnumNames& WheelVariationNames()
{
    static const TEnumNames names(QStringLiteral("TIEMouseWheelParamsVariation"),
                                  {QStringLiteral("iemwAbsolute"), QStringLiteral("iemwPercentage")});
    return names;
}
const TEnumNames& WheelZoomPositionNames()
{
    static const TEnumNames names(QStringLiteral("TIEMouseWheelParamsZoomPosition"),
                                  {QStringLiteral("iemwCenter"), QStringLiteral("iemwMouse")});
    return names;
}
} // namespace

void TIEMouseWheelParams::DeclareProperties(TPropertyList& p)
{
    p.Boolean("InvertDirection", &TIEMouseWheelParams::InvertDirection).Default(0);
    // Action declares no default: its initial value comes from the constructor argument.
    p.Enum("Action", &TIEMouseWheelParams::Action, WheelActionNames());
    p.Enum("Variation", &TIEMouseWheelParams::Variation, WheelVariationNames()).Default(iemwPercentage);
    p.Integer("Value", &TIEMouseWheelParams::Value).Default(8);
    p.Enum("ZoomPosition", &TIEMouseWheelParams::ZoomPosition, WheelZoomPositionNames()).Default(iemwCenter);
}

void TIEMouseWheelParams::Assign(const TPersistent* source)
{
    // Only another TIEMouseWheelParams is copied field by field; any other source goes to
    // TPersistent::Assign.
    if (auto* s = dynamic_cast<const TIEMouseWheelParams*>(source)) {
        InvertDirection = s->InvertDirection;
        Action = s->Action;
        Variation = s->Variation;
        Value = s->Value;
        ZoomPosition = s->ZoomPosition;
        return;
    }
    TPersistent::Assign(source);
}
