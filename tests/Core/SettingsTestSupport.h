// A private home for the settings tests: HOME and the XDG folders in a temporary folder, the
// settings folder given as on the command line, no settings objects left from other tests.
#pragma once

#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/Folders.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Units/UnitsTestSupport.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Home = Root.filePath(QStringLiteral("home"));
        QDir().mkpath(Home + QStringLiteral("/Documents"));
        Env.Set("HOME", QFile::encodeName(Home));
        Env.Set("XDG_CONFIG_HOME", QFile::encodeName(Home + QStringLiteral("/.config")));
        Env.Set("XDG_DATA_HOME", QFile::encodeName(Root.filePath(QStringLiteral("data"))));
        Env.Set("XDG_DATA_DIRS", QFile::encodeName(Root.filePath(QStringLiteral("system"))));
        AppData = Root.filePath(QStringLiteral("settings/"));
        QDir().mkpath(AppData);
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), AppData}));
        Internal::ResetRememberedFolders();
        SetIniData(nullptr);
        Answers.emplace();
        Answers->OnShown = [this](const TShownDialog& shown) { Messages << shown.Text; };
        OldUmask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(OldUmask);
        Answers.reset();
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
        Internal::ResetRememberedFolders();
    }

    static mode_t ModeOf(const QString& path)
    {
        struct stat st{};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }
    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // An INI text as "Quenvaro.ini" holds it: UTF-16 LE with a byte-order mark.
    static QByteArray Utf16(const QString& text)
    {
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }

    QTemporaryDir Root;
    QString Home, AppData;
    QStringList Messages;
    std::optional<TDialogAnswers> Answers; // records the messages shown
    TEnvGuard Env;
    mode_t OldUmask = 022;
};
