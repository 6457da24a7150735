// Helpers of the Units tests: Python as an outside reference, environment and file set-up.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

#include "Units/EnvGuard.h"

// Failure messages show texts as UTF-8.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Runs a Python script (no shell): stdin in, stdout out. A missing python3 fails the test that
// needs it (python3 is a listed dependency).
inline QByteArray RunPython(const QString& script, const QByteArray& input = QByteArray())
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is not installed";
        return QByteArray();
    }
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// Writes a file for a test; failures fail the test.
inline void WriteTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}
