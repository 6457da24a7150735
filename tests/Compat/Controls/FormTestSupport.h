// What the form and control tests share: waiting on the event loop with a limit, and a
// component written as form text.
#pragma once

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace FormTestSupport {

// Runs the event loop until done answers True; False after ms milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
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

// The root component written by the writer and turned into form text.
inline QByteArray WriteFormText(TComponent* root)
{
    TBytesStream binary;
    {
        TWriter writer(binary);
        writer.WriteRootComponent(root);
    }
    binary.SetPosition(0);
    TBytesStream text;
    ObjectBinaryToText(binary, text);
    return text.Bytes();
}

} // namespace FormTestSupport
