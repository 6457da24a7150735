// libFuzzer harness for the settings readers: the structured settings "IniSFS.cfg" (binary or
// text form) loaded through TIniSFS, "Quenvaro.ini" through TIniData and "ShortCuts.ini" through
// TKeyboardShortCuts. Not part of the test build (the test glob leaves out fuzz/); build the
// libraries with the same sanitizers first (see tests/Compat/fuzz/PictureFuzz.cpp, target QvCore),
// then for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Widgets) tests/Core/fuzz/SettingsFuzz.cpp -Wl,--start-group \
//     /tmp/fuzz/src/libQv{Core,Units,Compat,PlatformMidi,PlatformUi,Rtl}.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Widgets Qt6PrintSupport alsa) -lz -o settings-fuzz
//   FZ_MODE=s ./settings-fuzz tests/data/settings   (s: IniSFS.cfg, i: Quenvaro.ini, k: ShortCuts.ini)
// The files go to a private temporary folder. Every input must load, or (IniSFS.cfg only) raise
// EReadError; anything else aborts. A crashing input becomes a fixture with a test.
#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/ShortCuts.h"
#include "Core/StructuredSettings.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/StructuredStorage.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <typeinfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "settings-fuzz";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir* root = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        auto* dir = new QTemporaryDir;
        qputenv("HOME", QFile::encodeName(dir->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), dir->path() + u'/'}));
        new TDialogAnswers(); // answers every dialog for the whole run
        RegisterStreamingIdents();
        return dir;
    }();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* mode = std::getenv("FZ_MODE");
    auto write = [&](const QString& path) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    };
    auto readBack = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    try {
        if (!mode || mode[0] == 's') {
            // A container that cannot be created works in memory, which keeps the runs fast.
            static TGpStructuredStorageEx* config =
                new TGpStructuredStorageEx(root->filePath(QStringLiteral("missing/QVConfig.sfs4")));
            config->Storage().WriteFile(IniSFSFileName, bytes);
            TIniSFS settings(config);
            try {
                settings.Load();
            } catch (const EReadError&) {
                return 0; // the one error a damaged stream may raise
            }
            settings.Save(); // what was loaded is written again, and reads back whole
            TIniSFS again(config);
            again.Load();
            if (!again.LoadDamage().isEmpty())
                qFatal("saved settings read back damaged: %s", qPrintable(again.LoadDamage()));
        } else if (mode[0] == 'i') {
            const QString path = root->filePath(QStringLiteral("Quenvaro.ini"));
            write(path);
            // Saving what was loaded is stable: a second load and save writes the same text. The
            // credential lines are left out of the comparison: a credential key repeated in
            // [Remote] keeps its later copies in the file for as many saves as it has copies
            // (each save deletes the first copy only).
            auto text = [&readBack](const QString& file) {
                const QByteArray bytes = readBack(file);
                QStringList lines = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                                        .split(u'\n');
                lines.removeIf([](const QString& line) {
                    const QString key = line.section(u'=', 0, 0).trimmed().toLower();
                    return key == u"user" || key == u"pass" || key == u"clientuser" || key == u"clientpass";
                });
                return lines.join(u'\n');
            };
            TIniData(nullptr, path).Save();
            const QString saved = text(path);
            TIniData(nullptr, path).Save();
            const QString again = text(path);
            if (again != saved)
                qFatal("Quenvaro.ini changes when loaded and saved again:\n%s\n----\n%s", qPrintable(saved), qPrintable(again));
        } else {
            static TKeyboardShortCuts* table = [] {
                auto* t = new TKeyboardShortCuts;
                t->New(QStringLiteral("Logo"), QStringLiteral("&Logo"));
                t->New(QStringLiteral("Black"), QStringLiteral("Black screen"));
                return t;
            }();
            const QString path = root->filePath(QStringLiteral("ShortCuts.ini"));
            write(path);
            table->LoadFromFile(path);
            table->SaveToFile(path);
            const QByteArray saved = readBack(path);
            table->LoadFromFile(path);
            table->SaveToFile(path);
            if (readBack(path) != saved)
                qFatal("ShortCuts.ini changes when loaded and saved again");
        }
    } catch (const Exception& e) {
        // The program reads these files at start-up: any other error stops it.
        qFatal("%s: %s", typeid(e).name(), qPrintable(e.Message()));
    }
    return 0;
}
