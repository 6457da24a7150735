// Free Pascal's Classes unit as an implementation of the component stream that none of us wrote:
// tests/fpc/StreamCheck.pas compiled into a test suite's temporary folder, without a shell.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>

// Compiles StreamCheck into `dir` and sets `program` to it; answers why the cross-check must be
// skipped, empty when the program is ready.
inline std::string BuildStreamCheck(const QTemporaryDir& dir, QString& program)
{
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty())
        return "fpc (Free Pascal) is not installed: the cross-check against its Classes unit is skipped";
    QProcess compile;
    compile.start(fpc, {"-v0", "-FE" + dir.path(), "-FU" + dir.path(), QStringLiteral(QV_SOURCE_DIR "/tests/fpc/StreamCheck.pas")});
    if (!compile.waitForFinished(120000) || compile.exitCode() != 0)
        return "fpc could not compile StreamCheck.pas: " + compile.readAll().toStdString();
    program = dir.filePath(QStringLiteral("StreamCheck"));
    return {};
}
