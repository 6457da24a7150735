// libFuzzer harness for the picture readers of the image components: loads through the image
// input/output at every scale, the size probe, and the stored picture data of the graphic
// classes. Not part of the test build (the test glob leaves out fuzz/); build the libraries
// with the same sanitizers first, for example:
//   cmake -S . -B /tmp/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
//   cmake --build /tmp/fuzz -j2 --target QvImageView
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Widgets) tests/ImageView/fuzz/ImageIOFuzz.cpp -Wl,--start-group \
//     /tmp/fuzz/src/libQv{ImageView,Units,Compat,PlatformMidi,PlatformUi,Rtl}.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Widgets Qt6PrintSupport alsa) -lz -o imageio-fuzz
//   ./imageio-fuzz -rss_limit_mb=2048 -malloc_limit_mb=1024 tests/data/images
// The first byte chooses the operation: 0-4 a load at that scale (AUTOCALC with a requested
// 64 × 48 when even, 0 × 0 when odd), 5 the size probe, 6 the stored data of a graphic.
// Every input must end in success or one of our exceptions; a crashing input becomes a fixture
// with a test that expects a clean error.
#include "Compat/Graphics/Graphic.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnIO.h"
#include "Platform/Rtl/Streams.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "imageio-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < 1)
        return 0;
    const uint8_t op = data[0] % 7;
    TBytesStream stream(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    try {
        if (op <= 4) {
            TIEBitmap bitmap;
            TImageEnIO io;
            io.SetAttachedBitmap(&bitmap);
            io.Params().SetJPEG_Scale(TIOJPEGScale(op));
            if (data[0] % 2 == 0) {
                io.Params().SetWidth(64);
                io.Params().SetHeight(48);
            }
            io.LoadFromStream(stream);
            TMemoryStream out;
            io.SaveToStream(out, ioPNG);
        } else if (op == 5) {
            TImageEnIO io;
            io.ParamsFromStreamOther(stream);
        } else {
            TIEBMPImage graphic;
            graphic.ReadData(stream);
            TMemoryStream out;
            graphic.WriteData(out);
        }
    } catch (const Exception&) {
    }
    return 0;
}
