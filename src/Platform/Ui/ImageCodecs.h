// Reading and writing image files (PNG, JPEG, GIF, BMP, TIFF where Qt reads it) with checked sizes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>

namespace Ui {

// Caps on a decoded picture. Pictures arrive from songs, schedules, packages, the clipboard and
// dropped files: a header that promises more than this is refused before anything is allocated.
struct TImageLimits {
    int32_t MaxSide = 32768;
    int64_t MaxPixels = int64_t(16384) * 16384;
};

// Decodes an image file held in memory into a surface (32 bits a pixel, premultiplied RGBA).
// False with a message naming the fault for data no reader takes, a damaged file, or a picture
// beyond the limits.
bool DecodeImage(const QByteArray& data, QImage& surface, QString& error, const TImageLimits& limits = {});

// The same at the largest size that fits into fit keeping the aspect ratio (JPEG and others
// decode at that size directly). The limits apply to the file's own size.
bool DecodeImageFitted(const QByteArray& data, const QSizeF& fit, QImage& surface, QString& error,
                       const TImageLimits& limits = {});

// The pixel size a picture's header declares, read without decoding the pixels (an orientation
// tag is not applied). An invalid size when the reader cannot tell it without decoding. False
// with a message for data no reader takes or a size beyond the limits.
bool ProbeImageSize(const QByteArray& data, QSize& size, QString& error, const TImageLimits& limits = {});

// Encodes a surface for a file extension ("png", ".jpg", "jpeg", "gif", "bmp", "tif"); an
// unknown extension or a failed writer answers false with a message. Default quality.
bool EncodeImage(const QImage& surface, const QString& extension, QByteArray& data, QString& error);

// GIF (89a) writer: the picture reduced to at most 256 colours, pixels with alpha below 128
// become the transparent index. A picture without pixels gives one transparent pixel.
QByteArray EncodeGif(const QImage& surface);

} // namespace Ui
