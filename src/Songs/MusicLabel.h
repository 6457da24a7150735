// The chord-name label that a chord item owns. Stand-in until the chord editor's label exists: it
// holds only what the song model reads and writes, a font of the graphics layer whose colour and
// bold style the item sets.
#pragma once

#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/Object.h"

// The chord editor's label showing one chord name. Owned by its TChordItem; main thread only.
class TMusicLabel : public TObject {
public:
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }

private:
    TFont FFont;
};
