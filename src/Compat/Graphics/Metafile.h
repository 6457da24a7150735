// The metafile: pages recorded by a metafile canvas as a display list in page coordinates,
// drawn stretched onto any rectangle, and offered as PDF bytes; PDF bytes loaded from a stream
// are drawn through the PDF renderer.
#pragma once

#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"

#include <QByteArray>

#include <memory>

// The pages of a recording (defined in Metafile.cpp): shapes, pictures and text runs in page
// coordinates, with the painter state each was drawn under. Never changed once recorded.
class TMetafileRecording;

// The shared data of metafiles: a recording or PDF bytes (or neither), the sizes and the counted
// pages. Shared between metafiles by Assign; made unique before it changes.
class TMetafileImage : public TSharedImage {
public:
    std::shared_ptr<const TMetafileRecording> FRecording; // what a metafile canvas drew
    mutable QByteArray FHandle;                            // the PDF bytes (made from the recording on demand)
    int32_t FWidth = 0, FHeight = 0;                       // MMWidth, MMHeight
    int32_t FPalette = 0;
    int16_t FInch = 0;
    int32_t FTempWidth = 0, FTempHeight = 0;               // the size in pixels while there is no data
    mutable int32_t FPageCount = 0;                        // 0: not counted yet

    bool HasData() const { return FRecording || !FHandle.isEmpty(); }

protected:
    void FreeImageHandles() override {}
};

// A graphic of one or more vector pages. CurrentPage (from 1) chooses the page drawn. Main thread
// only.
class TMetafile : public TGraphic {
public:
    using inherited = TGraphic;
    const TClassInfo* ClassType() const override { return ClassOf<TMetafile>(); }
public:
    TMetafile();
    ~TMetafile() override;

    // nil or another metafile (shared, Enhanced copied); other graphics as the base class does.
    void Assign(const TGraphic* source) override;
    void Clear();
    // The page CurrentPage stretched over rect (the page's aspect is not kept); nothing for a
    // page that is not there.
    void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) override;
    // No data and no size waiting for data.
    bool GetEmpty() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void SetWidth(int32_t value) override;
    void SetHeight(int32_t value) override;
    // The bytes from the stream's position to its end become the PDF data (checked only when
    // drawn: damaged bytes draw nothing).
    void LoadFromStream(TStream& stream) override;
    // The PDF data, when there is any, unchanged.
    void SaveToStream(TStream& stream) override;
    // The clipboard knows no metafiles here (EAbstractError).
    void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette) override;
    void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette) override;

    int32_t MMWidth() const;
    int32_t MMHeight() const;
    void SetMMWidth(int32_t value);
    void SetMMHeight(int32_t value);
    bool Enhanced() const { return FEnhanced; }
    void SetEnhanced(bool value) { FEnhanced = value; }
    int32_t CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int32_t value) { FCurrentPage = value; }
    // The PDF bytes (made from a recording on first request); empty without data.
    QByteArray Handle() const;
    // Replaces the data by PDF bytes (the counted pages start again).
    void SetHandle(const QByteArray& pdf);
    // Replaces the data by a recording (the metafile canvas hands its pages over this way).
    void SetRecording(std::shared_ptr<const TMetafileRecording> recording);
    // The PDF data, forgotten by this metafile.
    QByteArray ReleaseHandle();
    int32_t PageCount() const;

private:
    void NewImage();
    void UniqueImage();
    // The media box of the current page in points (pixels of the recording); empty when none.
    QSizeF PageSize() const;

    TMetafileImage* FImage = nullptr;
    bool FEnhanced = true;
    int32_t FCurrentPage = 1;
};

class TMetafileRecorder;

namespace Internal {
// Owns the recording device, so that it exists before the canvas on it is made.
struct TMetafileRecorderHolder {
    std::unique_ptr<TMetafileRecorder> FRecorder;
};
} // namespace Internal

// A canvas whose drawing becomes the pages of a metafile: every operation of the drawing layer
// works on it as on a bitmap's canvas. The pages reach the metafile when the canvas is freed.
class TMetafileCanvas : private Internal::TMetafileRecorderHolder, public TCanvasQuartzEx {
public:
    // Pages of the metafile's Width × Height pixels; MMWidth/MMHeight take those numbers when 0.
    // The reference device is not used.
    TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
    ~TMetafileCanvas() override;

    // Ends the page drawn so far and begins the next one.
    void NewPage();

private:
    TMetafile* FMetafile;
};
