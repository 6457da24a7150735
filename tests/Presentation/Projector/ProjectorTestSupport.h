// Shared helpers of the projector tests: solid pictures, pixels read back, the class set-up.
#pragma once

#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Output/ProjectorForm.h"
#include "Platform/Rtl/Persistent.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <functional>

namespace TestSupport {

inline void RegisterProjectorTestClasses()
{
    RegisterRtlClasses();
    RegisterStreamingIdents();
    InitializeForms();
    RegisterProjectorClasses();
}

// A bitmap of one colour (an ARGB value, not premultiplied).
template <class B = TBitmap> B* NewSolid(int32_t w, int32_t h, QRgb argb)
{
    auto* b = new B();
    b->SetSize(w, h);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(argb);
    b->FMXBitmap().Assign(image);
    return b;
}

// The picture of a bitmap (ARGB, not premultiplied).
inline QImage ImageOf(TBitmap& bitmap)
{
    bitmap.ScanLineDone();
    return bitmap.ToImage();
}

// Channels equal within tolerance (alpha included).
inline bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

inline std::string Hex(QRgb v) { return QString::number(v, 16).toStdString(); }

// Serves events until done() or the limit; answers done().
inline bool ServeUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace TestSupport
