// What the markup tests share: the pinned test font under a family of its own, bitmaps to draw
// on and the ink of a colour channel in them.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Platform/Ui/TextShaper.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <functional>

namespace MarkupTest {

inline const QString FontFile = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");

// The pinned Liberation Sans file, registered under a name no installed font has.
inline QString Family()
{
    static const QString family = Ui::AddApplicationFontFile(FontFile, QStringLiteral("QvMarkupTestSans"));
    return family;
}

// A transparent bitmap whose canvas is in a scene, with the test font at the given height.
struct TDrawing {
    TBitmap Bitmap;
    TDrawing(int w, int h, int32_t fontHeight = -40) : Bitmap(w, h)
    {
        Canvas().BeginScene();
        Canvas().KTFont().SetName(Family());
        Canvas().KTFont().SetHeight(fontHeight);
        Canvas().KTFont().SetColor(0x00FF00);
        Canvas().Brush().SetStyle(bsClear);
        Canvas().SetTextAlign(24);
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
        QImage image = Bitmap.ToImage().convertToFormat(QImage::Format_ARGB32);
        Canvas().BeginScene();
        return image;
    }
};

// The bounding box of the pixels that pass the test (an empty rectangle when none do).
inline QRect InkBox(const QImage& image, const std::function<bool(QRgb)>& ink)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

inline bool RedInk(QRgb p) { return qAlpha(p) > 0 && qRed(p) > 0; }
inline bool GreenInk(QRgb p) { return qAlpha(p) > 0 && qGreen(p) > 0; }
inline bool BlueInk(QRgb p) { return qAlpha(p) > 0 && qBlue(p) > 0; }
inline bool AnyInk(QRgb p) { return qAlpha(p) > 0; }

// Runs a program and answers its standard output (empty when it fails).
inline QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace MarkupTest
