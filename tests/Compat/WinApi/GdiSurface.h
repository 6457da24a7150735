// A white bitmap with an open scene and its canvas DC, read pixel by pixel, for the flat drawing
// function tests; PNGs of it go to $QV_GDI_PNG_DIR when set, for looking at.
#pragma once

#include "Compat/WinApi/DeviceContexts.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

// Deletes the stock objects a test made: a later test may free the handle table without them.
class TGdiTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteStockObjects(); }
};

struct TGdiSurface {
    TBitmap Bitmap;
    TCanvasQuartzEx& Canvas;
    HDC DC;

    TGdiSurface(int w, int h) : Bitmap(w, h), Canvas(Bitmap.Canvas())
    {
        Bitmap.Clear(clWhite);
        Canvas.BeginScene();
        DC = Canvas.Handle();
    }
    ~TGdiSurface()
    {
        while (Canvas.BeginSceneCount() > 0)
            Canvas.EndScene();
    }
    // The colour at a pixel as a COLORREF (red low).
    COLORREF At(int x, int y) const
    {
        QRgb c = Bitmap.FMXBitmap().Image().pixel(x, y);
        return COLORREF(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
    }
    // The bounding box of pixels that are not white; empty when none.
    TRect Ink() const
    {
        const QImage& image = Bitmap.FMXBitmap().Image();
        TRect box{image.width(), image.height(), 0, 0};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (At(x, y) != 0xFFFFFF) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box.Right == 0 ? TRect() : box;
    }
    void Save(const char* name) const
    {
        QByteArray dir = qgetenv("QV_GDI_PNG_DIR");
        if (!dir.isEmpty())
            Bitmap.ToImage().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
    }
};
