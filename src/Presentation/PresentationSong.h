// The song item as far as page navigation and the page text need it: a song and its pages. Its
// rendering (page markup, font auto-size, shadow and outline passes) is built on top of this.
#pragma once

#include "Presentation/PresentationObjects.h"

#include <memory>

class TSong;

// Owns its song. Main thread only.
class TPresentationSong : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationSong>(); }

    TPresentationSong();
    ~TPresentationSong() override;

    TSong& Song() { return *FSong; }
    const TSong& Song() const { return *FSong; }
    // The song's pages.
    int32_t GetCount() override;
    // The song file; its reading errors reach the caller.
    bool LoadFromFile(const QString& fileName) override;
    void Assign(const TPersistent* source) override;
    // Nothing is drawn yet: a page inside 1..Count gives an empty bitmap of w × h, nil otherwise.
    TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor) override;

private:
    std::unique_ptr<TSong> FSong;
};
