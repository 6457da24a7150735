// libFuzzer harness for the readers of outside files in this folder: the Mach-O reader, the ELF
// build-id reader and the link-map and crash-log parsers. Not part of the test build (the test
// glob leaves out fuzz/); build it with clang, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc $(pkg-config --cflags Qt6Core) \
//     tests/Units/fuzz/ReadersFuzz.cpp src/Units/MachReader.cpp src/Units/ExecutableIdentity.cpp \
//     src/Units/LinkMaps.cpp src/Platform/Rtl/Streams.cpp $(pkg-config --libs Qt6Core) -o readers-fuzz
//   FZ_MODE=m ./readers-fuzz tests/data/macho     (m: Mach-O, e: ELF, l: link map and crash log)
// Every input must end in success or one of our exceptions; a crashing input goes to
// tests/data/fuzz/ with a test that expects a clean error.
#include "Units/ExecutableIdentity.h"
#include "Units/LinkMaps.h"
#include "Units/MachReader.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("readers-fuzz-%1").arg(getpid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const char* mode = std::getenv("FZ_MODE");
    try {
        if (!mode || mode[0] == 'm') {
            TMachPatcher patcher;
            patcher.LoadFromFile(path);
            patcher.ExtractResources(path);
            patcher.ExtractResources64(path);
            QString out;
            patcher.PrintLCSymtab(path, out);
        } else if (mode[0] == 'e') {
            ReadElfBuildId(path);
        } else {
            TQVMapFile map;
            map.LoadFromFile(path);
            map.GetFunctionNameWithLineNr(0x401105);
            TQVOSXCrashLog log;
            log.LoadFromFile(path);
            log.MergeWithMapFile(map);
            log.MergeDeadlockWithMapFile(map);
            log.LoadFromFile(path);
            log.MergeWithLogFile(map);
            log.LoadFromFile(path);
            log.MergeWithStartUpDebug(map);
        }
    } catch (const Exception&) {
    }
    return 0;
}
