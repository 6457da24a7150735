/*
 * Exercises TQVEventCentral, the hub that hands a TQVBroadCastMessage to attached observers in
 * attach order. TRecorder observers write their name to a shared log on each delivery and can run
 * an action, so a test can attach, detach, throw or send nested messages from inside a delivery.
 * The tests cover duplicate attachment, release of the observer list when it empties, and Query
 * stopping at the first set Result while QueryObject keeps the last object. They also cover
 * snapshot deliveries that skip observers detached mid-walk and refuse nesting, and plain
 * deliveries that survive detaching. ObservedObjectTest checks interface lookup on an observer
 * whose lifetime is not reference counted.
 */
#include "Core/EventCentral.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

// An observer that records each call into a shared log and runs an optional action.
class TRecorder : public TObservedObject {
public:
    TRecorder(QString name, QStringList& log) : Name(std::move(name)), Log(log) {}
    void QVBroadcast(TQVBroadCastMessage& Msg) override
    {
        Log << Name;
        if (OnMessage)
            OnMessage(Msg);
    }
    QString Name;
    // A reference to the fixture's list; all four recorders share it, so the log shows the order
    // of calls across observers.
    QStringList& Log;
    std::function<void(TQVBroadCastMessage&)> OnMessage;
};

struct EventCentralTest : ::testing::Test {
    TQVEventCentral Hub;
    QStringList Log;
    // Members are initialised in declaration order, so Log is constructed before the recorders
    // take references to it.
    TRecorder A{"A", Log}, B{"B", Log}, C{"C", Log}, D{"D", Log};
};

TEST_F(EventCentralTest, AttachOrderAndDuplicates)
{
    Hub.Attach(&B);
    Hub.Attach(&A);
    // Attaching B a second time leaves it in its first place, so delivery stays B then A and the
    // count stays 2.
    Hub.Attach(&B);
    Hub.Notify(QVNotify_General, QVEvent_SettingsChanged);
    EXPECT_EQ(Log, QStringList({"B", "A"}));
    EXPECT_EQ(Hub.ObserverCount(), 2);
}

TEST_F(EventCentralTest, ListIsReleasedWithLastObserverAndRecreated)
{
    EXPECT_FALSE(Hub.HasObserverList());
    // Detaching from a hub that has no list neither fails nor creates one.
    Hub.Detach(&A); // not attached: nothing changes
    Hub.Attach(&A);
    EXPECT_TRUE(Hub.HasObserverList());
    Hub.Detach(&A);
    EXPECT_FALSE(Hub.HasObserverList());
    Hub.Attach(&B);
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"B"}));
}

TEST_F(EventCentralTest, EmptyHubAnswersNothing)
{
    // With no observers, Notify does nothing, Query returns an empty variant and QueryObject
    // returns null.
    Hub.Notify(QVNotify_General, QVAction_Clear, TVariant(int32_t(1)));
    EXPECT_TRUE(Hub.Query(QVNotify_Presentation, QVQuery_Size, TVariant("w")).IsEmpty());
    EXPECT_EQ(Hub.QueryObject(QVNotify_Stage, QVQuery_StageOptions), nullptr);
}

TEST_F(EventCentralTest, MessageCarriesCategoryActionAndParameters)
{
    Hub.Attach(&A);
    TQVBroadCastMessage seen;
    A.OnMessage = [&](TQVBroadCastMessage& m) { seen = m; };
    TObject bitmap;
    Hub.Notify(QVNotify_Stage, QVAction_Draw, TVariant(int32_t(3)), &bitmap);
    EXPECT_EQ(seen.Category, QVNotify_Stage);
    EXPECT_EQ(seen.Action, QVAction_Draw);
    EXPECT_EQ(seen.Param1.AsInteger(), 3);
    EXPECT_TRUE(seen.Param2.IsEmpty());
    EXPECT_TRUE(seen.Result.IsEmpty());
    EXPECT_EQ(seen.AObject, &bitmap);

    // UpdateSongCache sends a song-category message with the path as Param1, which A's action
    // copies over the earlier message in seen.
    Hub.UpdateSongCache("/songs/a.sng");
    EXPECT_EQ(seen.Category, QVNotify_Song);
    EXPECT_EQ(seen.Action, QVAction_UpdateSongCache);
    EXPECT_EQ(seen.Param1.AsString(), "/songs/a.sng");
}

TEST_F(EventCentralTest, QueryStopsAtFirstAnswerEvenFalse)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    Hub.Attach(&C);
    // B sets Result to false. An answer counts even when it is false, so C is never asked and the
    // returned variant is a Boolean.
    B.OnMessage = [](TQVBroadCastMessage& m) { m.Result = false; };
    TVariant r = Hub.Query(QVNotify_Presentation, QVQuery_Visible, TVariant());
    EXPECT_EQ(Log, QStringList({"A", "B"}));
    ASSERT_EQ(r.Kind(), TVariant::TKind::Boolean);
    EXPECT_FALSE(r.AsBoolean());
}

TEST_F(EventCentralTest, QueryObjectAsksEveryoneAndAnswersLastObject)
{
    TObject first, second;
    Hub.Attach(&A);
    Hub.Attach(&B);
    Hub.Attach(&C);
    // C sets no object, and the answer is still B's, so an observer that leaves AObject alone does
    // not clear an earlier observer's object.
    A.OnMessage = [&](TQVBroadCastMessage& m) { m.AObject = &first; };
    B.OnMessage = [&](TQVBroadCastMessage& m) { m.AObject = &second; };
    EXPECT_EQ(Hub.QueryObject(QVNotify_Stage, QVQuery_StageOptions), &second);
    EXPECT_EQ(Log, QStringList({"A", "B", "C"}));
}

TEST_F(EventCentralTest, SnapshotDeliveryHonoursDetachAndAttachDuringWalk)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    Hub.Attach(&C);
    // Both changes happen during the StageLoadLayout delivery. C, detached before its turn, is
    // skipped, and D is not reached in this walk but does get the next message.
    A.OnMessage = [&](TQVBroadCastMessage&) { Hub.Attach(&D); };
    B.OnMessage = [&](TQVBroadCastMessage&) { Hub.Detach(&C); };
    Hub.Notify(QVNotify_Stage, QVAction_StageLoadLayout, TVariant("layout.qvdtp"));
    EXPECT_EQ(Log, QStringList({"A", "B"}));
    Log.clear();
    A.OnMessage = nullptr;
    B.OnMessage = nullptr;
    Hub.Notify(QVNotify_General, QVNotify_FileChanged, TVariant("x"), nullptr);
    EXPECT_EQ(Log, QStringList({"A", "B", "D"}));
}

TEST_F(EventCentralTest, SnapshotLastEntryDetachingEndsNormally)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    // B detaches itself and then A, which was already served. The walk still ends normally, and
    // the emptied list is released.
    B.OnMessage = [&](TQVBroadCastMessage&) {
        Hub.Detach(&B);
        Hub.Detach(&A);
    };
    Hub.Notify(QVNotify_Stage, QVAction_StageLoadLayout, TVariant("l"));
    EXPECT_EQ(Log, QStringList({"A", "B"}));
    EXPECT_FALSE(Hub.HasObserverList());
}

// A plain delivery must survive observers detaching themselves or others during the walk,
// including the last one (which used to free the list mid-walk).
TEST_F(EventCentralTest, PlainDeliverySurvivesDetachDuringWalk)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    Hub.Attach(&C);
    // Both detaches happen while the plain walk is running. C, removed by B before its turn, is
    // never called.
    A.OnMessage = [&](TQVBroadCastMessage&) { Hub.Detach(&A); };
    B.OnMessage = [&](TQVBroadCastMessage&) {
        Hub.Detach(&C);
        Hub.Detach(&B);
    };
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"A", "B"}));
    EXPECT_FALSE(Hub.HasObserverList());
    EXPECT_EQ(Hub.ObserverCount(), 0);
    // After the list was released, attaching recreates it and delivery works again.
    Hub.Attach(&D);
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"A", "B", "D"}));
}

TEST_F(EventCentralTest, ObserverAttachedDuringPlainDeliveryWaitsForNextMessage)
{
    Hub.Attach(&A);
    // B is attached during A's delivery, so this plain walk does not reach it; it is called from
    // the next Notify on.
    A.OnMessage = [&](TQVBroadCastMessage&) { Hub.Attach(&B); };
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"A"}));
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"A", "A", "B"}));
}

TEST_F(EventCentralTest, ExceptionEndsDeliveryAndLeavesHubUsable)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    // A detaches itself and then throws. The exception leaves Notify before B is reached, and the
    // hub still accepts the next delivery of the same kind, which reaches only B.
    A.OnMessage = [&](TQVBroadCastMessage&) {
        Hub.Detach(&A);
        throw std::runtime_error("observer failed");
    };
    EXPECT_THROW(Hub.Notify(QVNotify_Stage, QVAction_StageLoadLayout, TVariant("l")), std::runtime_error);
    EXPECT_EQ(Log, QStringList({"A"}));
    Hub.Notify(QVNotify_Stage, QVAction_StageLoadLayout, TVariant("l"));
    EXPECT_EQ(Log, QStringList({"A", "B"}));
}

TEST_F(EventCentralTest, NestedDeliveries)
{
    Hub.Attach(&A);
    Hub.Attach(&B);
    // A plain delivery sent from inside a plain one runs to the end first. The log therefore reads
    // outer A, inner A, inner B, outer B.
    A.OnMessage = [&](TQVBroadCastMessage& m) {
        if (m.Action == QVAction_Clear)
            Hub.Notify(QVNotify_General, QVAction_Visible, TVariant(true));
    };
    Hub.Notify(QVNotify_General, QVAction_Clear);
    EXPECT_EQ(Log, QStringList({"A", "A", "B", "B"}));

    // A snapshot delivery inside another one is refused and delivers nothing; the outer one goes on.
    Log.clear();
    // The refused inner call returns without throwing, since the outer delivery still goes on to
    // B.
    A.OnMessage = [&](TQVBroadCastMessage& m) {
        if (m.Action == QVAction_StageLoadLayout)
            Hub.Notify(QVNotify_Stage, QVNotify_FileChanged, TVariant("inner"));
    };
    Hub.Notify(QVNotify_Stage, QVAction_StageLoadLayout, TVariant("outer"));
    EXPECT_EQ(Log, QStringList({"A", "B"}));
    Hub.Notify(QVNotify_Stage, QVNotify_FileChanged, TVariant("after"));
    EXPECT_EQ(Log, QStringList({"A", "B", "A", "B"})) << "the hub takes snapshot deliveries again";
}

TEST(ObservedObjectTest, InterfaceWithoutReferenceCounting)
{
    // A minimal observer whose QueryInterface answers only for IQVObserver and the basic
    // interface. For any other GUID it sets the out pointer to null and returns an error code.
    // _AddRef and _Release both return -1, as the object's lifetime is not counted.
    struct TObs : TObservedObject {
        void QVBroadcast(TQVBroadCastMessage&) override {}
    } obs;
    void* p = nullptr;
    EXPECT_EQ(obs.QueryInterface(IQVObserver::IID, &p), 0);
    EXPECT_EQ(p, static_cast<IQVObserver*>(&obs));
    EXPECT_EQ(obs.QueryInterface(TGUID(QStringLiteral("{00000000-0000-0000-C000-000000000046}")), &p), 0)
        << "the basic interface itself";
    EXPECT_EQ(p, static_cast<IInterface*>(static_cast<IQVObserver*>(&obs)));
    EXPECT_EQ(obs.QueryInterface(TGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}")), &p),
              int32_t(0x80004002));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(obs._AddRef(), -1);
    EXPECT_EQ(obs._Release(), -1);
}

} // namespace
