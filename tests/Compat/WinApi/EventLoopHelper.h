// A real Qt event loop for tests: runs until a handler calls Quit or a guard time passes. The
// guard is one single-shot timer, so nothing else wakes the loop: a message that only arrives
// because some other event happened to come along is caught as a time-out.
#pragma once

#include <QEventLoop>
#include <QTimer>

class TTestLoop {
public:
    // True when Quit was called, false when the guard time passed first.
    bool Run(int guardMs = 5000)
    {
        if (FQuit)
            return true;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &FLoop, [this] {
            FTimedOut = true;
            FLoop.quit();
        });
        guard.start(guardMs);
        FLoop.exec();
        return !FTimedOut;
    }
    void Quit()
    {
        FQuit = true;
        FLoop.quit();
    }

private:
    QEventLoop FLoop;
    bool FQuit = false;
    bool FTimedOut = false;
};
