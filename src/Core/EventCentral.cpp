/*
 * Implements the event hub. Observers sit in a lazily created list. Each Notify, Query and
 * UpdateSongCache builds a message on the stack and passes it to Deliver or SnapshotDeliver, which
 * call the observers synchronously. Detaching during a delivery leaves a null hole, and
 * SweepIfIdle removes the holes once FDeliveryDepth is back to zero, so an outer index walk never
 * sees the list shift. The one hub is created on first use by EventCentral and freed by
 * FinalizeEventCentral.
 */
#include "Core/EventCentral.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/SoftAssert.h"

#include <algorithm>

const TGUID IQVObserver::IID = TGUID(QStringLiteral("{9DCA1E55-21FD-4037-9441-AA6D4D79D482}"));

namespace {
// The basic interface's own identifier: every observer implements it.
const TGUID IInterfaceIID = TGUID(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
}

// Both the base-interface and observer identifiers resolve to this object. The inner cast picks
// the IInterface reached through IQVObserver. Any other identifier clears *obj and fails.
int32_t TObservedObject::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IInterfaceIID) {
        *obj = static_cast<IInterface*>(static_cast<IQVObserver*>(this));
        return S_OK_RESULT;
    }
    if (iid == IQVObserver::IID) {
        *obj = static_cast<IQVObserver*>(this);
        return S_OK_RESULT;
    }
    *obj = nullptr;
    return E_NOINTERFACE_RESULT;
}

namespace {
// Created on demand by EventCentral and reset to null by FinalizeEventCentral.
TQVEventCentral* GEventCentral = nullptr;

// Keeps the delivery depth right when an observer raises.
struct TDeliveryScope {
    int& Depth;
    std::function<void()> OnExit;
    TDeliveryScope(int& depth, std::function<void()> onExit) : Depth(depth), OnExit(std::move(onExit)) { ++Depth; }
    ~TDeliveryScope()
    {
        --Depth;
        OnExit();
    }
};
}

TQVEventCentral::~TQVEventCentral() = default;

bool TQVEventCentral::IsSnapshotAction(TQVNotify_General Action)
{
    return Action == QVAction_StageLoadLayout || Action == QVNotify_FileChanged;
}

void TQVEventCentral::Attach(IQVObserver* AObserver)
{
    // A null observer is ignored. The list is created on the first attach, and a second attach of
    // the same observer adds nothing.
    if (!AObserver)
        return;
    if (!FObservers)
        FObservers = std::make_unique<TObserverList>();
    if (std::find(FObservers->begin(), FObservers->end(), AObserver) == FObservers->end())
        FObservers->push_back(AObserver);
}

void TQVEventCentral::Detach(IQVObserver* AObserver)
{
    if (FObservers) {
        auto it = std::find(FObservers->begin(), FObservers->end(), AObserver);
        if (it != FObservers->end()) {
            // Inside a delivery the slot becomes a hole, so Deliver's index loop keeps its
            // positions. Outside one the entry is erased at once.
            if (FDeliveryDepth > 0) {
                *it = nullptr;
                FHasHoles = true;
            } else {
                FObservers->erase(it);
            }
        }
        SweepIfIdle();
    }
    // Removes every copy from a running snapshot. SnapshotDeliver only pops from the back, so
    // erasing in the middle is fine.
    if (FObserverSnapShot) {
        auto& snap = *FObserverSnapShot;
        snap.erase(std::remove(snap.begin(), snap.end(), AObserver), snap.end());
    }
}

void TQVEventCentral::SweepIfIdle()
{
    // Sweeping waits for the outermost delivery. Once holes are gone, an empty list is freed and
    // HasObserverList turns false.
    if (FDeliveryDepth > 0 || !FObservers)
        return;
    if (FHasHoles) {
        FObservers->erase(std::remove(FObservers->begin(), FObservers->end(), nullptr), FObservers->end());
        FHasHoles = false;
    }
    if (FObservers->empty())
        FObservers.reset();
}

int TQVEventCentral::ObserverCount() const
{
    if (!FObservers)
        return 0;
    // Holes are not counted, so a detach inside a delivery lowers the count at once.
    return int(std::count_if(FObservers->begin(), FObservers->end(), [](IQVObserver* o) { return o != nullptr; }));
}

void TQVEventCentral::Deliver(TQVBroadCastMessage& Msg, bool query)
{
    if (!FObservers)
        return;
    // Nested deliveries raise the depth further; an inner scope's sweep does nothing, and only the
    // outermost exit cleans up.
    TDeliveryScope scope(FDeliveryDepth, [this] { SweepIfIdle(); });
    // The count is read once: observers attached during the delivery are not called. The list
    // object stays alive during the walk because release is deferred until the depth is 0.
    const size_t n = FObservers->size();
    // Indexing through FObservers on each turn, rather than holding an iterator, keeps the walk
    // valid even if an attach reallocates the vector.
    for (size_t i = 0; i < n; ++i) {
        IQVObserver* observer = (*FObservers)[i];
        if (!observer)
            continue; // detached during this delivery
        observer->QVBroadcast(Msg);
        // Result starts empty in each message, so a query stops at the first observer that fills
        // it.
        if (query && !Msg.Result.IsEmpty())
            break;
    }
}

void TQVEventCentral::SnapshotDeliver(TQVBroadCastMessage& Msg)
{
    QV_CHECK(!FObserverSnapShot, return);
    if (!FObservers)
        return;
    // Reverse attach order, taken from the back: observers are reached in attach order, and
    // Detach also removes from the snapshot, so a detached observer is not called.
    FObserverSnapShot = std::make_unique<TObserverList>();
    // Example: with A, B and C attached, the snapshot is C, B, A, and popping from the back calls
    // A, B, C. Observers attached meanwhile are not in it.
    for (auto it = FObservers->rbegin(); it != FObservers->rend(); ++it)
        if (*it)
            FObserverSnapShot->push_back(*it);
    // Dropping the snapshot on exit lets a later snapshot delivery start, and also stops Detach
    // from touching a stale list.
    TDeliveryScope scope(FDeliveryDepth, [this] {
        FObserverSnapShot.reset();
        SweepIfIdle();
    });
    while (FObserverSnapShot && !FObserverSnapShot->empty()) {
        IQVObserver* observer = FObserverSnapShot->back();
        FObserverSnapShot->pop_back();
        observer->QVBroadcast(Msg);
    }
}

// The zero- and two-parameter forms always use the live list. Only the single-parameter and object
// forms switch to a snapshot.
void TQVEventCentral::Notify(TQVNotifyActions Category, TQVNotify_General Action)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    Deliver(msg, false);
}

void TQVEventCentral::Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    msg.Param1 = Param1;
    if (IsSnapshotAction(Action))
        SnapshotDeliver(msg);
    else
        Deliver(msg, false);
}

void TQVEventCentral::Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1,
                             const TVariant& Param2)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    msg.Param1 = Param1;
    msg.Param2 = Param2;
    Deliver(msg, false);
}

void TQVEventCentral::Notify(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1,
                             TObject* AObject)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    msg.Param1 = Param1;
    msg.AObject = AObject;
    if (IsSnapshotAction(Action))
        SnapshotDeliver(msg);
    else
        Deliver(msg, false);
}

TVariant TQVEventCentral::Query(TQVNotifyActions Category, TQVNotify_General Action, const TVariant& Param1)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    msg.Param1 = Param1;
    Deliver(msg, true);
    return msg.Result;
}

// The delivery ends early only if an observer also fills Result; the answer is whatever AObject
// holds afterwards.
TObject* TQVEventCentral::QueryObject(TQVNotifyActions Category, TQVNotify_General Action)
{
    TQVBroadCastMessage msg;
    msg.Category = Category;
    msg.Action = Action;
    Deliver(msg, true);
    return msg.AObject;
}

// A plain delivery to the song category, with the file name as Param1.
void TQVEventCentral::UpdateSongCache(const QString& AbsoluteFileName)
{
    TQVBroadCastMessage msg;
    msg.Category = QVNotify_Song;
    msg.Action = QVAction_UpdateSongCache;
    msg.Param1 = AbsoluteFileName;
    Deliver(msg, false);
}

TQVEventCentral& EventCentral()
{
    if (!GEventCentral)
        GEventCentral = new TQVEventCentral;
    return *GEventCentral;
}

// After this the next EventCentral call creates a fresh hub with no observers.
void FinalizeEventCentral()
{
    delete GEventCentral;
    GEventCentral = nullptr;
}
