// The destination of one output window (main output, additional display, stage monitor,
// preview). It never calls its window: every change is a broadcast on the event hub in the
// destination's own category, with the page bitmaps rendered here and handed over in the draw
// broadcast; the windows observe the hub and show what they are sent. Here it is decided what an
// output shows, with which transition, and what is recorded for usage reporting.
#pragma once

#include "Presentation/PresentationDestinations.h"
#include "Presentation/PresentationObjects.h"

#include <array>
#include <cstdint>
#include <random>

// The transition chosen for a change: effect number (0 = none; numbers of the projector
// compositor's transitions) and duration in milliseconds.
struct TTransitionChoice {
    uint8_t Effect = 0;
    int32_t Duration = 0;
};

// What a "random" transition picks from; the last two entries mean no transition.
constexpr std::array<uint8_t, 8> RandomTransitionTable{1, 4, 9, 22, 23, 26, 0, 0};
// The effect of FadeOut.
constexpr uint8_t FadeOutEffect = 2;
// The background colour used while a video plays under the page.
constexpr TColor VideoKeyColor = 0x00001000;

// One output window's destination. Owned by the presenter; attached to the program-wide hub from
// construction to destruction. Main thread only. Bitmaps in draw broadcasts live only until the
// broadcast returns.
class TQVEventPresentationDest : public TGeneralPresentationDest {
public:
    // category: QVNotify_Presentation (main output, additional display), QVNotify_Preview,
    // QVNotify_Stage, or QVNotify_None for a disabled output.
    TQVEventPresentationDest(TPresenter* parent, TQVNotifyActions category);
    ~TQVEventPresentationDest() override;

    // The bounds of the PresentationSize setting.
    void Initialize();

    void SetPage(int32_t page) override;
    int32_t GetPage() override { return FPage; }
    void SetVisible(bool value) override;
    bool GetVisible() override;
    void SetNextBGVideo(const QString& value) override;
    QString GetNextBGVideo() override { return FNextBGVideo; }
    TPresentationState GetStatus() override { return FStatus; }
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

    void SetMonitor(int32_t value);
    int32_t Monitor() const { return FMonitor; }
    TQVNotifyActions Category() const { return FType; }
    void BGVideoStart();
    void BGVideoPrepare() {}
    void BGVideoStop() {}
    void BGVideoClose() {}

    // The transition for a change: the general pair replaces the given one for type -1, when the
    // output shows no page yet, and for the first page of a newly loaded item; -2 picks from
    // RandomTransitionTable.
    TTransitionChoice ChooseTransition(int16_t transitionType, int32_t duration);
    // The key colour a visitor page is drawn on.
    TColor GetOverlayKeyColor();
    // The random source of ChooseTransition (seeded from the system at construction).
    void SeedRandom(uint32_t seed) { FRandom.seed(seed); }

    // An item paging through its own slide show reports its page here.
    void QVBroadcast(TQVBroadCastMessage& msg) override;

private:
    void Notify(TQVNotify_General action);
    void Notify(TQVNotify_General action, const TVariant& p1);
    void Notify(TQVNotify_General action, const TVariant& p1, const TVariant& p2);
    void NotifyObject(TQVNotify_General action, const TVariant& p1, TObject* object);
    TVariant Query(TQVNotify_General action, const TVariant& p1);
    void RecordUsage();
    void DrawStagePages(int32_t w, int32_t h, int32_t page, TRenderFlags flags, uint8_t effect);

    int32_t FMonitor = 0;
    int32_t FPage = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TQVNotifyActions FType;
    TPresentationState FStatus = psBlack;
    QString FNextBGVideo;
    std::mt19937 FRandom;
};

// The CCLI numbers of a song's tag for the usage report: the tag split at ",", each part trimmed;
// "-" parts give nothing, an integer literal (optional sign, or "$" and hexadecimal digits) its
// value, anything else 0; an empty tag gives one 0.
std::vector<int32_t> CCLINumbersOfTag(const QString& tag);

// Whether the object is of the named class or derives from it: item kinds built in libraries above
// this one are known here by their class name only.
bool IsKindOf(const TObject* object, const char* className);
