// The resampling engine: a two-pass contributor resampler with eight kernels (its horizontal pass
// on a worker thread), an area-weighted resampler with linear or cubic interpolation and a fast
// fixed-point linear/box resampler. Bitmaps of four bytes a pixel resample their three colour
// bytes (alpha is computed only by the area resampler); one-byte planes resample their byte.
#pragma once

#include "ImageView/ImagingDefs.h"
#include "ImageView/ImagingSupport.h"

#include <atomic>
#include <memory>
#include <vector>

class TBitmap;
class TIEBitmap;

// A kernel of the contributor resampler and its reach in source pixels at scale 1.
struct TIEResampleKernel {
    double (*Function)(double x) = nullptr;
    double Support = 0;
};
// The kernel of rfTriangle..rfLinear; every other filter samples with rfNearest's.
const TIEResampleKernel& IEResampleKernel(TResampleFilter filter);

struct TContributor {
    int32_t Pixel = 0;   // source column or row after mirroring at the edges
    int32_t Weight = 0;  // in 1/256
};
struct TContributorList {
    std::vector<TContributor> Items;
    int32_t Count() const { return int32_t(Items.size()); }
};

// The contributor lists of every destination position for a source of sourceSize positions
// (scale as the resampler computes it). Exposed for the weight tests.
std::vector<TContributorList> IEBuildContributors(const TIEResampleKernel& kernel, double scale, int32_t sourceSize,
                                                  int32_t destSize);
// The scale of one axis: dest / source when either is 1, else (dest - 1) / (source - 1).
double IEResampleScale(int32_t sourceSize, int32_t destSize);

// Progress relayed from a worker: the worker posts values, the thread that waits delivers them.
class TIEProgressRelay;

struct TResampleHorizParams {
    int32_t StripeCount = 1;
    int32_t DestWidth = 0;
    const std::vector<TContributorList>* Contributors = nullptr;
    TIEPlane Source;
    TIEPlane Work;
    double ProgressStep = 0;
    TIEProgressRelay* Progress = nullptr;   // the relay of OnProgress (none when not assigned)
};

// The horizontal pass over one stripe of rows. Created suspended; a thread pool starts it, waits
// for it and frees it.
class TResampleHorizThread : public Rtl::TThread {
public:
    TResampleHorizThread(int32_t firstRow, int32_t rowCount, const TResampleHorizParams& params, int32_t index);
    virtual void Execute();

private:
    TResampleHorizParams FParams;
    int32_t FFirstRow, FRowCount, FIndex;
    int32_t FLastPercent = -1;
};

// Same size: dest takes a copy of source; otherwise IEResampleFiltered. dest has the target size.
void IEResampleTo(TBitmap& source, TBitmap& dest, TResampleFilter filter, const TIEProgressEvent& onProgress = {},
                  TObject* sender = nullptr);
// The dispatcher. mask is an optional one-byte plane of the source's size weighting the bilinear
// samples; nothing happens for an empty source.
void IEResampleFiltered(TBitmap& source, TBitmap& dest, const TIEPlane* mask, TResampleFilter filter,
                        const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEResampleFiltered(const TIEPlane& source, const TIEPlane& dest, const TIEPlane* mask, TResampleFilter filter,
                        const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
// Resamples bitmap to newWidth × newHeight through a copy; nothing when it has that size.
void IEResampleInPlace(TIEBitmap& bitmap, TResampleFilter filter, int32_t newWidth, int32_t newHeight,
                       const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
// The area-weighted resampler (every byte of the pixel, alpha too).
void IEResampleInterpolated(const TIEPlane& source, const TIEPlane& dest, const TIEPlane* mask, bool bicubic,
                            const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
// The fixed-point linear/box resampler (colour bytes).
void IEResampleFastLinear(const TIEPlane& source, const TIEPlane& dest, const TIEProgressEvent& onProgress = {},
                          TObject* sender = nullptr);
// The cubic through samples at -1, 0, 1, 2 at fraction t, clamped to low..high.
double IECubicInterpolate(double a, double b, double c, double d, double t, double low, double high);
// IEResampleTo for whole four-byte bitmaps that keeps their transparency: the colour bytes by the
// engine, alpha resampled as a plane of its own by the same filter (255 throughout for an opaque
// source; the area resampler computes it with the colour), colour then limited to alpha.
void IEResampleBitmap(TBitmap& source, TBitmap& dest, TResampleFilter filter, const TIEProgressEvent& onProgress = {},
                      TObject* sender = nullptr);
