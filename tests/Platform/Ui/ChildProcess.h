// Test support: runs this test program again as a child with a test filter and environment
// (another Qt platform, a display), and starts a private Xvfb server for tests that need X.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace TestSupport {

// Set in the environment of a child run; child-only tests skip without it.
inline const char* const ChildVariable = "QV_TEST_CHILD";

inline bool IsChild() { return qEnvironmentVariableIsSet(ChildVariable); }

struct TChildResult {
    int ExitCode = -1;
    QString Output;
};

// Runs this program with --gtest_filter=filter and the variables added to the environment.
// Limits only catch a hung child: a loaded machine runs the children slowly.
inline TChildResult RunSelf(const QString& filter, const QProcessEnvironment& extra, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    TChildResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.Output = QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(timed out)");
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Runs this program on another Qt platform (and display) with the filter.
inline TChildResult RunSelfOn(const QString& filter, const QString& platform, const QString& display = QString(),
                              int timeoutMs = 120000)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    return RunSelf(filter, env, timeoutMs);
}

// The offscreen platform with the two screens of tests/data/screens/two-screens.json.
inline QString TwoOffscreenScreens()
{
    return QStringLiteral("offscreen:configfile=" QV_TEST_DATA "/screens/two-screens.json");
}

// A private X server on a free display number; stopped when the object goes.
class TXvfb {
public:
    // Empty Display() when Xvfb is missing or did not start; Reason() says why.
    TXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            FReason = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
            return;
        }
        for (int attempt = 0; attempt < 8 && FDisplay.isEmpty(); ++attempt) {
            const int n = 200 + int(QRandomGenerator::global()->bounded(3000));
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            FProcess.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
            if (!FProcess.waitForStarted(3000))
                continue;
            // Ready when its socket exists; a server that exits lost the number to another one.
            for (int i = 0; i < 100; ++i) {
                if (FProcess.state() != QProcess::Running)
                    break;
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    FDisplay = QStringLiteral(":%1").arg(n);
                    break;
                }
                QThread::msleep(50);
            }
            if (FDisplay.isEmpty() && FProcess.state() == QProcess::Running) {
                FProcess.kill();
                FProcess.waitForFinished();
            }
        }
        if (FDisplay.isEmpty())
            FReason = QStringLiteral("Xvfb did not start");
    }
    ~TXvfb()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(3000)) {
                FProcess.kill();
                FProcess.waitForFinished();
            }
        }
    }
    const QString& Display() const { return FDisplay; }
    const QString& Reason() const { return FReason; }

private:
    QProcess FProcess;
    QString FDisplay;
    QString FReason;
};

// Runs this program on the xcb platform of a private Xvfb with the filter. False (and the
// reason) when Xvfb or one of the tools is missing or the server did not start.
inline bool RunSelfOnXvfb(const QString& filter, const QStringList& tools, TChildResult& result, QString& reason)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            // Most tools come in a package of their own name; the X utilities come together.
            const bool xUtility = tool == QLatin1String("xwininfo") || tool == QLatin1String("xprop");
            const QString package = xUtility ? QStringLiteral("x11-utils") : tool;
            reason = tool + QStringLiteral(" is not installed (Debian package ") + package + QStringLiteral(")");
            return false;
        }
    }
    TXvfb xvfb;
    if (xvfb.Display().isEmpty()) {
        reason = xvfb.Reason();
        return false;
    }
    result = RunSelfOn(filter, QStringLiteral("xcb"), xvfb.Display());
    return true;
}

// Runs an X tool while this program keeps serving its X connection (the tool may wait on this
// program's windows or clipboard). Waits on the finished signal: a QProcess reaped while events
// are processed is no longer "finishing", so polling waitForFinished() could spin for ever.
// A tool still running after the limit is killed and reported.
struct TToolResult {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Output;
};

inline TToolResult RunToolServingEvents(const QString& tool, const QStringList& arguments, int timeoutMs = 20000)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    p.start(tool, arguments);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    TToolResult r;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
    } else {
        r.Finished = p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart;
        r.ExitCode = r.Finished ? p.exitCode() : -1;
    }
    r.Output = p.readAllStandardOutput();
    return r;
}

// Runs xclip with the arguments while this program keeps serving the clipboard; its output.
inline QByteArray RunXclip(const QStringList& arguments)
{
    return RunToolServingEvents(QStringLiteral("xclip"), arguments, 5000).Output;
}

// xclip as the clipboard's owner offering the bytes (written to file first) under the target,
// serving until the object goes; waits until arrived() says the program sees them.
class TXclipOwner {
public:
    TXclipOwner(const QString& target, const QByteArray& bytes, const QString& file, const std::function<bool()>& arrived)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        FProcess.setStandardInputFile(file);
        FProcess.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        EXPECT_TRUE(FProcess.waitForStarted(3000));
        for (int i = 0; i < 250 && !arrived(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    ~TXclipOwner()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }

private:
    QProcess FProcess;
};

} // namespace TestSupport
