// TTimer on the manual clock (intervals checked by moving time, never by waiting), read from a
// form resource with its handler bound by name, and on the real clock inside a modal loop.
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/TimerComponent.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/MessageDialog.h"
#include "Platform/Ui/PlatformTimer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A form whose field and handler are looked up by name when a form resource is read, so a stream
// can fill Timer1 and bind OnTimer to Timer1Timer.
class TTimerTestForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TTimerTestForm>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.Field("Timer1", &TTimerTestForm::Timer1);
        p.Handler("Timer1Timer", &TTimerTestForm::Timer1Timer);
    }
    explicit TTimerTestForm(TComponent* owner = nullptr) : TForm(owner) {}
    void Timer1Timer(TObject* sender) { Fired.push_back(sender); }
    TTimer* Timer1 = nullptr;
    std::vector<TObject*> Fired;
};

class TimerComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        RegisterTimerClasses();
        RegisterClass<TTimerTestForm>();
        // With the manual clock, timers fire only when Advance moves time, so intervals are
        // checked exactly and without waiting.
        Ui::TTimerClock::Instance().UseManualClock();
        // Exceptions that reach the application are collected in Reports instead of being shown.
        Ui::Application().ShowException = [this](const QString& message) { Reports << message; };
    }
    void TearDown() override
    {
        // Restores the real clock and the default exception display, so later tests run as usual.
        Ui::TTimerClock::Instance().UseRealClock();
        Ui::Application().ShowException = nullptr;
    }
    static void Advance(int64_t ms) { Ui::TTimerClock::Instance().Advance(ms); }
    static int64_t Now() { return Ui::TTimerClock::Instance().Now(); }
    QStringList Reports;
};

TEST_F(TimerComponentTest, FiresEveryIntervalUntilDisabled)
{
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    std::vector<int64_t> at;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        at.push_back(Now());
    };
    // Time 999 is one short of the first 1000 ms interval.
    Advance(999);
    EXPECT_TRUE(at.empty());
    // Time is now 2500: the ticks at 1000 and 2000 have run, and the next one is not due until
    // 3000.
    Advance(1501);
    EXPECT_EQ(at, (std::vector<int64_t>{1000, 2000}));
    timer.SetEnabled(false);
    Advance(5000);
    EXPECT_EQ(at.size(), 2u);
    // Enabled again: a new countdown from now.
    timer.SetEnabled(true);
    // Re-enabled at 7500, so the first tick comes one interval later at 8500, rather than at 8000
    // on the old schedule.
    Advance(1000);
    EXPECT_EQ(at.back(), 8500);
}

TEST_F(TimerComponentTest, NewIntervalStartsANewCountdown)
{
    TTimer timer;
    std::vector<int64_t> at;
    timer.OnTimer = [&](TObject*) { at.push_back(Now()); };
    Advance(600);
    // The interval changes at 600, so the ticks come 500 and 1000 ms later, at 1100 and 1600,
    // before time reaches 1700.
    timer.SetInterval(500);
    Advance(1100);
    EXPECT_EQ(at, (std::vector<int64_t>{1100, 1600}));
    // Interval 0 stops the timer.
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    Advance(5000);
    EXPECT_EQ(at.size(), 2u);
}

TEST_F(TimerComponentTest, ARaisingHandlerIsReportedOnceAndTheTimerGoesOn)
{
    TTimer timer;
    timer.SetInterval(100);
    int calls = 0;
    timer.OnTimer = [&](TObject*) {
        ++calls;
        if (calls == 1)
            throw EInvalidOperation(QStringLiteral("tick failed"));
    };
    // The first tick throws. The exception goes to ShowException rather than out of Advance.
    Advance(100);
    EXPECT_EQ(Reports, QStringList{QStringLiteral("tick failed")});
    // The ticks at 200 and 300 run normally and report nothing.
    Advance(200);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Reports.size(), 1);
}

TEST_F(TimerComponentTest, ATimerFreedInItsOwnHandlerIsNotCalledAgain)
{
    auto* timer = new TTimer;
    timer->SetInterval(10);
    int calls = 0;
    // The handler frees the timer (and with it the handler's own closure).
    timer->OnTimer = [&calls, timer](TObject*) {
        ++calls;
        delete timer;
    };
    // Both timers are due every 10 ms, so over 100 ms the other timer fires ten times while the
    // freed one fires once.
    TTimer other; // a second timer due at the same moments keeps running
    other.SetInterval(10);
    int otherCalls = 0;
    other.OnTimer = [&](TObject*) { ++otherCalls; };
    Advance(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(otherCalls, 10);
}

TEST_F(TimerComponentTest, AnOwnedTimerGoesWithItsOwner)
{
    int calls = 0;
    {
        TComponent owner;
        // The timer is owned by owner, so leaving the scope frees it and no tick ever fires.
        auto* timer = new TTimer(&owner);
        timer->OnTimer = [&](TObject*) { ++calls; };
    }
    Advance(5000);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimerComponentTest, FormResourceTimerFiresItsHandlerBoundByName)
{
    std::unique_ptr<TTimerTestForm> form(TForm::CreateNew<TTimerTestForm>());
    // The stream creates Timer1 through the registered TTimer class, stores it in the form's field
    // and binds OnTimer to the method named Timer1Timer.
    form->ReadFormStream("object TimerForm: TTimerTestForm\n"
                         "  object Timer1: TTimer\n"
                         "    Interval = 250\n"
                         "    OnTimer = Timer1Timer\n"
                         "  end\n"
                         "end\n",
                         QStringLiteral(":/TimerForm"));
    ASSERT_NE(form->Timer1, nullptr);
    EXPECT_EQ(form->Timer1->Interval(), 250);
    EXPECT_EQ(form->Timer1->BoundHandler(QStringLiteral("OnTimer")), QStringLiteral("Timer1Timer"));
    Advance(249);
    EXPECT_TRUE(form->Fired.empty());
    // Time 500 covers the ticks at 250 and 500, each with the timer itself as sender.
    Advance(251);
    EXPECT_EQ(form->Fired, (std::vector<TObject*>{form->Timer1, form->Timer1}));
}

TEST_F(TimerComponentTest, RealClockTimerFiresInsideShowModal)
{
    // Only this test uses the real clock, so the modal loop's own event processing drives the
    // timer.
    Ui::TTimerClock::Instance().UseRealClock();
    std::unique_ptr<TForm> form(TForm::CreateNew());
    TTimer timer;
    timer.SetInterval(10);
    int calls = 0;
    timer.OnTimer = [&](TObject*) {
        if (++calls == 3)
            form->SetModalResult(Ui::mrOk);
    };
    // A limit: a timer that never fires ends the modal loop after five seconds.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { form->SetModalResult(Ui::mrCancel); });
    limit.start(5000);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(form->ShowModal(), Ui::mrOk);
    EXPECT_EQ(calls, 3);
    // Three ticks 10 ms apart need at least 20 ms after the first, so a shorter run would mean the
    // ticks did not wait for their interval.
    EXPECT_GE(elapsed.elapsed(), 20);
}

} // namespace
