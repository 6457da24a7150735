// Reading what a camera picture says about itself: the marker scan of a 12-megapixel JPEG with
// Exif and a Canon maker note, and of a two-picture stereo MPO of that size. The compressed
// data is jumped over, never read byte by byte, so the time does not grow with the picture.
#include "Backgrounds/MPOInfo.h"
#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/Streams.h"

#include "BenchApplication.h"
#include "BenchPictures.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

void Put16(QByteArray& b, uint16_t v) { b.append(char(v)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v) { Put16(b, uint16_t(v)), Put16(b, uint16_t(v >> 16)); }
void PutBig16(QByteArray& b, uint16_t v) { b.append(char(v >> 8)).append(char(v)); }
void Entry(QByteArray& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(b, tag), Put16(b, type), Put32(b, count), Put32(b, value);
}

QByteArray Segment(uint8_t marker, const QByteArray& payload)
{
    QByteArray b;
    b.append(char(0xFF)).append(char(marker));
    PutBig16(b, uint16_t(payload.size() + 2));
    return b + payload;
}

// A little-endian Exif segment: IFD0 (Make "Canon", the Exif pointer), the Exif IFD with a
// maker note, and the Canon camera settings inside it.
QByteArray ExifSegment()
{
    QByteArray t("II*\0\x08\0\0\0", 8);
    Put16(t, 2), Entry(t, 0x010F, 2, 6, 38), Entry(t, 0x8769, 4, 1, 44), Put32(t, 0);
    t.append("Canon\0", 6);
    Put16(t, 1), Entry(t, 0x927C, 7, 112, 62), Put32(t, 0);
    Put16(t, 1), Entry(t, 0x0001, 3, 47, 80), Put32(t, 0);
    for (int i = 0; i < 47; ++i)
        Put16(t, i == 0 ? 94 : uint16_t(i % 5));
    return Segment(0xE1, QByteArray("Exif\0\0", 6) + t);
}

// A multi-picture segment with the index (when entries are given) and an attribute IFD.
QByteArray MpfSegment(const std::vector<std::pair<uint32_t, uint32_t>>& sizeAndOffset, uint32_t number)
{
    QByteArray t("II*\0\x08\0\0\0", 8);
    if (!sizeAndOffset.empty()) {
        const uint32_t entriesAt = 8 + 2 + 3 * 12 + 4, attributesAt = entriesAt + 32;
        Put16(t, 3);
        Entry(t, 0xB000, 7, 4, 0x30303130); // "0100"
        Entry(t, 0xB001, 4, 1, 2);
        Entry(t, 0xB002, 7, 32, entriesAt);
        Put32(t, attributesAt);
        for (const auto& [size, offset] : sizeAndOffset)
            Put32(t, 0x00020002), Put32(t, size), Put32(t, offset), Put32(t, 0);
    }
    Put16(t, 2), Entry(t, 0xB000, 7, 4, 0x30303130), Entry(t, 0xB101, 4, 1, number), Put32(t, 0);
    return Segment(0xE2, QByteArray("MPF\0", 4) + t);
}

// The camera-sized JPEG without its SOI, so an Exif segment can be put after the SOI.
const QByteArray& PhotoBody()
{
    static const QByteArray body = PhotoJpeg().mid(2);
    return body;
}

const QByteArray& CameraJpeg()
{
    static const QByteArray jpeg = QByteArray("\xFF\xD8", 2) + ExifSegment() + PhotoBody();
    return jpeg;
}

const QByteArray& StereoMpo()
{
    static const QByteArray mpo = [] {
        const QByteArray second = QByteArray("\xFF\xD8", 2) + MpfSegment({}, 2) + PhotoBody();
        const QByteArray head = QByteArray("\xFF\xD8", 2) + ExifSegment();
        const int64_t header = head.size() + 8; // FF E2, the length, "MPF\0"
        const uint32_t firstSize = uint32_t(head.size() + MpfSegment({{0, 0}, {0, 0}}, 1).size() + PhotoBody().size());
        const QByteArray first = head + MpfSegment({{firstSize, 0}, {uint32_t(second.size()), uint32_t(firstSize - header)}}, 1) + PhotoBody();
        return first + second;
    }();
    return mpo;
}

void ScanMemory(benchmark::State& state, const QByteArray& bytes, bool expectMpo)
{
    TMPOInfo info;
    for (auto _ : state) {
        TBytesStream stream(bytes);
        const bool mpo = info.ScanForMPF(stream);
        if (mpo != expectMpo || info.Pictures().size() != (expectMpo ? 2u : 1u) || info.Pictures()[0]->CanonMakerNotes->Count() != 1)
            state.SkipWithError("unexpected scan result");
        benchmark::DoNotOptimize(info.Pictures().size());
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void ScanFile(benchmark::State& state, const QByteArray& bytes, bool expectMpo)
{
    const QString path = QDir::temp().filePath(QStringLiteral("quenvaro-metadata-bench.jpg"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    TMPOInfo info;
    for (auto _ : state) {
        if (info.ScanForMPF(path) != expectMpo)
            state.SkipWithError("unexpected scan result");
    }
    QFile::remove(path);
}

void BM_ScanCameraJpeg(benchmark::State& state) { ScanMemory(state, CameraJpeg(), false); }
void BM_ScanStereoMpo(benchmark::State& state) { ScanMemory(state, StereoMpo(), true); }
void BM_ScanCameraJpegFile(benchmark::State& state) { ScanFile(state, CameraJpeg(), false); }
void BM_ScanStereoMpoFile(benchmark::State& state) { ScanFile(state, StereoMpo(), true); }

} // namespace

BENCHMARK(BM_ScanCameraJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanStereoMpo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanCameraJpegFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanStereoMpoFile)->Unit(benchmark::kMicrosecond);
