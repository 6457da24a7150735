// libFuzzer harness for the zip archive reader: open, list, search and extract to memory, through
// the archive object and the component, with the default extraction limits. Not part of the test
// build (the test glob leaves out fuzz/); build it with clang, for example (libQvRtl.a from a build
// with the same sanitizers, see PictureFuzz.cpp):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Core) tests/Compat/fuzz/ZipFuzz.cpp src/Compat/WinApi/{ZipFile,ZipForge}.cpp \
//     /tmp/fuzz/src/libQvRtl.a $(pkg-config --libs Qt6Core) -lz -o zip-fuzz
//   ./zip-fuzz -rss_limit_mb=2048 -malloc_limit_mb=1024 tests/data/zip
// Every input must end in success or one of our exceptions; a crashing input becomes a fixture
// with a test that expects a clean error.
#include "Compat/WinApi/ZipFile.h"
#include "Compat/WinApi/ZipForge.h"
#include "Platform/Rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TBytesStream stream(bytes);
        TZipFile zip;
        zip.Open(&stream, TZipMode::zmRead);
        for (int i = 0; i < zip.FileCount(); ++i) {
            zip.FileName(i);
            zip.FileComment(i);
            zip.ModifiedDateTime(i);
            try {
                TZipHeader local;
                std::unique_ptr<TStream> entry = zip.Read(i, local);
                // Read to the end: an entry of unknown size reports 0 as its size.
                char block[65536];
                while (entry->Read(block, sizeof block) > 0) {
                }
            } catch (const EZipFormatError&) {
            }
        }
    } catch (const Exception&) {
    }
    try {
        TBytesStream stream(bytes);
        TZipForge forge;
        forge.OpenReadOnly(stream);
        TZFArchiveItem item;
        for (bool found = forge.FindFirst(QStringLiteral("*.*"), item); found; found = forge.FindNext(item)) {
            TMemoryStream out;
            try {
                forge.ExtractToStream(item.StoredPath + item.FileName, out);
            } catch (const EZipFormatError&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
