// libFuzzer harness for the readers of stored files in this folder: compound files, INI text,
// XML property lists, UTF-7 values and component streams (binary and text form). Not part of the test build (the test glob leaves out
// fuzz/); build it with clang, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc -Itests $(pkg-config --cflags Qt6Core) \
//     tests/Units/fuzz/StorageFuzz.cpp src/Units/{StructuredStorage,SafeSave,HandleStream,IniFiles,PreferenceFiles,Utf7Text,TextEncodings,ComponentStreaming,JsCollection}.cpp \
//     src/App/Schedule/ScheduleItems.cpp src/Platform/Rtl/*.cpp src/Compat/WinApi/HandleTable.cpp $(pkg-config --libs Qt6Core) -lz -o storage-fuzz
//   FZ_MODE=s ./storage-fuzz tests/data/storage     (s: compound file, S: the same with its checksum
//                                                    made right, i: INI, p: property list, u: UTF-7,
//                                                    c: component stream, e.g. on tests/data/streaming,
//                                                    also read as a schedule with "Data" and "Lang")
// Every input must end in success or one of our exceptions; a crashing input goes to
// tests/data/fuzz/ with a test that expects a clean error.
#include "Units/IniFiles.h"
#include "Units/PreferenceFiles.h"
#include "Units/StructuredStorage.h"
#include "Units/Utf7Text_p.h"
#include "Units/ComponentStreaming.h"
#include "App/Schedule/ScheduleItems.h"
#include "../StreamingSamples.h"

#include <cstdlib>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* mode = std::getenv("FZ_MODE");
    static const bool registered = [] {
        RegisterRtlClasses();
        return true;
    }();
    (void)registered;
    try {
        if (!mode || mode[0] == 's' || mode[0] == 'S') {
            // "S" puts the right checksum at the end first, so that the entries behind it are
            // reached (with "s" almost every input stops at the checksum).
            QByteArray image = bytes;
            if (mode && mode[0] == 'S' && image.size() >= 4) {
                const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(image.constData()),
                                        uInt(image.size() - 4));
                for (int i = 0; i < 4; ++i)
                    image[image.size() - 4 + i] = char((crc >> (8 * i)) & 0xFF);
            }
            TGpStructuredStorage::TEntries entries = TGpStructuredStorage::Parse(image, QStringLiteral("fuzz"));
            TGpStructuredStorage::Serialize(entries);
        } else if (mode[0] == 'i') {
            TIniEncoding found;
            bool mark = false;
            TMemIniFile ini(QString{});
            ini.SetText(Internal::DecodeIniText(bytes, TIniEncoding::ieDetect, &found, &mark));
            ini.ReadString(QStringLiteral("General"), QStringLiteral("Name"), QString());
            ini.WriteString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral("x"));
            ini.Text();
        } else if (mode[0] == 'c') {
            // A schedule file: read strictly and tolerantly, then written in both forms.
            try {
                TBytesStream stream(bytes);
                TAblaufPlanItems schedule;
                schedule.LoadFromStream(stream);
                TMemoryStream out;
                schedule.SetBinary(true);
                schedule.SaveToStream(out);
                schedule.SetBinary(false);
                schedule.SaveToStream(out);
            } catch (const Exception&) {
            }
            {
                TBytesStream stream(bytes);
                TAblaufPlanItems schedule;
                schedule.LoadFromStreamTolerant(stream);
                TMemoryStream out;
                schedule.SaveToStream(out);
            }
            // The whole path of a store: class name, load into an object and into a stored
            // collection, and the loaded object written again in both forms.
            TBytesStream stream(bytes);
            ReadPersistentClassName(stream);
            TSample sample;
            LoadPersistentFromStream(&sample, stream);
            TMemoryStream out;
            SavePersistentToStream(&sample, out);
            SavePersistentToStream(&sample, out, true);
            TBytesStream again(bytes);
            TSampleItems items;
            LoadPersistentFromStream(&items, again);
        } else if (mode[0] == 'p') {
            Internal::WritePropertyList(Internal::ReadPropertyList(bytes, QStringLiteral("fuzz")));
        } else {
            Internal::EncodeUtf7(Internal::DecodeUtf7(bytes));
        }
    } catch (const Exception&) {
    }
    return 0;
}
