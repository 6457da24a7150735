// The graphics layer's start-up and shut-down: what the start-up makes available and what the
// shut-down frees, and that the layer starts again afterwards.
#include "Compat/Graphics/GraphicsLayer.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/PaletteBitmaps.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/HandleTable.h"

#include <gtest/gtest.h>

TEST(GraphicsLayer, StartsAndStopsInOrder)
{
    FinalizeGraphicFormats(); // formats other tests registered
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        InitializeGraphicsLayer();
        InitializeGraphicsLayer(); // once only: "png" is listed once
        EXPECT_TRUE(TPicture::SupportsFileFormat(QStringLiteral(".png")));
        EXPECT_EQ(GraphicFilter(ClassOf<TGraphic>()).count(QStringLiteral("*.png")), 4); // twice in "All", twice in its own entry
        EXPECT_EQ(DefaultFontData().Name, QStringLiteral("LucidaGrande"));
        const HGDIOBJ pen = GetStockObject(BLACK_PEN);
        EXPECT_TRUE(GdiTable().IsHandleValid(pen));
        TObject* pattern = AllocPatternBitmap(clWhite, clBlack);
        EXPECT_NE(dynamic_cast<TBitmap*>(pattern), nullptr);
        {
            TBitmap b(4, 4);
            EXPECT_NE(dynamic_cast<TCanvasQuartzEx*>(b.FMXBitmap().Canvas()), nullptr);
            TFont f;
            EXPECT_EQ(f.Name(), QStringLiteral("LucidaGrande"));
            FontLayoutManager().GetFontLayout(QStringLiteral("Liberation Sans"), 0, 13);
            Printers();
        }
        EXPECT_GE(FontLayoutManager().LayoutCount(), 1u);

        FinalizeGraphicsLayer();
        EXPECT_FALSE(TPicture::SupportsFileFormat(QStringLiteral("png")));
        EXPECT_EQ(DefaultFontData().Name, QStringLiteral("Helvetica"));
        EXPECT_FALSE(GdiTable().IsHandleValid(pen));
        EXPECT_EQ(AllocPatternBitmap(clWhite, clBlack), nullptr); // no cache before start-up
        EXPECT_EQ(FontLayoutManager().LayoutCount(), 0u);     // a new, empty manager
        // A bitmap made after the shut-down still draws with the layer's canvas.
        TBitmap late(2, 2);
        EXPECT_NE(dynamic_cast<TCanvasQuartzEx*>(late.FMXBitmap().Canvas()), nullptr);
    }
}
