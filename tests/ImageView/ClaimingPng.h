// Test pictures built byte by byte.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <zlib.h>

namespace TestSupport {

// A PNG of a few hundred bytes whose header declares width × height pixels.
inline QByteArray ClaimingPng(uint32_t width, uint32_t height)
{
    // Writes v as four bytes, most significant first, as PNG requires for lengths, sizes and CRCs.
    auto be32 = [](QByteArray& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    };
    // Each chunk is its data length, then type plus data, then a CRC computed over type plus data
    // only.
    auto chunk = [&](QByteArray& out, const char* type, const QByteArray& data) {
        be32(out, uint32_t(data.size()));
        QByteArray body = QByteArray(type, 4) + data;
        out.append(body);
        be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    chunk(png, "IHDR", ihdr);
    // Only 300 zero bytes are packed, whatever the header claims, so a large width × height
    // declares far more pixels than the data holds.
    QByteArray rows(300, '\0');
    // compressBound gives the worst-case size; compress then lowers size to the real length, and
    // the buffer is trimmed to it.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(int(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
             uLong(rows.size()));
    packed.resize(int(size));
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", QByteArray());
    return png;
}

} // namespace TestSupport
