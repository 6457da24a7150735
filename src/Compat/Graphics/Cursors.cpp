/*
 * Turns Windows-style cursor requests into Qt cursors. LoadCursorFromModule by number first
 * consults the FromTable switch, which answers with Qt shapes, built-in images through
 * LoadBuiltInCursor or a named resource. Numbers without an entry, and names, go to FromResource,
 * which looks up raw resource bytes and decodes them with CursorFromResource. The Qt resource
 * bundle of images is registered lazily by InitCursorResources before any image or resource
 * lookup. Failures come back as an empty optional, some of them also printed to standard output
 * through Say.
 */
#include "Compat/Graphics/Cursors.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Platform/Ui/Resources.h"

#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <cstdio>

// The images are a resource of this static library: registered on first use.
static void InitCursorResources()
{
    // The function-local static makes the registration run once, on the first call, however many
    // lookups follow.
    static const bool done = [] {
        Q_INIT_RESOURCE(Cursors);
        return true;
    }();
    (void)done;
}

namespace {

// Flushes after each line so the message appears at once even when standard output is buffered.
void Say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<QCursor> Builtin(const char* name) { return LoadBuiltInCursor(QString::fromLatin1(name)); }

// The table of cursor numbers; nothing for a number it leaves to the resources.
std::optional<QCursor> FromTable(uint64_t module, uint32_t id)
{
    // Numbers 32763 to 32767 have no named constant here but still map to Qt drag, size and
    // forbidden shapes; 0 gives the empty "None" image, and IDC_UPARROW is read from the "UpArrow"
    // resource.
    switch (id) {
    case 0: return Builtin("None");
    case IDC_ARROW: return QCursor(Qt::ArrowCursor);
    case IDC_IBEAM: return QCursor(Qt::IBeamCursor);
    case IDC_WAIT: return Builtin("Wait");
    case IDC_CROSS: return QCursor(Qt::CrossCursor);
    case IDC_UPARROW: return LoadCursorFromModule(module, QStringLiteral("UpArrow"));
    case IDC_SIZE:
    case IDC_SIZEALL: return Builtin("SizeAll");
    case IDC_ICON: return Builtin("Icon"); // there is no such image: none, then the resources
    case IDC_SIZENWSE: return Builtin("SizeNWSE");
    case IDC_SIZENESW: return Builtin("SizeNESW");
    case IDC_SIZEWE:
    case 32765: return QCursor(Qt::SizeHorCursor);
    case IDC_SIZENS:
    case 32764: return QCursor(Qt::SizeVerCursor);
    case IDC_NO:
    case 32767: return QCursor(Qt::ForbiddenCursor);
    case IDC_HAND: return QCursor(Qt::PointingHandCursor);
    case IDC_APPSTARTING: return Builtin("AppStarting");
    case IDC_HELP: return Builtin("Help");
    case 32763:
    case 32766: return QCursor(Qt::DragCopyCursor);
    default: return std::nullopt;
    }
}

std::optional<QCursor> FromResource(const QString& name)
{
    InitCursorResources();
    QByteArray bytes;
    // A resource that cannot be found falls back to the arrow, whereas found bytes that do not
    // decode give none.
    if (!Ui::FindResource(Ui::RT_RCDATA, name, bytes))
        return QCursor(Qt::ArrowCursor);
    return CursorFromResource(bytes);
}

} // namespace

std::optional<QCursor> LoadBuiltInCursor(const QString& name)
{
    InitCursorResources();
    static const struct {
        const char* Name;
        const char* File;
        int HotX, HotY;
    } table[] = {
        {"Wait", "Wait.png", 10, 10},         {"AppStarting", "Wait.png", 10, 10}, {"SizeAll", "SizeAll.png", 10, 10},
        {"SizeNWSE", "SizeNWSE.png", 10, 10}, {"SizeNESW", "SizeNESW.png", 10, 10}, {"Help", "Help.png", 10, 10},
        {"None", "None.gif", 0, 0},
    };
    // Names are matched exactly and case-sensitively against the table.
    for (const auto& c : table) {
        if (name != QLatin1String(c.Name))
            continue;
        const QPixmap image(QStringLiteral(":/BuiltInCursors/") + QLatin1String(c.File));
        return QCursor(image, c.HotX, c.HotY);
    }
    Say("LoadBuiltInCursor: Unknown Cursor");
    return std::nullopt;
}

std::optional<QCursor> LoadCursorFromModule(uint64_t module, uint32_t id)
{
    if (std::optional<QCursor> c = FromTable(module, id))
        return c;
    // A number with no table entry becomes a resource name, e.g. id 1001 reads "C1001".
    return FromResource(QStringLiteral("C") + QString::number(id));
}

std::optional<QCursor> LoadCursorFromModule(uint64_t module, const QString& name)
{
    (void)module;
    return FromResource(name);
}

std::optional<QCursor> CursorFromResource(const QByteArray& bytes)
{
    // 4 bytes of hot spot, the 40-byte BITMAPINFOHEADER and 8 bytes of colour table, so the masks
    // start at byte 52.
    constexpr qsizetype HeaderEnd = 4 + 40 + 8;
    if (bytes.size() < HeaderEnd)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const int hotX = qFromLittleEndian<quint16>(p);
    const int hotY = qFromLittleEndian<quint16>(p + 2);
    // Offsets inside the header: width at 4, height at 8, bit count at 14, each little-endian.
    const int32_t width = qFromLittleEndian<qint32>(p + 4 + 4);
    const int32_t fullHeight = qFromLittleEndian<qint32>(p + 4 + 8);
    int bitCount = qFromLittleEndian<quint16>(p + 4 + 14);
    if (bitCount == 0)
        bitCount = 1;
    if (bitCount != 1) {
        Say("Cursor.BitCount > 1 is not implemented.");
        return std::nullopt;
    }
    // Sizes of a cursor, never of a picture: a damaged header must not ask for gigabytes.
    if (width <= 0 || width > 256 || fullHeight <= 1 || fullHeight > 512)
        return std::nullopt;
    // The header height covers the XOR and AND masks stacked, so the image is half of it.
    const int height = fullHeight / 2;
    // Rows are padded to 32 bits: a 32-pixel row takes 4 bytes, and a 20-pixel row also takes 4.
    const int32_t rowBytes = DIBRowBytes(width, 1, 32);
    const qsizetype maskBytes = qsizetype(rowBytes) * height;
    // For a 32 by 32 cursor each mask is 4 * 32 = 128 bytes, so the data needs 52 + 256 = 308
    // bytes in all.
    if (bytes.size() - HeaderEnd < 2 * maskBytes)
        return std::nullopt;
    const uchar* xorMask = p + HeaderEnd;
    const uchar* andMask = xorMask + maskBytes;
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so source row y fills image row height - 1 - y.
        uchar* out = image.scanLine(height - 1 - y);
        for (int byte = 0; byte < width / 8; ++byte) {
            const uchar x8 = xorMask[qsizetype(y) * rowBytes + byte];
            const uchar a8 = andMask[qsizetype(y) * rowBytes + byte];
            for (int bit = 0; bit < 8; ++bit) {
                uchar* px = out + 4 * (byte * 8 + bit);
                const uchar mask = uchar(0x80 >> bit);
                // A set XOR bit makes the pixel white but leaves it transparent; only a clear AND
                // bit below makes it opaque, so AND 0 gives black or white and AND 1 stays
                // transparent whatever XOR holds.
                if (x8 & mask) {
                    px[0] = px[1] = px[2] = 255;
                    px[3] = 0;
                }
                if (!(a8 & mask))
                    px[3] = 255;
            }
        }
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
