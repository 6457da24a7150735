// The program-wide event hub: observers, the broadcast message, categories and actions.
#pragma once

#include "Platform/Rtl/Interfaces.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

// Categories: who a message is for or from.
enum TQVNotifyActions : uint8_t {
    QVNotify_None = 0,          // a projector output without a monitor
    QVNotify_General = 1,
    QVNotify_Bible = 2,
    QVNotify_Song = 3,
    QVNotify_NurseryMsg = 4,
    QVNotify_Video = 5,
    QVNotify_Presentation = 6,
    QVNotify_Presentation2 = 7,
    QVNotify_Preview = 8,
    QVNotify_Stage = 9,
    QVNotify_Status = 10,
    QVNotify_Destroy = 11,
    QVNotify_User = 12,
};

// The state of an output.
enum TPresentationState : uint8_t {
    psBlack = 0,
    psBackground = 1,
    psPage = 2,
    psTest = 3,
    psLogo = 4,
    psWMF = 5,
    psVisitor = 6,
};

// Actions: QVAction_ asks the listeners to act, QVEvent_/QVNotify_ report, QVQuery_ ask for an answer.
enum TQVNotify_General : uint8_t {
    QVAction_Test = 0,
    QVAction_AddSong = 1,
    QVAction_AddItemIfNotExists = 2,
    QVAction_UpdateSongCache = 3,
    QVNotify_LoadItem = 4,
    QVAction_LoadItem = 5,
    QVEvent_LoadItemIdx = 6,
    QVAction_PresentationState = 7,
    QVEvent_NewObjectLoaded = 8,
    QVAction_Clear = 9,
    QVAction_Draw = 10,
    QVAction_DrawNextPage = 11,
    QVAction_SetTransitionMSecs = 12,
    QVAction_Borders = 13,
    QVAction_Visible = 14,
    QVAction_Monitor = 15,
    QVAction_ClosePP = 16,
    QVAction_ClosePresentationIfPrimaryMonitor = 17,
    QVAction_UpdateGamma = 18,
    QVAction_PermanentBlack = 19,
    QVQuery_Size = 20,
    QVQuery_Visible = 21,
    QVQuery_CurrentPage = 22,
    QVQuery_StageOptions = 23,
    QVQuery_StageOptionsNextPage = 24,
    QVQuery_EVRActive = 25,
    QVQuery_CloseOnESC = 26,
    QVQuery_StageHasNextPagePreview = 27,
    QVNotify_VideoRepaintNeeded = 28,
    QVEvent_Video_Play = 29,
    QVEvent_Video_Pause = 30,
    QVEvent_Video_Stop = 31,
    QVAction_Video_Stop = 32,
    QVAction_Video_Play = 33,
    QVAction_Video_StopIfNotOverlay = 34,
    QVAction_VideoBGColor = 35,
    QVAction_VideoCloseOtherVideos = 36,
    QVAction_VideoStopOtherVideos = 37,
    QVAction_VideoShowCursor = 38,
    QVAction_FadeInVideo = 39,
    QVAction_BGVideoPrepare = 40,
    QVAction_BGVideoPlay = 41,
    QVAction_BGVideoPrepare2 = 42,
    QVEvent_PageCaptionChanged = 43,
    QVAction_RequestMsg = 44,
    QVAction_Chat = 45,
    QVAction_BibleAdded = 46,
    QVAction_PresentationClosed = 47,
    QVAction_OnPresentationDestroy = 48,
    QVAction_Destroy = 49,
    QVEvent_SettingsChanged = 50,
    QVAction_Presentation_PageChanged = 51,
    QVAction_Presenter_SetPage = 52,
    QVAction_Presenter_Black = 53,
    QVAction_Presenter_BGOnly = 54,
    QVAction_Presenter_PrevPage = 55,
    QVAction_Presenter_NextPage = 56,
    QVAction_Presenter_Bridge = 57,
    QVAction_Presenter_Chorus = 58,
    QVAction_Presenter_NextSong = 59,
    QVAction_Presenter_PrevSong = 60,
    QVAction_Presenter_Logo = 61,
    QVAction_Presenter_VideoPlay = 62,
    QVAction_Presenter_VideoPause = 63,
    QVAction_Presenter_VideoStop = 64,
    QVAction_StageCommand = 65,
    QVAction_StageLoadLayout = 66,
    QVNotify_FileChanged = 67,
    QVAction_Remote_VideoPlay = 68,
    QVAction_Remote_VideoPause = 69,
    QVAction_Remote_VideoStop = 70,
    QVAction_Remote_NextPage = 71,
    QVAction_Remote_PrevPage = 72,
    QVAction_Msg_P1set = 73,
    QVAction_Msg_P1show = 74,
    QVAction_Msg_P1hide = 75,
    QVAction_ReloadIfFilename = 76,
};

// The message record handed to every observer by reference. Result is the answer of a query
// (empty when built); AObject is not owned.
struct TQVBroadCastMessage {
    TQVNotifyActions Category = QVNotify_None;
    TQVNotify_General Action = QVAction_Test;
    TVariant Param1;
    TVariant Param2;
    TVariant Result;
    TObject* AObject = nullptr;
};

// An observer of the hub. {9DCA1E55-21FD-4037-9441-AA6D4D79D482}
class IQVObserver : public IInterface {
public:
    static const TGUID IID;
    virtual void QVBroadcast(TQVBroadCastMessage& Msg) = 0;

protected:
    ~IQVObserver() = default;
};

// Base of observer classes. Reference counting is switched off: the owner frees the observer,
// and the observer detaches itself from the hub before that.
class TObservedObject : public TObject, public IQVObserver {
public:
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
};

// The hub. Main thread only; takes no lock. Deliveries are synchronous and may nest.
// Observers are called in attach order; an observer attached during a delivery is not called
// by it, one detached during a delivery before its turn is not called either. An exception
// of an observer ends the delivery and reaches the caller.
class TQVEventCentral : public TObject {
public:
    ~TQVEventCentral() override;

    void Attach(IQVObserver* AObserver);
    void Detach(IQVObserver* AObserver);

    void Notify(TQVNotifyActions Category, TQVNotify_General Action);
    // Snapshot delivery for QVAction_StageLoadLayout and QVNotify_FileChanged.
    void Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1);
    void Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1, const TVariant& Param2);
    // Snapshot delivery for QVAction_StageLoadLayout and QVNotify_FileChanged.
    void Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1, TObject* AObject);

    // Stops at the first observer whose answer leaves Result non-empty (null and false count).
    TVariant Query(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1);
    // The AObject after every observer was asked (nil when nobody set it).
    TObject* QueryObject(TQVNotifyActions Category, TQVNotify_General Action);

    void UpdateSongCache(const QString& AbsoluteFileName);
    void Error(TQVNotifyActions Msg, const QString& ErrorMsg) {}

    // Inspection, for tests and diagnostics.
    int ObserverCount() const;
    bool HasObserverList() const { return FObservers != nullptr; }

private:
    // A detach during a running delivery leaves a hole (nullptr) instead of shifting the
    // list under the walk; the holes are swept when the outermost delivery ends.
    using TObserverList = std::vector<IQVObserver*>;
    void Deliver(TQVBroadCastMessage& Msg, bool query);
    void SnapshotDeliver(TQVBroadCastMessage& Msg);
    void SweepIfIdle();
    static bool IsSnapshotAction(TQVNotify_General Action);

    std::unique_ptr<TObserverList> FObservers;        // absent while nobody is attached
    std::unique_ptr<TObserverList> FObserverSnapShot; // present only during a snapshot delivery
    int FDeliveryDepth = 0;
    bool FHasHoles = false;
};

// The program-wide hub; exists from the first call to FinalizeEventCentral.
TQVEventCentral& EventCentral();
void FinalizeEventCentral();
