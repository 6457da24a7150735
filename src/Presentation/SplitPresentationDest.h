// The destinations that complete the output side: the split destination that passes every
// operation on to the outputs it holds (main output, stage, file destination, NDI), the file
// destination that turns page changes into text for its writers, and the NDI destination that
// renders pages for the NDI frame composer.
#pragma once

#include "Presentation/PresentationDestinations.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQVEventPresentationDest;
class TQVPresentationWriter;
class TPresentationOutputNDI;

// Text for the writers. Owns its writers. Main thread only.
class TQVPresentationFileDest : public TGeneralPresentationDest {
public:
    explicit TQVPresentationFileDest(TPresenter* parent);
    ~TQVPresentationFileDest() override;

    // Takes the writer.
    void Add(std::unique_ptr<TQVPresentationWriter> writer);
    int32_t Count() const { return int32_t(FFileDest.size()); }
    // Removes and frees writer index (EListError when out of range).
    void Delete(int32_t index);
    // Writer index (EListError when out of range).
    TQVPresentationWriter* GetItem(int32_t index) const;

    // The item's text of the page (page 0 counts as 1; empty outside the item) to every writer.
    void SetPage(int32_t page) override;
    void ShowVisitor(TPresentationObject* presentationObject, int32_t page) override;
    void ShowTestPicture() override;
    void ShowBackgroundOnly() override { AllBlack(); }
    void Clear() override { AllBlack(); }
    void Black() override { AllBlack(); }
    void BlackNoTransition() override { AllBlack(); }
    void FadeOut() override { AllBlack(); }
    void ShowLogo(const QString&) override { AllBlack(); }
    void SetVisible(bool) override {}
    bool GetVisible() override { return false; }
    void SetNextBGVideo(const QString&) override {}
    QString GetNextBGVideo() override { return {}; }
    TPresentationState GetStatus() override { return psBlack; }
    void Reset() override {}
    void SetPresentationBounds(int32_t, int32_t, int32_t, int32_t) override {}
    int32_t GetWidth() override { return 1080; }
    int32_t GetHeight() override { return 1920; }
    bool CloseOnESC() override { return false; }

private:
    void AllBlack();
    void AllText(const QString& text);
    std::vector<std::unique_ptr<TQVPresentationWriter>> FFileDest;
};

// Pages for the NDI frame composer, which exists while the NDIEnabled setting is on (checked at
// every operation, so switching takes effect at the next page). Main thread only.
class TQVPresentationDestNDI : public TGeneralPresentationDest {
public:
    explicit TQVPresentationDestNDI(TPresenter* parent);
    ~TQVPresentationDestNDI() override;

    // Creates or frees the composer by the setting, applies its settings; whether it exists.
    bool UpdateOutputNDI();
    void UpdateNDISettings();
    TPresentationOutputNDI* OutputNDI() const { return FOutputNDI.get(); }

    // Renders the page when the settings send the item's kind to NDI, else a transparent frame.
    // A page outside the item (the main output had none yet) gives a transparent frame.
    void SetPage(int32_t page) override;
    void Reset() override { UpdateOutputNDI(); }
    void ShowBackgroundOnly() override { Transparent(); }
    void Clear() override { Transparent(); }
    void Black() override { Transparent(); }
    void BlackNoTransition() override { Transparent(); }
    void FadeOut() override { Transparent(); }
    bool GetVisible() override { return FOutputNDI != nullptr; }
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void SetVisible(bool) override {}
    void SetNextBGVideo(const QString&) override {}
    QString GetNextBGVideo() override { return {}; }
    TPresentationState GetStatus() override { return psBlack; }
    void SetPresentationBounds(int32_t, int32_t, int32_t, int32_t) override {}
    void ShowTestPicture() override {}
    void ShowLogo(const QString&) override {}
    void ShowVisitor(TPresentationObject*, int32_t) override {}
    bool CloseOnESC() override { return false; }

    // Whether the output settings send this item to NDI.
    static bool SendsItem(const TPresentationObject* item);

private:
    void Transparent();
    std::unique_ptr<TPresentationOutputNDI> FOutputNDI;
};

// The destination the presenter and the main window talk to: every operation goes to main
// output, stage (when present), file destination and NDI, in that order. Page navigation is
// decided by the main output; the others follow its page. Owns the NDI destination only.
class TQVPresentationSplitDest : public TGeneralPresentationDest {
public:
    explicit TQVPresentationSplitDest(TPresenter* parent);
    ~TQVPresentationSplitDest() override;

    void SetPresentation(TQVEventPresentationDest* dest) { FPresentation = dest; }
    void SetPresentation2(TQVEventPresentationDest* dest) { FPresentation2 = dest; }
    void SetStageDest(TQVEventPresentationDest* dest) { FStageDest = dest; }
    void SetFileDest(TQVPresentationFileDest* dest) { FPresentationFileDest = dest; }
    TQVEventPresentationDest* Presentation() const { return FPresentation; }
    TQVEventPresentationDest* StageDest() const { return FStageDest; }
    TQVPresentationFileDest* FileDest() const { return FPresentationFileDest; }
    TQVPresentationDestNDI* DestNDI() const { return FPresentationDestNDI.get(); }

    // The size of the primary display, the last fallback of GetWidth/GetHeight (empty: the
    // platform's primary monitor).
    using TDisplaySize = std::function<std::pair<int32_t, int32_t>()>;
    void SetPrimaryDisplaySize(TDisplaySize size) { FPrimaryDisplaySize = std::move(size); }

    void SetExternalOverlayKey(bool value) override;
    void SetPage(int32_t page) override;
    int32_t GetPage() override;
    void SetVisible(bool value) override;
    bool GetVisible() override;
    void SetNextBGVideo(const QString& value) override;
    QString GetNextBGVideo() override;
    TPresentationState GetStatus() override;
    void Reset() override;
    void ShowBackgroundOnly() override;
    void SetPresentationBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void Clear() override;
    void Black() override;
    void BlackNoTransition() override;
    void FadeOut() override;
    void ShowTestPicture() override;
    void ShowLogo(const QString& fileName) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    bool CloseOnESC() override;
    void NextPage(bool loop) override;
    void PrevPage(bool loop) override;
    void ShowVisitor(TPresentationObject* presentationObject, int32_t page) override;

private:
    // Each present member in fan-out order: main, stage, file, NDI.
    void ForAll(const std::function<void(TGeneralPresentationDest&)>& call);
    void FollowMain();
    std::pair<int32_t, int32_t> PrimaryDisplaySize() const;

    TQVEventPresentationDest* FPresentation = nullptr;
    TQVEventPresentationDest* FPresentation2 = nullptr;
    TQVEventPresentationDest* FStageDest = nullptr;
    TQVPresentationFileDest* FPresentationFileDest = nullptr;
    std::unique_ptr<TQVPresentationDestNDI> FPresentationDestNDI;
    TDisplaySize FPrimaryDisplaySize;
};
