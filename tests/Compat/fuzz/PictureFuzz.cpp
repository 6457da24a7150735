// libFuzzer harness for the picture readers of this layer: the palette BMP reader, icons, the
// "Data" property of pictures and bitmaps, bitmap resources rebuilt from DIBs and the checked
// image decoder below them. Not part of the test build (the test glob leaves out
// fuzz/); the readers pull in most of the layer, so build the libraries with the same sanitizers
// first, for example:
//   cmake -S . -B /tmp/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
//   cmake --build /tmp/fuzz -j2 --target QvCompat
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Widgets) tests/Compat/fuzz/PictureFuzz.cpp -Wl,--start-group \
//     /tmp/fuzz/src/libQv{Compat,PlatformMidi,PlatformUi,Rtl}.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Widgets Qt6PrintSupport alsa) -lz -o picture-fuzz
//   FZ_MODE=b ./picture-fuzz -rss_limit_mb=2048 -malloc_limit_mb=1024 tests/data/images
//     (b: palette BMP reader; p: a picture's "Data" property; i: icon; d: bitmap resource from a
//      DIB; l: an image list's "Bitmap" property, "IL" or older stream, seeds in
//      tests/data/imagelists; q: the image decoder)
// Every input must end in success or one of our exceptions; a crashing input becomes a fixture
// with a test that expects a clean error.
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/ImgList.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ImageCodecs.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "picture-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QGuiApplication(argc, argv);
        RegisterPngImage();
        return a;
    }();
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* mode = std::getenv("FZ_MODE");
    try {
        if (!mode || mode[0] == 'b') {
            TBytesStream stream(bytes);
            QImage surface;
            LoadPalettedBMP(stream, surface);
        } else if (mode[0] == 'p') {
            TBytesStream stream(bytes);
            TPicture picture;
            picture.ReadData(stream);
            if (picture.Graphic()) {
                TMemoryStream out;
                picture.WriteData(out);
            }
        } else if (mode[0] == 'i') {
            TBytesStream stream(bytes);
            TIcon icon;
            icon.LoadFromStream(stream);
            icon.Width();
            TBitmap page(40, 40);
            icon.Draw(*page.FMXBitmap().Canvas(), TRect{0, 0, 40, 40});
            TMemoryStream out;
            icon.SaveToStream(out);
        } else if (mode[0] == 'd') {
            TBytesStream stream(DIBResourceToBMPFile(bytes));
            TBitmap bitmap;
            bitmap.LoadFromStream(stream);
        } else if (mode[0] == 'l') {
            TBytesStream stream(bytes);
            TImageList list;
            list.ReadData(stream);
            TBitmap page(40, 40);
            for (int32_t i = 0; i < list.Count(); ++i)
                list.GetBitmap(i, &page);
        } else {
            QImage surface;
            QString error;
            Ui::DecodeImage(bytes, surface, error);
            Ui::DecodeImageFitted(bytes, QSizeF(64, 48), surface, error);
        }
    } catch (const Exception&) {
    }
    return 0;
}
