// Pictures several benchmarks share, made once by our own encoder.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/Streams.h"

#include "BenchApplication.h"

#include <QByteArray>

// A camera-sized JPEG with smooth colours and some detail, made once by our own encoder.
inline const QByteArray& PhotoJpeg()
{
    static const QByteArray jpeg = [] {
        EnsureGuiApplication();
        TBitmap b(4000, 3000);
        for (int y = 0; y < 3000; ++y) {
            uint8_t* row = b.ScanLine(y);
            for (int x = 0; x < 4000; ++x) {
                row[x * 4] = uint8_t(x / 16 + ((x ^ y) & 15));
                row[x * 4 + 1] = uint8_t(y / 12);
                row[x * 4 + 2] = uint8_t((x + y) / 28);
                row[x * 4 + 3] = 255;
            }
        }
        b.ScanLineDone();
        TMemoryStream stream;
        b.SaveToStreamJPG(stream);
        return stream.Bytes();
    }();
    return jpeg;
}
