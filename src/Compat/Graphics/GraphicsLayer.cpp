/*
 * Starts and stops the graphics layer's units in a fixed order, guarded by one flag so a repeated
 * start or stop does nothing.
 */
#include "Compat/Graphics/GraphicsLayer.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Compat/Graphics/QuartzCanvas.h"

namespace {
bool GInitialized = false;
}

void InitializeGraphicsLayer()
{
    // Without this guard, a second start would register the formats and canvas again.
    if (GInitialized)
        return;
    GInitialized = true;
    RegisterPngImage();
    RegisterCanvasQuartzEx();
    RegisterBitmapPatternOps();
    InitializeGraphicsUnit();
}

void FinalizeGraphicsLayer()
{
    // A stop with no start before it, or a second stop, returns at once; the flag is cleared first
    // so a later start can run again.
    if (!GInitialized)
        return;
    GInitialized = false;
    FinalizeGraphicsUnit();
    FinalizeGraphicFormats();
    UnregisterPngImage();
    FreeFontLayoutManager();
    FreePrinters();
    DeleteStockObjects();
}
