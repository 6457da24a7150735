// Shared helpers of the Bible tests: the Python oracle, a settings object with the interface
// language, the program-wide book names, and modules written from plain lines under a test
// passphrase (the built-in one appears in no test).
#pragma once

#include "Bible/Bible.h"
#include "Bible/BibleModuleKey.h"
#include "Core/IniData.h"
#include "Units/TextUtils.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest prints texts readably in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "\n  " << list.join(QStringLiteral("\n  ")).toStdString();
}

inline QString BibleTestData(const QString& name)
{
    return QStringLiteral(QV_TEST_DATA "/bible/") + name;
}

// Runs tests/data/bible/bf_oracle.py with the mode and the lines on its input; its output lines.
inline QStringList RunPythonOracle(const QString& mode, const QStringList& lines)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {BibleTestData(QStringLiteral("bf_oracle.py")), mode});
    python.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The passphrase the module tests encipher with.
inline QString TestPassphrase() { return QStringLiteral("test passphrase"); }

// Settings, book names and the test passphrase for one test; all undone afterwards.
class BibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Ini = std::make_unique<TIniData>(nullptr, Dir.filePath(QStringLiteral("Quenvaro.ini")));
        SetIniData(Ini.get());
        SetLanguage(QStringLiteral("Deutsch"), QStringLiteral("BibleBooks_DE"));
        SetModuleKeyLiteral(Internal::StrToDigitGroups(TestPassphrase().toLatin1()));
    }
    void TearDown() override
    {
        SetModuleKeyLiteral(QByteArray());
        DoneBibleBookNames();
        SetIniData(nullptr);
    }
    // The interface language and its book-name table.
    void SetLanguage(const QString& language, const QString& table)
    {
        Ini->Language = language;
        InitBibleBookNames();
        GetBibleBookNames().LoadLanguage(table);
    }
    // A module from plain lines (written as the Bible list writes them).
    std::unique_ptr<TBible> Module(const QStringList& lines)
    {
        return std::make_unique<TBible>(TBible::EncipherLines(lines), QStringLiteral("test.bib"));
    }
    std::unique_ptr<TBible> ModuleFromPlain(const QByteArray& plain)
    {
        return std::make_unique<TBible>(TBible::EncipherPlain(plain), QStringLiteral("test.bib"));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TIniData> Ini;
};
