// What a stage-monitor shape asks of the page it shows: the key colour the page is drawn on and
// whether chords and the copyright block are drawn. The stage window answers the stage queries of
// the event hub with one of these; the stage destination reads it for every page.
#pragma once

#include "Presentation/PresentationObjects.h"

// Plain values; the stage shape that answers owns it.
class TPresentationShapeStageOptions : public TObject {
public:
    using inherited = TObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationShapeStageOptions>(); }

    TColor KeyingColor = BGKeyNotSet;
    bool ShowChords = false;
    bool ShowCopyright = false;
};
