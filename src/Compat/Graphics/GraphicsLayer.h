// Start-up and shut-down of the graphics layer as a whole, in the order its units start.
#pragma once

// Start-up, once, on the main thread before the first window or bitmap: the PNG picture format
// ("PNG", "Portable Network Graphics"), the layer's canvas as the class of every platform
// bitmap's canvas with the bitmap operations the tools need, then the graphics unit (stock pen,
// brush and font handles, the default font "LucidaGrande", the tool-record managers and the
// pattern cache). A second call does nothing.
void InitializeGraphicsLayer();

// Shut-down in the reverse order, after the last window, bitmap and tool are gone: the graphics
// unit (pattern cache, managers, the default font's name back to "Helvetica"), the file- and
// clipboard-format lists, the PNG class, the font layouts, the printer-name list and last the
// stock objects. The canvas class stays registered, so a bitmap made afterwards still gets the
// layer's canvas. InitializeGraphicsLayer may run again afterwards.
void FinalizeGraphicsLayer();
