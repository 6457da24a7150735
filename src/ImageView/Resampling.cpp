/*
 * Resizes image planes and bitmaps with three engines: a two-pass contributor resampler with eight
 * kernels, an area-weighted resampler that samples linearly or cubically, and a fixed-point
 * linear/box resampler. The contributor resampler runs its horizontal pass on pool threads over
 * stripes of rows into a work plane, then runs the vertical pass on the calling thread. Worker
 * progress goes through TIEProgressRelay, so the handler always runs on the calling thread.
 * IEResampleFiltered picks the engine by filter and pixel layout, and the plane routines write
 * nothing unless both sides share a layout of one or four bytes. IEResampleTo, IEResampleBitmap
 * and IEResampleInPlace wrap it for whole bitmaps, adding a copy for equal sizes and a separate
 * alpha pass.
 */
#include "ImageView/Resampling.h"

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/IEBitmap.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The normalised sinc, sin(πu)/(πu); u = 0 returns its limit 1 instead of dividing zero by zero.
double Sinc(double u)
{
    if (u == 0)
        return 1;
    return std::sin(Pi * u) / (Pi * u);
}

// Each kernel maps a signed distance in source pixels to a weight and is zero beyond the Support
// given in Kernels; here 1 - |x|, so x = 0.25 weighs 0.75.
double TriangleKernel(double x)
{
    const double t = std::fabs(x);
    return t < 1 ? 1 - t : 0;
}
// The cubic 2t³ - 3t² + 1 is 1 at t = 0 and 0 at t = 1, with zero slope at both ends.
double HermiteKernel(double x)
{
    const double t = std::fabs(x);
    return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}
// Two quadratic pieces that meet at t = 0.5, where both give 0.5; the reach is 1.5.
double BellKernel(double x)
{
    const double t = std::fabs(x);
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5)
        return 0.5 * (t - 1.5) * (t - 1.5);
    return 0;
}
// The cubic B-spline: 2/3 at the centre and 1/6 at t = 1 from both pieces, so it never goes
// negative.
double BSplineKernel(double x)
{
    const double t = std::fabs(x);
    if (t < 1)
        return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2) {
        const double u = 2 - t;
        return u * u * u / 6;
    }
    return 0;
}
// A sinc windowed by a sinc three times wider, cut off at three pixels; its negative lobes can
// push sums outside 0..255.
double Lanczos3Kernel(double x)
{
    const double t = std::fabs(x);
    return t < 3 ? Sinc(t) * Sinc(t / 3) : 0;
}
// The Mitchell–Netravali cubic with B = C = 1/3: 16/18 at t = 0 and 1/18 at t = 1 from both
// pieces, slightly negative between 1 and 2 (about -0.035 at t = 1.5).
double MitchellKernel(double x)
{
    const double t = std::fabs(x);
    if (t < 1)
        return (7 * t * t * t - 12 * t * t + 16.0 / 3.0) / 6;
    if (t < 2)
        return (-(7.0 / 3.0) * t * t * t + 12 * t * t - 20 * t + 32.0 / 3.0) / 6;
    return 0;
}
// Takes the interval (-0.5, 0.5], so a sample exactly half a pixel away counts on one side only.
double NearestKernel(double x)
{
    return x > -0.5 && x <= 0.5 ? 1 : 0;
}
// The same tent as TriangleKernel, written separately for each sign.
double LinearKernel(double x)
{
    if (x >= -1 && x < 0)
        return x + 1;
    if (x >= 0 && x < 1)
        return 1 - x;
    return 0;
}

// Indexed by filter - rfTriangle, so the order must follow TResampleFilter from rfTriangle to
// rfLinear; Support bounds the window that IEBuildContributors scans.
const TIEResampleKernel Kernels[8] = {
    {TriangleKernel, 1.0}, {HermiteKernel, 1.0}, {BellKernel, 1.5}, {BSplineKernel, 2.0},
    {Lanczos3Kernel, 3.0}, {MitchellKernel, 2.0}, {NearestKernel, 1.0}, {LinearKernel, 1.0},
};

// Saturates sums that a kernel's negative lobes drove below 0 or above 255.
uint8_t ClampByte(int64_t v)
{
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// The colour bytes a plane resamples: bytes 0, 1, 2 of four-byte pixels, the byte of a one-byte plane.
int ChannelCount(const TIEPlane& plane)
{
    return plane.BytesPerPixel == 4 ? 3 : 1;
}

bool SameSize(const TIEPlane& a, const TIEPlane& b)
{
    return a.Width == b.Width && a.Height == b.Height;
}

// Copies row by row through Row(), so planes with different strides are handled; each row copies
// Width × BytesPerPixel bytes.
void CopyPlane(const TIEPlane& source, const TIEPlane& dest)
{
    const size_t bytes = size_t(source.Width) * size_t(source.BytesPerPixel);
    for (int32_t y = 0; y < source.Height; ++y)
        std::copy_n(source.Row(y), bytes, dest.Row(y));
}

} // namespace

// Values a worker reports, delivered by the thread that waits for the worker: a progress handler
// may touch windows, which only the calling thread may do.
class TIEProgressRelay {
public:
    // FEvent and FSender are only called through, never inspected.
    TIEProgressRelay(const TIEProgressEvent& event, TObject* sender) : FEvent(event), FSender(sender) {}

    // Any thread: reports value unless it equals the last one reported.
    void Post(int32_t value)
    {
        std::lock_guard<std::mutex> lock(FLock);
        // FLast is shared with Report, so a value already delivered by either path is dropped.
        if (value == FLast)
            return;
        FLast = value;
        FQueue.push_back(value);
        // One waiter at most: only the thread in Serve waits on FWake.
        FWake.notify_one();
    }
    // The calling thread, while no worker runs: reports at once (unless unchanged).
    void Report(int32_t value)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (value == FLast)
                return;
            FLast = value;
        }
        // Called after FLock is released, so the handler never runs while the lock is held.
        FEvent(FSender, value);
    }
    void WorkersDone()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FDone = true;
        FWake.notify_one();
    }
    // The calling thread: delivers posted values until the workers are done and none is left.
    void Serve()
    {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            // The predicate covers spurious wakes and values posted before Serve began waiting.
            FWake.wait(lock, [this] { return FDone || !FQueue.empty(); });
            while (!FQueue.empty()) {
                const int32_t value = FQueue.front();
                FQueue.pop_front();
                // Unlocked while the handler runs so that workers can keep posting; if the handler
                // throws, the exception leaves Serve with the lock already released.
                lock.unlock();
                FEvent(FSender, value);
                lock.lock();
            }
            // Checked only after the queue is drained, so every value posted before WorkersDone is
            // delivered.
            if (FDone)
                return;
        }
    }

private:
    TIEProgressEvent FEvent;
    TObject* FSender;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<int32_t> FQueue;
    // Starts at -1 so the first real percentage, 0 included, is always reported.
    int32_t FLast = -1;
    bool FDone = false;
};

const TIEResampleKernel& IEResampleKernel(TResampleFilter filter)
{
    if (filter >= rfTriangle && filter <= rfLinear)
        return Kernels[filter - rfTriangle];
    return Kernels[rfNearest - rfTriangle];
}

// Maps the first and last samples onto each other, e.g. 5 → 9 gives 8 / 4 = 2. A size of 1 would
// make (n - 1) zero, so source 1, dest 4 gives 4 instead.
double IEResampleScale(int32_t sourceSize, int32_t destSize)
{
    if (sourceSize == 1 || destSize == 1)
        return double(destSize) / sourceSize;
    return double(destSize - 1) / (sourceSize - 1);
}

// For each destination i, the centre is i / scale in source pixels and the window spans
// floor(centre - width)..ceil(centre + width). When shrinking, the kernel is stretched by 1/scale
// and its height divided by 1/scale so the weights still total about 256. Example: Triangle at
// scale 0.5, i = 3: centre 6, width 2, window 4..8; j = 5 and j = 7 weigh 64, j = 6 weighs 128,
// and j = 4 and j = 8 weigh 0 and are dropped.
std::vector<TContributorList> IEBuildContributors(const TIEResampleKernel& kernel, double scale, int32_t sourceSize,
                                                  int32_t destSize)
{
    // A negative destSize yields an empty vector rather than a huge size_t count.
    std::vector<TContributorList> lists(size_t(std::max(destSize, 0)));
    const bool shrinking = scale < 1;
    const double width = shrinking ? kernel.Support / scale : kernel.Support;
    const double fscale = 1 / scale;
    for (int32_t i = 0; i < destSize; ++i) {
        TContributorList& list = lists[size_t(i)];
        const double center = i / scale;
        const int64_t left = int64_t(std::floor(center - width));
        const int64_t right = int64_t(std::ceil(center + width));
        list.Items.reserve(size_t(right - left + 1));
        for (int64_t j = left; j <= right; ++j) {
            const double w = shrinking ? kernel.Function((center - double(j)) / fscale) * 256 / fscale
                                       : kernel.Function(center - double(j)) * 256;
            // Weights are rounded to whole 1/256ths and zeros are skipped, so a list can hold
            // fewer items than reserved, or none.
            const int32_t weight = int32_t(std::nearbyint(w));
            if (weight == 0)
                continue;
            // Positions past an edge mirror back: -1 → 1, sourceSize → sourceSize - 1. The clamp
            // catches windows that reach beyond one mirror, e.g. sourceSize 2, j = -3 → 3 → 1.
            int64_t n = j < 0 ? -j : (j >= sourceSize ? 2 * int64_t(sourceSize) - 1 - j : j);
            n = std::clamp<int64_t>(n, 0, sourceSize - 1);
            list.Items.push_back(TContributor{int32_t(n), weight});
        }
    }
    return lists;
}

// Cubic convolution with a = -1: k1 serves |s| ≤ 1 and k2 serves 1..2. At t = 0 it returns b
// exactly, because k1(1), k2(1) and k2(2) are 0; the clamp catches the overshoot that a = -1
// allows.
double IECubicInterpolate(double a, double b, double c, double d, double t, double low, double high)
{
    const auto k1 = [](double s) { return s * s * s - 2 * s * s + 1; };
    const auto k2 = [](double s) { return -s * s * s + 5 * s * s - 8 * s + 4; };
    const double v = a * k2(std::fabs(t + 1)) + b * k1(std::fabs(t)) + c * k1(std::fabs(t - 1)) + d * k2(std::fabs(t - 2));
    return std::clamp(v, low, high);
}

// ---------------------------------------------------------------------------------------------
// The contributor resampler

TResampleHorizThread::TResampleHorizThread(int32_t firstRow, int32_t rowCount, const TResampleHorizParams& params,
                                           int32_t index)
    : Rtl::TThread([this] { Execute(); }), FParams(params), FFirstRow(firstRow), FRowCount(rowCount), FIndex(index)
{
}

// For each row of its stripe, each destination column is the weighted sum of its contributors
// divided by their total weight, which renormalises weight lost to rounding or dropped zeros. Only
// the colour bytes of Work are written.
void TResampleHorizThread::Execute()
{
    const TIEPlane& src = FParams.Source;
    const TIEPlane& work = FParams.Work;
    const int bpp = src.BytesPerPixel;
    const int channels = ChannelCount(src);
    // Owned by KernelResample, which keeps it alive until the pool is joined.
    const std::vector<TContributorList>& lists = *FParams.Contributors;
    for (int32_t y = FFirstRow; y < FFirstRow + FRowCount; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* w = work.Row(y);
        for (int32_t i = 0; i < FParams.DestWidth; ++i) {
            int32_t sums[3] = {0, 0, 0};
            int32_t weightSum = 0;
            for (const TContributor& c : lists[size_t(i)].Items) {
                const uint8_t* p = s + int64_t(c.Pixel) * bpp;
                for (int ch = 0; ch < channels; ++ch)
                    sums[ch] += int32_t(p[ch]) * c.Weight;
                weightSum += c.Weight;
            }
            // An empty list gives 0 for every channel instead of dividing by zero.
            if (weightSum == 0)
                weightSum = 256;
            uint8_t* d = w + int64_t(i) * bpp;
            for (int ch = 0; ch < channels; ++ch)
                d[ch] = ClampByte(sums[ch] / weightSum);
        }
        // Only stripe 0 posts, scaling its row by StripeCount to estimate rows done across all
        // stripes; with StripeCount 1, source height 100 and destination height 50, row 99 posts
        // int(100 / 150.5 × 100) = 66.
        if (FIndex == 0 && FParams.Progress)
            FParams.Progress->Post(int32_t(FParams.ProgressStep * (double(y) * FParams.StripeCount + 1)));
    }
}

namespace {

// The horizontal pass shrinks or stretches each source row into Work (DW × SH), and the vertical
// pass then resamples Work's columns into dst. Progress counts SH horizontal steps, then DH
// vertical ones; the extra 0.5 keeps the last value below 100.
void KernelResample(const TIEPlane& src, const TIEPlane& dst, const TIEResampleKernel& kernel,
                    const TIEProgressEvent& onProgress, TObject* sender)
{
    const int32_t SW = src.Width, SH = src.Height, DW = dst.Width, DH = dst.Height;
    const int bpp = src.BytesPerPixel;
    const int channels = ChannelCount(src);
    const double xscale = IEResampleScale(SW, DW), yscale = IEResampleScale(SH, DH);
    std::unique_ptr<TIEProgressRelay> relay;
    if (onProgress)
        relay = std::make_unique<TIEProgressRelay>(onProgress, sender);

    // Zero-initialised, so Work's non-colour bytes stay 0.
    std::vector<uint8_t> workBytes(size_t(DW) * size_t(SH) * size_t(bpp));
    TIEPlane work{workBytes.data(), DW, SH, int64_t(DW) * bpp, bpp};

    TResampleHorizParams params;
    params.StripeCount = 1;
    params.DestWidth = DW;
    params.ProgressStep = 100.0 / (SH + DH + 0.5);
    params.Source = src;
    params.Work = work;
    params.Progress = relay.get();
    {
        // Kept in a block that ends only after the pool is joined, since the workers read it
        // through params.Contributors.
        const std::vector<TContributorList> lists = IEBuildContributors(kernel, xscale, SW, DW);
        params.Contributors = &lists;
        TIEThreadPool pool;
        // The last stripe takes the remainder, e.g. 10 rows in 3 stripes are 3, 3 and 4.
        const int32_t stripeRows = SH / params.StripeCount;
        for (int32_t s = 0; s < params.StripeCount; ++s) {
            const int32_t first = s * stripeRows;
            const int32_t count = s == params.StripeCount - 1 ? SH - first : stripeRows;
            pool.Add(new TResampleHorizThread(first, count, params, s));
        }
        if (relay) {
            // The waiting thread delivers what the workers report; a helper marks their end. A
            // handler that raises stops the delivery; the workers are still waited for.
            std::thread marker([&pool, &relay] {
                pool.WaitFor();
                relay->WorkersDone();
            });
            std::exception_ptr failure;
            try {
                relay->Serve();
            } catch (...) {
                failure = std::current_exception();
            }
            // Joined before any rethrow, because destroying a joinable std::thread calls
            // std::terminate.
            marker.join();
            pool.Join();
            if (failure)
                std::rethrow_exception(failure);
        }
        // With no relay, this is the only wait for the workers before Work is read.
        pool.Join();
    }

    // The vertical pass runs on the calling thread, so progress goes through Report rather than
    // Post.
    const std::vector<TContributorList> lists = IEBuildContributors(kernel, yscale, SH, DH);
    for (int32_t y = 0; y < DH; ++y) {
        const std::vector<TContributor>& items = lists[size_t(y)].Items;
        uint8_t* d = dst.Row(y);
        for (int32_t x = 0; x < DW; ++x) {
            int32_t sums[3] = {0, 0, 0};
            int32_t weightSum = 0;
            for (const TContributor& c : items) {
                const uint8_t* p = work.Pixel(x, std::clamp(c.Pixel, 0, SH - 1));
                for (int ch = 0; ch < channels; ++ch)
                    sums[ch] += int32_t(p[ch]) * c.Weight;
                weightSum += c.Weight;
            }
            // Same fallback as the horizontal pass: no contributors gives 0.
            const int32_t divisor = weightSum != 0 ? weightSum : 256;
            uint8_t* q = d + int64_t(x) * bpp;
            for (int ch = 0; ch < channels; ++ch)
                q[ch] = ClampByte(sums[ch] / divisor);
        }
        if (relay)
            relay->Report(int32_t(params.ProgressStep * (SH + y + 1)));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The fast linear resampler

void IEResampleFastLinear(const TIEPlane& src, const TIEPlane& dst, const TIEProgressEvent& onProgress, TObject* sender)
{
    // Returns without writing when either plane is invalid, the pixel sizes differ, or the layout
    // is neither one nor four bytes.
    if (!src.Valid() || !dst.Valid() || src.BytesPerPixel != dst.BytesPerPixel ||
        (src.BytesPerPixel != 4 && src.BytesPerPixel != 1))
        return;
    if (SameSize(src, dst)) {
        CopyPlane(src, dst);
        return;
    }
    const int32_t SW = src.Width, SH = src.Height, DW = dst.Width, DH = dst.Height;
    const int bpp = src.BytesPerPixel;
    const int channels = ChannelCount(src);
    // Ratios above 1 enlarge, mixing two neighbours; otherwise each destination averages its whole
    // span of source pixels.
    const double sx = double(DW) / SW, sy = double(DH) / SH;
    const size_t columns = static_cast<size_t>(DW);
    // Per-column start, end and fraction, computed once and reused for every source row.
    std::vector<int32_t> i0(columns), iend(columns), frac(columns);
    for (int32_t x = 0; x < DW; ++x) {
        const double pos = x / sx;
        i0[size_t(x)] = std::min(int32_t(pos), SW - 1);
        // The fraction in 1/131072 (2^17). SW = 2, DW = 5: x = 3 gives pos 1.2, i0 = 1, frac =
        // 26214.
        frac[size_t(x)] = int32_t((pos - int32_t(pos)) * 131072);
        // The box ends where the next column's span starts, clamped to i0..SW - 1; the 1e-10 lifts
        // quotients that fall just short of an integer. SW = 10, DW = 4: column 0 averages columns
        // 0..2. The last column uses its own start and averages one pixel.
        iend[size_t(x)] = std::clamp(int32_t(std::min(x + 1, DW - 1) / sx + 1e-10), i0[size_t(x)], SW - 1);
    }
    std::vector<uint8_t> workBytes(size_t(DW) * size_t(SH) * size_t(bpp));
    const TIEPlane work{workBytes.data(), DW, SH, int64_t(DW) * bpp, bpp};
    const double step = 100.0 / (SH + DH + 0.5);

    for (int32_t y = 0; y < SH; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* w = work.Row(y);
        for (int32_t x = 0; x < DW; ++x) {
            uint8_t* d = w + int64_t(x) * bpp;
            const int32_t a0 = i0[size_t(x)];
            if (sx > 1) {
                const uint8_t* a = s + int64_t(a0) * bpp;
                const uint8_t* b = s + int64_t(std::min(a0 + 1, SW - 1)) * bpp;
                for (int ch = 0; ch < channels; ++ch)
                    d[ch] = uint8_t(a[ch] + (((int32_t(b[ch]) - a[ch]) * frac[size_t(x)]) >> 17));
            } else {
                const int32_t count = iend[size_t(x)] - a0 + 1;
                for (int ch = 0; ch < channels; ++ch) {
                    int32_t sum = 0;
                    for (int32_t i = a0; i <= iend[size_t(x)]; ++i)
                        sum += s[int64_t(i) * bpp + ch];
                    // Plain integer average of count pixels, truncated.
                    d[ch] = uint8_t(sum / count);
                }
            }
        }
        if (onProgress)
            onProgress(sender, int32_t(step * y));
    }
    for (int32_t y = 0; y < DH; ++y) {
        uint8_t* d = dst.Row(y);
        // The same two schemes, applied down the columns of Work: interpolating between two rows,
        // or averaging rows r0..r1.
        if (sy > 1) {
            const double pos = y / sy;
            const int32_t r0 = std::min(int32_t(pos), SH - 1);
            const int32_t f = int32_t((pos - int32_t(pos)) * 131072);
            const uint8_t* a = work.Row(r0);
            const uint8_t* b = work.Row(std::min(r0 + 1, SH - 1));
            for (int32_t x = 0; x < DW; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    const int64_t o = int64_t(x) * bpp + ch;
                    d[o] = uint8_t(a[o] + (((int32_t(b[o]) - a[o]) * f) >> 17));
                }
        } else {
            const int32_t r0 = std::min(int32_t(y / sy), SH - 1);
            const int32_t r1 = std::clamp(int32_t(std::min(y + 1, DH - 1) / sy), r0, SH - 1);
            const int32_t count = r1 - r0 + 1;
            for (int32_t x = 0; x < DW; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    const int64_t o = int64_t(x) * bpp + ch;
                    int32_t sum = 0;
                    for (int32_t r = r0; r <= r1; ++r)
                        sum += work.Row(r)[o];
                    d[o] = uint8_t(sum / count);
                }
        }
        if (onProgress)
            onProgress(sender, int32_t(step * (y + SH)));
    }
}

// ---------------------------------------------------------------------------------------------
// The area-weighted resampler

void IEResampleInterpolated(const TIEPlane& src, const TIEPlane& dst, const TIEPlane* mask, bool bicubic,
                            const TIEProgressEvent& onProgress, TObject* sender)
{
    // Each destination pixel covers xr × yr source pixels. Source cells are cut into pieces at
    // destination boundaries, and each piece adds its area times a sample to the accumulator.
    // Multiplying by norm turns the sum into the average.
    const int C = src.BytesPerPixel;
    if ((C != 1 && C != 4) || dst.BytesPerPixel != C || !src.Valid() || !dst.Valid())
        return;
    const int32_t SW = src.Width, SH = src.Height, DW = dst.Width, DH = dst.Height;
    // A mask that does not match the source in size and layout is ignored.
    if (mask && (!mask->Valid() || mask->BytesPerPixel != 1 || mask->Width != SW || mask->Height != SH))
        mask = nullptr;
    const double xr = double(SW) / DW, yr = double(SH) / DH;
    // 0: both axes enlarge; 1: only x; 2: only y; 3: neither, which takes the source pixel itself.
    const int kind = xr < 1 && yr < 1 ? 0 : (xr < 1 ? 1 : (yr < 1 ? 2 : 3));
    // A boundary within 0.0001 past a column edge ends the piece in that column instead of leaving
    // a sliver in the next.
    constexpr double Merge = 0.0001;

    // The horizontal pieces of a row, computed once.
    struct Piece {
        double Width, Fx;
        int32_t Column;
        bool Completes;
    };
    std::vector<Piece> pieces;
    pieces.reserve(size_t(SW) + size_t(DW));
    {
        double previous = 0;
        int32_t column = 0;
        // SW = 3, DW = 2 (xr 1.5) gives pieces of width 1 (column 0), 0.5 (column 1, completes),
        // 0.5 (column 1) and 1 (column 2, completes). Fx is where a completing piece ends inside
        // its column; other pieces use 1.
        for (int32_t boundaryIndex = 1; boundaryIndex <= DW;) {
            const double boundary = boundaryIndex * xr;
            if (column + 1 + Merge >= boundary) {
                pieces.push_back(Piece{boundary - previous, boundary - column, std::min(column, SW - 1), true});
                previous = boundary;
                ++boundaryIndex;
            } else {
                pieces.push_back(Piece{column + 1 - previous, 1, std::min(column, SW - 1), false});
                previous = column + 1;
                ++column;
            }
        }
    }

    std::vector<double> acc(size_t(DW) * size_t(C), 0.0);
    // Each destination pixel's pieces add up to an area of xr × yr, so norm divides the sum back
    // to an average.
    const double norm = 1 / (xr * yr);
    double previousY = 0;
    int32_t L = 0;
    int32_t written = 0;
    // The same cutting as the columns, done per source row L: fy and h are a piece's end and
    // height. A completed destination row is written out, and otherwise the loop moves to the next
    // source row.
    for (int32_t boundaryIndex = 1; boundaryIndex <= DH;) {
        const double boundary = boundaryIndex * yr;
        bool completes;
        double fy, h;
        if (L + 1 + Merge >= boundary) {
            completes = true;
            fy = boundary - L;
            h = boundary - previousY;
            previousY = boundary;
        } else {
            completes = false;
            fy = 1;
            h = L + 1 - previousY;
            previousY = L + 1;
        }
        const int32_t row = std::min(L, SH - 1);
        const uint8_t* rows[4];
        const uint8_t* maskRows[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int k = 0; k < 4; ++k) {
            // Rows row-1..row+2, clamped at the edges; linear sampling uses rows[1] and rows[2],
            // cubic uses all four.
            const int32_t r = std::clamp(row - 1 + k, 0, SH - 1);
            rows[k] = src.Row(r);
            if (mask)
                maskRows[k] = mask->Row(r);
        }
        int32_t dx = 0;
        for (const Piece& piece : pieces) {
            const double a = piece.Width * h;
            const double fx = piece.Fx;
            const int32_t col = piece.Column;
            const int64_t base = int64_t(col) * C;
            // At the edges, the missing neighbour repeats the pixel; afterOff falls back to
            // nextOff.
            const int64_t prevOff = col > 0 ? -C : 0;
            const int64_t nextOff = col < SW - 1 ? C : 0;
            const int64_t afterOff = col + 2 <= SW - 1 ? 2 * C : nextOff;
            double* out = acc.data() + size_t(dx) * size_t(C);
            // With a mask whose weights of the four bilinear samples differ, one sample stands for all.
            int substitute = -1;
            if (mask && kind == 0 && !bicubic && C == 4) {
                const int64_t nextColumn = col + nextOff / C;
                const double w[4] = {maskRows[1][col] / 255.0, maskRows[1][nextColumn] / 255.0,
                                     maskRows[2][col] / 255.0, maskRows[2][nextColumn] / 255.0};
                const double lowest = *std::min_element(w, w + 4);
                // The last sample weighted above the lowest wins; e.g. weights {0, 1, 1, 0.5} pick
                // sample 3, and four equal weights leave -1, which keeps plain bilinear.
                for (int k = 0; k < 4; ++k)
                    if (w[k] > lowest)
                        substitute = k;
            }
            for (int b = 0; b < C; ++b) {
                const uint8_t* r0 = rows[0] + base + b;
                const uint8_t* r1 = rows[1] + base + b;
                const uint8_t* r2 = rows[2] + base + b;
                const uint8_t* r3 = rows[3] + base + b;
                double v;
                if (kind == 3) {
                    v = *r1;
                } else if (!bicubic) {
                    if (kind == 1) {
                        v = (1 - fx) * r1[0] + fx * r1[nextOff];
                    } else if (kind == 2) {
                        v = (1 - fy) * r1[0] + fy * r2[0];
                    } else {
                        double p[4] = {double(r1[0]), double(r1[nextOff]), double(r2[0]), double(r2[nextOff])};
                        if (substitute >= 0)
                            std::fill(p, p + 4, p[substitute]);
                        v = (1 - fy) * ((1 - fx) * p[0] + fx * p[1]) + fy * ((1 - fx) * p[2] + fx * p[3]);
                    }
                } else {
                    const auto horizontal = [&](const uint8_t* r) {
                        return IECubicInterpolate(r[prevOff], r[0], r[nextOff], r[afterOff], fx, 0, 255);
                    };
                    if (kind == 1) {
                        v = horizontal(r1);
                    } else if (kind == 2) {
                        v = IECubicInterpolate(r0[0], r1[0], r2[0], r3[0], fy, 0, 255);
                    } else {
                        // Each cubic row is rounded before the vertical cubic combines them.
                        v = IECubicInterpolate(std::nearbyint(horizontal(r0)), std::nearbyint(horizontal(r1)),
                                               std::nearbyint(horizontal(r2)), std::nearbyint(horizontal(r3)), fy, 0,
                                               255);
                    }
                }
                // Every byte, alpha included, is accumulated for destination column dx.
                out[b] += a * v;
            }
            // Only a completing piece moves to the next destination column.
            if (piece.Completes)
                ++dx;
        }
        // The finished row is rounded, written and its accumulator cleared; progress reaches 100
        // at the last row.
        if (completes) {
            uint8_t* d = dst.Row(written);
            for (size_t i = 0; i < acc.size(); ++i) {
                d[i] = ClampByte(int64_t(std::nearbyint(acc[i] * norm)));
                acc[i] = 0;
            }
            ++written;
            if (onProgress)
                onProgress(sender, int32_t(double(written) / DH * 100));
            ++boundaryIndex;
        } else {
            ++L;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Entry routines

void IEResampleFiltered(const TIEPlane& source, const TIEPlane& dest, const TIEPlane* mask, TResampleFilter filter,
                        const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!source.Valid() || !dest.Valid())
        return;
    // When the area resampler cannot take the layout, the resulting rfNone also fails the layout
    // check further down, so nothing is written.
    if (filter == rfBilinear || filter == rfBicubic) {
        if ((source.BytesPerPixel == 4 || source.BytesPerPixel == 1) && source.BytesPerPixel == dest.BytesPerPixel) {
            IEResampleInterpolated(source, dest, mask, filter == rfBicubic, onProgress, sender);
            return;
        }
        filter = rfNone;
    }
    // IEResampleFastLinear makes its own checks and handles equal sizes by copying.
    if (filter == rfFastLinear) {
        IEResampleFastLinear(source, dest, onProgress, sender);
        return;
    }
    // The kernel passes read and write the same layout on both sides; a pair of formats that
    // differ would be overrun.
    if (source.BytesPerPixel != dest.BytesPerPixel || (source.BytesPerPixel != 4 && source.BytesPerPixel != 1))
        return;
    // Filters outside rfTriangle..rfLinear sample with the nearest kernel.
    KernelResample(source, dest, IEResampleKernel(filter), onProgress, sender);
}

void IEResampleFiltered(TBitmap& source, TBitmap& dest, const TIEPlane* mask, TResampleFilter filter,
                        const TIEProgressEvent& onProgress, TObject* sender)
{
    // An empty source returns before any plane is taken.
    if (source.Width() <= 0 || source.Height() <= 0)
        return;
    IEResampleFiltered(IEPlaneOf(source), IEPlaneOf(dest), mask, filter, onProgress, sender);
}

void IEResampleTo(TBitmap& source, TBitmap& dest, TResampleFilter filter, const TIEProgressEvent& onProgress,
                  TObject* sender)
{
    // Equal sizes ignore the filter and report no progress.
    if (source.Width() == dest.Width() && source.Height() == dest.Height()) {
        source.ScanLineDone();
        dest.ScanLineDone();
        dest.Assign(&source);
        return;
    }
    IEResampleFiltered(source, dest, nullptr, filter, onProgress, sender);
}

void IEResampleBitmap(TBitmap& source, TBitmap& dest, TResampleFilter filter, const TIEProgressEvent& onProgress,
                      TObject* sender)
{
    IEResampleTo(source, dest, filter, onProgress, sender);
    const TIEPlane src = IEPlaneOf(source), dst = IEPlaneOf(dest);
    // Nothing more for equal sizes, which were already copied, or for layouts other than four
    // bytes on both sides.
    if (!src.Valid() || !dst.Valid() || src.BytesPerPixel != 4 || dst.BytesPerPixel != 4 || SameSize(src, dst))
        return;
    const bool interpolated =
        (filter == rfBilinear || filter == rfBicubic); // the area resampler computes alpha itself
    if (interpolated)
        return;
    // Stops at the first alpha byte that is not 255.
    bool opaque = true;
    for (int32_t y = 0; y < src.Height && opaque; ++y)
        for (int32_t x = 0; x < src.Width && opaque; ++x)
            opaque = src.Pixel(x, y)[kIEAlpha] == 255;
    if (opaque) {
        // An opaque source gets every destination alpha byte set to 255 without resampling.
        for (int32_t y = 0; y < dst.Height; ++y)
            for (int32_t x = 0; x < dst.Width; ++x)
                dst.Pixel(x, y)[kIEAlpha] = 255;
        return;
    }
    // Alpha resampled as a plane of its own by the same filter; premultiplied colour stays within it.
    TIEBytePlane srcAlpha(src.Width, src.Height), dstAlpha(dst.Width, dst.Height);
    for (int32_t y = 0; y < src.Height; ++y)
        for (int32_t x = 0; x < src.Width; ++x)
            srcAlpha.At(x, y) = src.Pixel(x, y)[kIEAlpha];
    // Resampled without a progress handler, so progress covers only the colour pass.
    IEResampleFiltered(srcAlpha.Plane(), dstAlpha.Plane(), nullptr, filter);
    for (int32_t y = 0; y < dst.Height; ++y)
        for (int32_t x = 0; x < dst.Width; ++x) {
            uint8_t* p = dst.Pixel(x, y);
            const uint8_t a = dstAlpha.At(x, y);
            p[kIEAlpha] = a;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = std::min(p[ch], a);
        }
}

// Returns at once when the size already matches.
void IEResampleInPlace(TIEBitmap& bitmap, TResampleFilter filter, int32_t newWidth, int32_t newHeight,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    if (bitmap.Width() == newWidth && bitmap.Height() == newHeight)
        return;
    bitmap.ScanLineDone();
    TIEBitmap copy;
    // The copy keeps the original pixels, since bitmap is resized before it serves as the
    // destination.
    copy.Assign(&bitmap);
    bitmap.Resize(newWidth, newHeight);
    IEResampleBitmap(copy, bitmap, filter, onProgress, sender);
    copy.ScanLineDone();
}
