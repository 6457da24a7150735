// What the layout tests share: the registered classes, the pinned test font, a bitmap to draw
// on, a document of a given client size, and running outside tools.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsLayer.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "DTP/DtpDocument.h"
#include "Presentation/MarkupTestSupport.h"
#include "Platform/Ui/ChildProcess.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace DtpTest {

// The pinned Liberation Sans file under a family name no installed font has.
using MarkupTest::Family;

inline void Register()
{
    InitializeGraphicsLayer();
    QVdtp::RegisterDtpClasses();
}

// A bitmap whose canvas is in a scene.
struct TDrawing {
    TBitmap Bitmap;
    TDrawing(int w, int h) : Bitmap(w, h)
    {
        Canvas().BeginScene();
        Canvas().Clear(0xFFFFFFFF);
    }
    ~TDrawing()
    {
        if (Canvas().Context())
            Canvas().EndScene();
    }
    TCanvasQuartzEx& Canvas() { return Bitmap.Canvas(); }
    QImage Image()
    {
        Canvas().EndScene();
        QImage image = Bitmap.ToImage().convertToFormat(QImage::Format_RGB32);
        Canvas().BeginScene();
        return image;
    }
};

// A document whose client area is w × h pixels.
inline std::unique_ptr<QVdtp::TdtpDocument> MakeDocument(int w = 960, int h = 540)
{
    Register();
    auto doc = std::make_unique<QVdtp::TdtpDocument>();
    doc->SetBounds(0, 0, w, h);
    return doc;
}

// Draws the document into a new picture of its client size.
inline QImage Render(QVdtp::TdtpDocument& doc)
{
    TDrawing d(doc.ClientWidth(), doc.ClientHeight());
    doc.PaintTo(d.Canvas());
    return d.Image();
}

inline QString Which(const QString& tool) { return QStandardPaths::findExecutable(tool); }

} // namespace DtpTest
