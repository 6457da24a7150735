// Runs the event loop until a condition holds or the limit passes (false then).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace TestSupport {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace TestSupport
