// Helpers of the storage tests: files read back, outside tools run without a shell, fixtures.
#pragma once

#include "UnitsTestSupport.h"

#include <QStringList>

inline const QString kStorageFixtures = QStringLiteral(QV_TEST_DATA "/storage/");

// A file's bytes, or "<missing>" when it cannot be read.
inline QByteArray ReadTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a tool found on PATH (no shell) and answers its standard output; a failing run fails the
// test. *found (when given) tells whether the tool is installed; without it a missing tool fails.
inline QByteArray RunTool(const QString& tool, const QStringList& args, bool* found = nullptr)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (found)
        *found = !program.isEmpty();
    if (program.isEmpty()) {
        if (!found)
            ADD_FAILURE() << tool.toStdString() << " is not installed";
        return QByteArray();
    }
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}
