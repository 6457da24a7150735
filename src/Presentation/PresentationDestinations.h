// Output destinations: one place where the pages of the current item are shown (main output,
// additional display, stage monitor, preview, text writers, network video). The base class fixes
// the operations every destination offers and pages through the item in terms of SetPage and
// GetPage.
#pragma once

#include "Core/EventCentral.h"

#include <QString>

#include <cstdint>

class TPresenter;
class TPresentationObject;

// What an output currently shows: TPresentationState of the event hub (Core/EventCentral.h).

// The base of every destination. The presenter owns its destinations and frees them; reference
// counting does nothing. Main thread only.
class TGeneralPresentationDest : public TObservedObject {
public:
    explicit TGeneralPresentationDest(TPresenter* parent);
    ~TGeneralPresentationDest() override;

    // Stores the flag; with an item, the item, the presenter and its thumbnails are refreshed.
    virtual void SetExternalOverlayKey(bool value);
    // The base part, called first by every destination: keeps the text of a song page (its lines
    // joined with CR LF), empty for other items and pages outside the song.
    virtual void SetPage(int32_t page);
    virtual int32_t GetPage() { return 0; }
    virtual void SetVisible(bool value) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetNextBGVideo(const QString& value) = 0;
    virtual QString GetNextBGVideo() = 0;
    virtual TPresentationState GetStatus() = 0;
    virtual void Reset() = 0;
    virtual void ShowBackgroundOnly() = 0;
    virtual void SetPresentationBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual void Clear() = 0;
    virtual void Black() = 0;
    virtual void BlackNoTransition() = 0;
    virtual void FadeOut() = 0;
    virtual void ShowTestPicture() = 0;
    virtual void ShowLogo(const QString& fileName) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual bool CloseOnESC() = 0;
    // The next page; past the last one page 1 with loop, else count + 1 (which destinations refuse).
    virtual void NextPage(bool loop);
    // The previous page; from page 1 (or 0) the last page with loop, else nothing.
    virtual void PrevPage(bool loop);
    virtual void UpdateNurseryMessage() {}
    virtual void ScrollNurseryMessage() {}
    virtual void ShowVisitor(TPresentationObject* presentationObject, int32_t page) = 0;

    // Shows again what the destination shows (black, background or the page) when visible.
    void Update();
    void UpdateNoTransition();
    void Show() { SetVisible(true); }
    // Hides the output; any destination but the preview also stops the automatic advance.
    void Hide();
    void BlackOrPage();
    void LastPage();
    // Song pages by part (nothing for other items or when no page has the part).
    void Chorus();
    void Bridge();
    void PreRefrain();
    // The next chorus page after the current one, else the song's last chorus page.
    void ChorusNext();
    void ShowMonitor1Content() {}

    int32_t Page() { return GetPage(); }
    bool Visible() { return GetVisible(); }
    TPresentationState Status() { return GetStatus(); }
    bool Preview() const { return FPreview; }
    void SetPreview(bool value) { FPreview = value; }
    bool Stage() const { return FStage; }
    bool ExternalOverlayKey() const { return FExternalOverlayKey; }
    TPresenter* Parent() const { return FParent; }
    const QString& CurHTML() const { return FCurHTML; }

    void QVBroadcast(TQVBroadCastMessage&) override {}

protected:
    TPresenter* FParent;
    QString FCurHTML;
    bool FStage = false;
    bool FPreview = false;
    bool FExternalOverlayKey = false;

private:
    enum class TPart : uint8_t { Chorus, Bridge, PreChorus };
    void ShowFirstPageOf(TPart part);
};
