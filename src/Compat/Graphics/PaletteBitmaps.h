// The palette BMP reader and the PNG picture class.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Ui/PlatformPrinter.h"

#include <QImage>
#include <QStringList>

QV_DECLARE_EXCEPTION(EPNGInvalidFileHeader, EInvalidGraphic);

// Reads a BMP file of 1, 4 or 8 bits a pixel (uncompressed, with a 40-byte info header) into
// an opaque RGBA surface. False, with the stream where it started, for anything else: another
// header, bit count or compression, sizes that do not fit the stream or the limits. Palette
// indexes beyond the palette give opaque black. Never raises.
bool LoadPalettedBMP(TStream& stream, QImage& surface);

// A bitmap whose stream format is PNG; registered for ".png" (RegisterPngImage).
class TPngImage : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TPngImage>(); }
    void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) override { TBitmap::Draw(canvas, rect); }
    void ReadData(TStream& stream) override { LoadFromStream(stream); }
    // The "Data" property holds the PNG stream as ReadData reads it.
    void WriteData(TStream& stream) override { SaveToStream(stream); }
    // Empty: 1 × 1; otherwise the PNG signature is checked before decoding
    // (EPNGInvalidFileHeader, the picture keeps its content).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override { SaveToStreamPng(stream); }
    // The RT_RCDATA resource of that name read as a PNG stream (Ui::EResNotFound when there is
    // none; EPNGInvalidFileHeader when it is no PNG).
    void LoadFromResourceName(HMODULE instance, const QString& name);
};

// The picture unit's start-up and shut-down: "PNG" → TPngImage ("Portable Network Graphics").
void RegisterPngImage();
void UnregisterPngImage();

// The platform's printer object and what the printing code asks of it.
Ui::TPlatformPrinter& Printer();
namespace TPrinterHelper {
QString GetFMXPrinter(int index);        // the device name at index
QString ActivePrinter();
int PrinterIndex();                      // −1 when none is chosen
void SetPrinterIndex(int index);
} // namespace TPrinterHelper
// The names of the printer devices in the platform's order, asked again when the list is older
// than 5 seconds. The list is the unit's own: callers do not keep it across calls.
const QStringList& Printers();
// Forgets the list (the unit's shut-down).
void FreePrinters();
