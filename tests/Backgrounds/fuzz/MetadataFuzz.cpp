// libFuzzer harness for the picture metadata reader: the marker scan of JPEG and MPO files with
// every picture's directories, maker notes and listings, and single tag directories in both byte
// orders. Not part of the test build (the test glob leaves out fuzz/); build the libraries with
// the same sanitizers first, for example:
//   cmake -S . -B /tmp/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
//   cmake --build /tmp/fuzz -j2 --target QvBackgrounds
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Widgets) tests/Backgrounds/fuzz/MetadataFuzz.cpp -Wl,--start-group \
//     /tmp/fuzz/src/libQv{Backgrounds,ImageView,Units,Compat,PlatformMidi,PlatformUi,Rtl}.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Widgets Qt6PrintSupport Qt6Pdf alsa) -lz -o metadata-fuzz
//   ./metadata-fuzz -rss_limit_mb=2048 -malloc_limit_mb=512 tests/data/mpo tests/data/fuzz/metadata
// The first byte chooses: even, the marker scan of the rest; odd, one directory of the rest
// read with base 0 (bit 1: big-endian) into each kind of list and listed. Every input must end
// in success or one of our exceptions; a crashing input becomes a fixture in
// tests/data/fuzz/metadata with a test that expects a clean error.
#include "Backgrounds/MPOInfo.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"

#include <cstdio>

namespace {

void List(const TTiffTagList& list)
{
    TStringList lines;
    try {
        list.GetAsStrings(lines);
    } catch (const Exception&) {
    }
}

void Directory(const QByteArray& bytes, TEndian endian)
{
    TExifTiffTagList ifd0;
    TExifAttributesList attributes;
    TInterOperabilityList interop;
    TMPOTiffTagList mpo;
    TFujiMakerNotes fuji;
    TCanonMakerNotes canon;
    TPanasonicMakerNotes panasonic;
    TSonyMakerNotes sony;
    TTiffTagList* lists[] = {&ifd0, &attributes, &interop, &mpo, &fuji, &canon, &panasonic, &sony};
    for (TTiffTagList* list : lists) {
        TBytesStream stream(bytes);
        list->Endian = endian;
        try {
            list->ReadIFDBlock(stream, 0);
        } catch (const Exception&) {
        }
        List(*list);
        for (int i = 0; i < list->Count(); ++i) {
            const uint16_t tag = list->Conv16(list->Items(i)->IdTag);
            try {
                list->GetValueFloat(tag);
            } catch (const Exception&) {
            }
            try {
                list->GetValueLongX(tag, 5);
            } catch (const Exception&) {
            }
        }
    }
    try {
        fuji.GetFacePositions(3);
        fuji.ParallaxFlagsAsString();
        interop.InteroperabilityIndex();
    } catch (const Exception&) {
    }
}

void Scan(const QByteArray& bytes)
{
    TMPOInfo info;
    TBytesStream stream(bytes);
    try {
        info.ScanForMPF(stream);
    } catch (const Exception&) {
    }
    for (const auto& picture : info.Pictures()) {
        List(*picture->EXIF);
        List(*picture->EXIFAttributes);
        List(*picture->Interoperability);
        List(*picture->FujiMakerNotes);
        List(*picture->CanonMakerNotes);
        List(*picture->PanasonicMakerNotes);
        List(*picture->SonyMakerNotes);
    }
    for (int i = 0; i < int(info.Entries().size()); ++i) {
        info.ImageStart(i);
        info.ImageStop(i);
    }
    for (int i = 0; i < info.AttributeIFDCount(); ++i) {
        TStringList lines;
        try {
            info.GetAttributesAsStrings(i, lines);
        } catch (const Exception&) {
        }
    }
    try {
        info.Parallax(); // a parallax entry of another type raises, as every getter does
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }(); // the reader's log lines
    (void)quiet;
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) == 0)
        Scan(bytes);
    else
        Directory(bytes, (data[0] & 2) ? TEndian::big : TEndian::little);
    return 0;
}
