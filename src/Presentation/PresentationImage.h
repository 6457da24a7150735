// The picture items: a picture file on the schedule or the logo (TPresentationImage), a picture
// pasted into the schedule (TPresentationClipboardImage), their common base that fits the picture
// into the output or shows an error page when it cannot be read, and the test picture for
// adjusting projectors (TPresentationTestScreen).
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Presentation/PresentationObjects.h"

#include <QString>

#include <memory>

class TBitmap;
class TGraphic;
class TMetafile;

// The web address written on the test picture.
extern const QString rsQuenvaroURL;

// One picture, shown on every page. Owns the loaded picture and the error page. Main thread only.
class TPresentationImageBase : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationImageBase>(); }

    TPresentationImageBase();
    ~TPresentationImageBase() override;

    // Reads the picture. A JPEG with rf_Thumbnail comes from a 320-pixel thumbnail file made once
    // per picture and document (its reading errors reach the caller); everything else comes from
    // the background image cache, and a picture the cache cannot deliver becomes the error page
    // with the cache's message.
    virtual void LoadImage(const QString& fileName, const QString& documentFileName, int32_t pageIndex,
                           TRenderFlags flags);
    // Nil for page -1; otherwise the picture on black at w × h (flags and key colour unused).
    TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor) override;
    void DrawTextLayerTo(TBitmap32* bitmap, int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags) override;
    // Both pictures freed, no file name, one page, a copy of the graphic as the picture.
    void LoadFromGraphic(const TGraphic* graphic);

    bool FitToScreen() const { return FFitToScreen; }
    void SetFitToScreen(bool value) { FFitToScreen = value; }
    TBitmap32* MyBitmap() const { return FMyBitmap.get(); }
    TMetafile* MyMetaFile() const { return FMyMetaFile.get(); }

    // Where the picture goes in an output of w × h: the whole output when fitToScreen, else the
    // picture's aspect kept with bars above and below or left and right.
    static TRect TargetRect(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h, bool fitToScreen);

protected:
    void DrawImage(TBitmap32* bitmap, int32_t w, int32_t h);
    void FreePictures();

    bool FFitToScreen = false;
    std::unique_ptr<TBitmap32> FMyBitmap;
    std::unique_ptr<TMetafile> FMyMetaFile;
};

// A picture file.
class TPresentationImage : public TPresentationImageBase {
public:
    using inherited = TPresentationImageBase;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationImage>(); }

    // Loads the picture (an unreadable one gives the error page), keeps the name; always true.
    bool LoadFromFile(const QString& fileName) override;
};

// A picture pasted into the schedule; its data (a PNG) lives in the schedule entry.
class TPresentationClipboardImage : public TPresentationImageBase {
public:
    using inherited = TPresentationImageBase;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationClipboardImage>(); }

    TPresentationClipboardImage();
    ~TPresentationClipboardImage() override;

    // The picture read from the stream (its format detected); damaged data raises and leaves the
    // item as it was.
    void LoadFromStream(TStream& stream) override;
    // The picture as PNG; nothing when there is none.
    void SaveToStream(TStream& stream) override;
    // The working copy becomes a copy of the pasted picture (the arguments are not used).
    void LoadImage(const QString& fileName, const QString& documentFileName, int32_t pageIndex,
                   TRenderFlags flags) override;
    // The clipboard's picture becomes the pasted picture; false when it holds none.
    bool LoadFromClipboard();
    static bool ClipboardHasImage();

    TBitmap* Image() const { return FImage.get(); }

private:
    std::unique_ptr<TBitmap> FImage;
};

// The test picture: a red frame with diagonals and the version line, and on the outputs' metafile
// also an information line and the web address.
class TPresentationTestScreen : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationTestScreen>(); }

    TPresentationTestScreen() { FCount = 1; }

    // The test picture at w × h, whatever the page and flags.
    TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor) override;
    // The test picture on a metafile of the reference page size (kept as the item's MetaFile).
    TMetafile* RenderMetaFile();

    const QString& VersionInfo() const { return FVersionInfo; }
    void SetVersionInfo(const QString& value) { FVersionInfo = value; }
    const QString& InfoString() const { return FInfoString; }
    void SetInfoString(const QString& value) { FInfoString = value; }

private:
    QString FVersionInfo;
    QString FInfoString;
};

// Registers the item kinds of the presentation library in the class registry (start-up).
void RegisterPresentationObjectClasses();
