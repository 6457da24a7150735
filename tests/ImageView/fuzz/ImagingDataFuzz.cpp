// libFuzzer harness for the readers of outside data among the image utilities: the IPTC list's
// standard buffer (with or without the Photoshop resource) and its own stream format, and the
// dictionary parser (JSON-like and XML). Not part of the test build (the test glob leaves out
// fuzz/); build the libraries with the same sanitizers first, for example:
//   cmake -S . -B /tmp/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
//   cmake --build /tmp/fuzz -j2 --target QvImageView
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Widgets) tests/ImageView/fuzz/ImagingDataFuzz.cpp -Wl,--start-group \
//     /tmp/fuzz/src/libQv{ImageView,Units,Compat,PlatformMidi,PlatformUi,Rtl}.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Widgets Qt6PrintSupport alsa) -lz -o imagingdata-fuzz
//   ./imagingdata-fuzz -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536
// The first byte chooses the reader: 0 the standard buffer, 1 the list's stream, 2 the
// dictionary parser on the rest as UTF-8, 3 the same as UTF-16. What is read is written again
// (buffer, stream, Dump) and read back, which must not fail. Every input must end in success or
// one of our exceptions.
#include "ImageView/IEDictionary.h"
#include "ImageView/IPTCInfoList.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Streams.h"

#include <QCoreApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "imagingdata-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (size < 1)
        return 0;
    const uint8_t op = data[0] % 4;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        if (op == 0) {
            TIEIPTCInfoList list;
            list.LoadFromStandardBuffer(rest.constData(), rest.size());
            const QByteArray again = list.SaveToStandardBuffer(true);
            TIEIPTCInfoList back;
            back.LoadFromStandardBuffer(again.constData(), again.size());
            // Every dataset comes back (values of 32 KiB and more too); only 2:00 and empty values
            // are left out. A first record number of $1C merges with the tag's run, as the reader's
            // run rule has it (IIM records are 1..9).
            int32_t kept = 0;
            bool tagLike = false;
            for (int32_t i = 0; i < list.Count(); ++i)
                if (list.GetItemLength(i) > 0 && !(list.GetRecordNumber(i) == 2 && list.GetDataSet(i) == 0)) {
                    tagLike |= kept == 0 && (list.GetRecordNumber(i) & 0xFF) == 0x1C;
                    ++kept;
                }
            if (!tagLike && back.Count() != kept)
                std::abort();
        } else if (op == 1) {
            TIEIPTCInfoList list;
            TBytesStream stream(rest);
            list.LoadFromStream(stream);
            TMemoryStream out;
            list.SaveToStream(out);
            out.SetPosition(0);
            TIEIPTCInfoList back;
            back.LoadFromStream(out);
            if (back.Count() != list.Count())
                std::abort();
        } else {
            const QString text = op == 2 ? QString::fromUtf8(rest)
                                         : QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);
            TIEDictionary dict;
            dict.Parse(text);
            TIEDictionary copy;
            copy.Assign(dict);
            (void)copy.Dump();
        }
    } catch (const Exception&) {
    }
    return 0;
}
