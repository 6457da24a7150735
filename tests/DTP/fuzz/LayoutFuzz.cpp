// libFuzzer harness for the stage-layout reader: the whole layout text into a document (pages,
// shapes, every member reader and the colour texts), written back and read again, the single
// page's stream, and the clipboard's shape stream. Not part of the test build (the test glob
// leaves out fuzz/); build it with clang from every library source, for example:
//   mkdir -p /tmp/dtpfuzz && for f in $(find src -name '*.cpp' ! -path 'src/App/*' ! -path '*/Midi/None/*'); do
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fPIC -Isrc \
//       $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Network Qt6Pdf alsa nettle) \
//       -c $f -o /tmp/dtpfuzz/$(echo $f | tr / _).o; done
//   ar rcs /tmp/dtpfuzz/libqv.a /tmp/dtpfuzz/*.o
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc -Itests \
//     $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets) tests/DTP/fuzz/LayoutFuzz.cpp \
//     -Wl,--start-group /tmp/dtpfuzz/libqv.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Network Qt6Pdf alsa nettle x11) -lz -o layout-fuzz
//   FZ_MODE=d QT_QPA_PLATFORM=offscreen ./layout-fuzz corpus-d tests/data/dtp
//     d: the input as a layout file: loaded, saved, loaded again (the second save must equal the
//        first), and the first page painted into a small bitmap
//     p: the input as one page's stream
//     c: the input as a shape's component stream (as the clipboard hands it over), into each
//        registered shape class
// Every input must end in success or one of our exceptions; a crashing input goes to
// tests/data/dtp/fuzz/ with a test in tests/DTP that expects a clean error.
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsLayer.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "DTP/DtpDocument.h"
#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"

#include <QApplication>

#include <cstdlib>

using namespace QVdtp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "layout-fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        InitializeGraphicsLayer();
        RegisterDtpClasses();
        return a;
    }();
    (void)app;
    static const char mode = [] {
        const char* m = std::getenv("FZ_MODE");
        return m && *m ? *m : 'd';
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        switch (mode) {
        case 'd': {
            TdtpDocument doc;
            doc.SetBounds(0, 0, 64, 36);
            doc.LoadFromBytes(input);
            const QByteArray once = doc.SaveToBytes();
            TdtpDocument again;
            again.LoadFromBytes(once);
            if (again.SaveToBytes() != once)
                std::abort(); // what we write must read back to itself
            doc.ZoomPageNoAspect();
            TBitmap target(64, 36);
            target.Canvas().BeginScene();
            doc.PaintTo(target.Canvas());
            target.Canvas().EndScene();
            break;
        }
        case 'p': {
            TdtpDocument doc;
            TBytesStream stream(input);
            doc.CurrentPage()->LoadFromStream(stream);
            break;
        }
        case 'c':
            for (const TClassInfo* cls : RegisteredShapes().Classes()) {
                std::unique_ptr<TShape> shape(static_cast<TShape*>(cls->CreateInstance()));
                TBytesStream stream(input);
                try {
                    LoadPersistentFromStream(shape.get(), stream);
                } catch (const Exception&) {
                }
            }
            break;
        default: break;
        }
    } catch (const Exception&) {
    }
    return 0;
}
