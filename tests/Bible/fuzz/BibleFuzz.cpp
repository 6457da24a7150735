// libFuzzer harness for Bible module input from outside: module files, their deciphered text
// (so that the fuzzer reaches the header, book-table and verse parsing without breaking the
// cipher), typed passages and code lists. Not part of the test build (the test glob leaves out
// fuzz/); build it with clang from the library sources the Bible needs, for example:
//   mkdir -p /tmp/biblefuzz && for f in $(find src/Platform src/Compat src/Units src/Core src/Bible -name '*.cpp' ! -path '*/Midi/None/*'); do
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fPIC -Isrc \
//       $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa) -c $f -o /tmp/biblefuzz/$(echo $f | tr / _).o; done
//   (cd /tmp/biblefuzz && /usr/lib/qt6/libexec/rcc --name BibleBooks $OLDPWD/data/BibleBooks/BibleBooks.qrc -o qrc.cpp && \
//     clang++ -std=c++20 -O1 -fPIC $(pkg-config --cflags Qt6Core) -c qrc.cpp -o qrc.o)
//   ar rcs /tmp/biblefuzz/libqv.a /tmp/biblefuzz/*.o
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc -Itests \
//     $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport) tests/Bible/fuzz/BibleFuzz.cpp \
//     -Wl,--start-group /tmp/biblefuzz/libqv.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa nettle) -lz -o bible-fuzz
//   FZ_MODE=p ./bible-fuzz corpus-p tests/data/bible/fuzz
//     f: the input as a module file (deciphered with the module key)
//     p: the input as the plain text of a module (enciphered first, then loaded)
//     t: the input as a typed passage (UTF-8) on a small module with special codes, in German
//        and English; its code list then goes through GetRange and Code2Text
//     c: the input as a code list for GetRange, Code2Text, the lookup and the neighbours
// After loading, every module answers lookups of its own lines and of a few codes. Every input
// must end in success or one of our exceptions; a crashing input goes to tests/data/bible/fuzz/
// with a test in tests/Bible that expects a clean error or a sane result.
#include "Bible/Bible.h"
#include "Bible/BibleModuleKey.h"
#include "Bible/BlowfishCipher.h"
#include "Core/IniData.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

void Exercise(TBible& bible, const QString& codes)
{
    bible.GetRange(codes).AsHTMLForPreview();
    bible.Code2Text(codes);
    bible.FindVerseLine(codes);
    bible.GetNextVerseCode(codes);
    bible.GetPrevVerseCode(codes);
}

void ExerciseModule(TBible& bible)
{
    bible.GetName();
    for (int b = 1; b <= bible.BookCount() && b <= 300; ++b) {
        bible.GetBookNames(b);
        bible.ChapterCount(b);
        bible.FirstChapter(b);
    }
    const int count = bible.Text().Count();
    const int step = count > 64 ? count / 64 : 1;
    for (int line = bible.BibleStart(); line > 0 && line < count; line += step) {
        const QString key = bible.Text().GetStrings(line).left(6);
        Exercise(bible, key);
        Exercise(bible, key + QStringLiteral("-") + key + QStringLiteral("+") + key);
    }
    for (const char* code : {"010100", "0101FF", "2B03..", "2B0310-2B0402", "FF0101", "01\xC2\xA7" "B05", "0103#1"})
        Exercise(bible, QString::fromUtf8(code));
    bible.RandomCode();
}

std::unique_ptr<TBible>& SmallModule()
{
    static std::unique_ptr<TBible> module;
    if (!module) {
        module = std::make_unique<TBible>(
            TBible::EncipherLines({QStringLiteral("#Name=Fuzz"), QStringLiteral("#SpecialCodeCount=2"),
                                   QStringLiteral("#SpecialCode0=0101#1/1/1/1-3/"), QStringLiteral("#SpecialCode1=0102#A/1/2/1/a"),
                                   QStringLiteral("---"), QStringLiteral("1=1. Mose\u00B71Mo\u00B7Gen\u00B7"),
                                   QStringLiteral("70=Sirach\u00B7Sir\u00B7"), QStringLiteral("43=Johannes"), QStringLiteral("---"),
                                   QStringLiteral("0101#1Heading"), QStringLiteral("010101a"), QStringLiteral("010102b"),
                                   QStringLiteral("0102#Aa"), QStringLiteral("010201c"), QStringLiteral("020001p"),
                                   QStringLiteral("020101d"), QStringLiteral("030101e"), QStringLiteral("030303f")}),
            QStringLiteral("fuzz.bib"));
    }
    return module;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int qtArgc = 1;
    static char name[] = "bible-fuzz";
    static char* qtArgv[] = {name, nullptr};
    new QCoreApplication(qtArgc, qtArgv);
    static QTemporaryDir dir;
    static TIniData ini(nullptr, dir.filePath(QStringLiteral("Quenvaro.ini")));
    SetIniData(&ini);
    InitBibleBookNames();
    GetBibleBookNames().LoadLanguage(QStringLiteral("BibleBooks_DE"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* env = std::getenv("FZ_MODE");
    const char mode = env && *env ? *env : 'p';
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        switch (mode) {
        case 'f': {
            TBible bible(bytes, QStringLiteral("fuzz.bib"));
            ExerciseModule(bible);
            break;
        }
        case 'p': {
            TBible bible(TBible::EncipherPlain(bytes), QStringLiteral("fuzz.bib"));
            ExerciseModule(bible);
            break;
        }
        case 't': {
            TBible& bible = *SmallModule();
            for (const char* language : {"Deutsch", "English"}) {
                IniData()->Language = QLatin1String(language);
                const QString passage = QString::fromUtf8(bytes);
                bible.SinglePassageToCode(passage);
                Exercise(bible, bible.MultiPassageToCode(passage));
            }
            break;
        }
        case 'c':
            Exercise(*SmallModule(), QString::fromUtf8(bytes));
            break;
        default:
            break;
        }
    } catch (const Exception&) {
        // a clean refusal
    }
    return 0;
}
