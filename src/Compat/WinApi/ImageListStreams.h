// Reading image lists from streams: the "IL" stream the Windows image list writes (a header, then
// the image and mask grids as BMP files) and the older stream (byte length, count, two bitmaps).
// Every size in the data is checked against the decoded bitmaps and the image limits before
// anything is allocated. Main thread only.
#pragma once

#include "Compat/WinApi/ImageLists.h"

#include <QByteArray>

// Reads the rest of the stream into memory and builds a new image list from an "IL" stream; nil
// (and the stream where it was) when the data is no such stream or is damaged. On success the
// stream stands after the last bitmap.
HIMAGELIST ImageList_Read(TStream* stream);

// The length of the BMP file at offset start of data, worked out from its headers: the pixel-data
// offset plus the rows of pixels. 0 when the headers are not those of an uncompressed BMP with a
// 40-byte info header, or when the file would run past the end of data.
int64_t EmbeddedBitmapLength(const QByteArray& data, int64_t start);

// The image-list data stored in a form (an image list's "Bitmap" property), from the stream's
// position: an "IL" stream (tried a second time with the mask-only flags repaired to carry the
// image's bit depth) or, for any other start, the older stream, whose cells are width × height
// and which gets flags and grow. A new handle; damaged data raises EReadError "Failed to read
// ImageList data from stream".
HIMAGELIST ReadImageListData(TStream& stream, int32_t width, int32_t height, uint32_t flags, int32_t grow);
