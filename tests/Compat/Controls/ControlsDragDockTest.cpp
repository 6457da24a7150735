// Dragging our own controls (drag objects, BeginDrag/EndDrag, the drag operation's steps), the
// children's extents and the size they ask for, flipping, dock sites, and the older form-file
// names every control reads ("IsControl", "ExplicitLeft" …, "PixelsPerInch", "DesignSize").
#include "Compat/Controls/Controls.h"

#include "Compat/Controls/Forms.h"
#include "Compat/WinApi/WinCursors.h"
#include "FormTestSupport.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A drop target that notes the drag messages' steps and answers as told.
struct TTarget : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTarget>(); }
    // Each CM_DRAG other than dmFindTarget adds "msgN" with the drag message's number, OnDragOver
    // adds "overN" with its TDragState, and OnDragDrop adds "drop". A test can therefore compare
    // the exact order of each message and its handler.
    QStringList Steps;
    TObject* DroppedSource = nullptr;
    TPoint DroppedAt;
    // With accepts false no OnDragOver is set, so the target never answers the drag-over query and
    // does not accept. OnDragDrop is set either way and records the source and the client point it
    // gets.
    explicit TTarget(bool accepts)
    {
        if (accepts)
            OnDragOver = [this](TObject*, TObject*, int32_t, int32_t, TDragState s, bool& accept) {
                Steps << QStringLiteral("over%1").arg(int(s));
                accept = true;
            };
        OnDragDrop = [this](TObject*, TObject* source, int32_t x, int32_t y) {
            Steps << QStringLiteral("drop");
            DroppedSource = source;
            DroppedAt = {x, y};
        };
    }
    void Dispatch(TMessage& m) override
    {
        // dmFindTarget messages are skipped so Steps holds only the steps the tests compare,
        // numbered as the tests expect them: 0 enter, 2 move, 1 leave, 3 drop, 4 cancel.
        if (m.Msg == CM_DRAG && TDragMessage(m.WParam) != dmFindTarget)
            Steps << QStringLiteral("msg%1").arg(int(m.WParam));
        inherited::Dispatch(m);
    }
};

// A source control that notes its drag's start and end.
struct TSource : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TSource>(); }
    QStringList Log;
    // These start as a non-null dummy pointer and (-1, -1) so a test can tell an OnEndDrag that
    // reported no target at (0, 0) from one that never ran. The pointer is only compared, never
    // used.
    TObject* EndTarget = reinterpret_cast<TObject*>(1);
    TPoint EndAt{-1, -1};
    TSource()
    {
        OnStartDrag = [this](TObject*, TDragObject*&) { Log << QStringLiteral("start"); };
        OnEndDrag = [this](TObject*, TObject* target, int32_t x, int32_t y) {
            Log << QStringLiteral("end");
            EndTarget = target;
            EndAt = {x, y};
        };
    }
};

// A drag object that says when it goes.
template <class Base> struct TNotedObject : Base {
    using Base::Base;
    // Set by the test to its own flag. The destructor sets that flag, so a test learns whether the
    // drag operation deleted the object without touching the object afterwards.
    bool* Gone = nullptr;
    ~TNotedObject() override
    {
        if (Gone)
            *Gone = true;
    }
};

struct DragFixture : ::testing::Test {
    TSource Source;
    TPoint Start;
    // Start is the cursor's screen position at setup, and At() offsets from it, so drag thresholds
    // are measured from where the drag begins.
    void SetUp() override { GetCursorPos(Start); }
    // Ends any drag a failed test left open and clears the drag-over control, because both are
    // global state shared by every test in the run.
    void TearDown() override
    {
        DragDone(false);
        SetDragOverControl(nullptr);
    }
    TPoint At(int dx, int dy) const { return {Start.X + dx, Start.Y + dy}; }
};

TEST_F(DragFixture, APendingDragStartsAfterTheThresholdAndEndsOnce)
{
    TTarget target(true);
    target.SetBounds(0, 0, 400, 400);
    SetDragOverControl(&target);
    // BeginDrag(false, 5) only arms the drag: OnStartDrag has run and the source is the drag
    // control, but ActiveDrag stays adNone until the cursor has moved 5 pixels.
    Source.BeginDrag(false, 5);
    EXPECT_TRUE(Source.Dragging());
    EXPECT_EQ(DragControl(), &Source);
    EXPECT_EQ(Source.Log, QStringList{QStringLiteral("start")});
    // The object the operation made: a control drag object of the source, freed at the end.
    auto* object = dynamic_cast<TDragControlObjectEx*>(CurrentDragObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Control(), &Source);
    // A move of (4, -4) stays under the threshold of 5 on both axes, so nothing reaches the target
    // yet.
    DragTo(At(4, -4));
    EXPECT_EQ(ActiveDrag(), adNone);
    EXPECT_TRUE(target.Steps.isEmpty());
    // A vertical move of 5 reaches the threshold. The drag becomes active, and the target sees the
    // enter step and then a move at the same point.
    DragTo(At(0, 5));
    EXPECT_EQ(ActiveDrag(), adDrag);
    EXPECT_EQ(target.Steps, (QStringList{"msg0", "over0", "msg2", "over2"})); // enter, move
    target.Steps.clear();
    DragDone(true);
    // Accepted: leave, then the drop with the dragged control as the source (the object was
    // the operation's own), at the client point.
    EXPECT_EQ(target.Steps, (QStringList{"msg1", "over1", "msg3", "drop"}));
    EXPECT_EQ(target.DroppedSource, &Source);
    // The drop point is given in the target's client coordinates, and OnDragDrop and the source's
    // OnEndDrag both get the same converted point.
    const TPoint client = target.ScreenToClient(At(0, 5));
    EXPECT_EQ(target.DroppedAt, client);
    EXPECT_EQ(Source.EndTarget, &target);
    EXPECT_EQ(Source.EndAt, client);
    // After the drop the global drag state is cleared: the source is not dragging, ActiveDrag is
    // adNone and there is no current object.
    EXPECT_FALSE(Source.Dragging());
    EXPECT_EQ(ActiveDrag(), adNone);
    EXPECT_EQ(CurrentDragObject(), nullptr);
    // A second end of the same drag does nothing.
    DragDone(true);
    // Only one "end" is logged, so OnEndDrag ran for the first DragDone alone.
    EXPECT_EQ(Source.Log, (QStringList{"start", "end"}));
}

TEST_F(DragFixture, ATargetThatRejectsGetsACancelAndTheSourceSeesNoTarget)
{
    TTarget target(false); // no OnDragOver: Accept is False
    target.SetBounds(0, 0, 400, 400);
    SetDragOverControl(&target);
    // BeginDrag(true) starts at once, without waiting for any move threshold.
    Source.BeginDrag(true);
    EXPECT_EQ(ActiveDrag(), adDrag);
    DragTo(At(1, 1));
    // With no OnDragOver the last drag-over answer is a rejection, and DragAccept records it.
    EXPECT_FALSE(target.DragAccept());
    target.Steps.clear();
    DragDone(true);
    EXPECT_EQ(target.Steps, (QStringList{"msg1", "msg4"})); // leave, cancel: no drop
    // OnEndDrag still runs, but with a null target and (0, 0), overwriting the fixture's starting
    // values.
    EXPECT_EQ(Source.EndTarget, nullptr);
    EXPECT_EQ(Source.EndAt, (TPoint{0, 0}));
}

TEST_F(DragFixture, OnlyTheExObjectsAreFreedByTheOperation)
{
    // Each case builds one kind of drag object for OnStartDrag and says whether the operation
    // deletes it when the drag ends.
    struct TCase {
        const char* What;
        std::function<TDragObject*(TVclControl*, bool*)> Make;
        bool Freed;
    };
    const TCase cases[] = {
        {"a plain drag object stays its supplier's",
         [](TVclControl*, bool* gone) {
             auto* o = new TNotedObject<TDragObject>();
             o->Gone = gone;
             return o;
         },
         false},
        {"a TDragObjectEx is freed",
         [](TVclControl*, bool* gone) {
             auto* o = new TNotedObject<TDragObjectEx>();
             o->Gone = gone;
             return o;
         },
         true},
        {"a TDragControlObject stays",
         [](TVclControl* c, bool* gone) {
             auto* o = new TNotedObject<TDragControlObject>(c);
             o->Gone = gone;
             return o;
         },
         false},
        {"a TDragControlObjectEx is freed",
         [](TVclControl* c, bool* gone) {
             auto* o = new TNotedObject<TDragControlObjectEx>(c);
             o->Gone = gone;
             return o;
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        bool gone = false;
        TDragObject* supplied = nullptr;
        // The handler hands the new object to the operation and keeps the same pointer for the
        // checks.
        Source.OnStartDrag = [&](TObject*, TDragObject*& o) { o = supplied = c.Make(&Source, &gone); };
        Source.BeginDrag(true);
        // An object supplied by OnStartDrag replaces the one the operation would make itself.
        EXPECT_EQ(CurrentDragObject(), supplied);
        // Cancelling is enough to end the drag. The Ex kinds are deleted at this point and the
        // others survive.
        DragDone(false);
        EXPECT_EQ(gone, c.Freed);
        // Objects the operation leaves alive belong to the test, so they are deleted before the
        // next case.
        if (!c.Freed)
            delete supplied;
    }
}

TEST_F(DragFixture, EndDragBeforeTheStartKeepsADragFromStarting)
{
    // The press is released first; a mouse-up handler that ends the drag stops it.
    Source.OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { Source.EndDrag(true); };
    // A press through Perform leaves the control pressed. BeginDrag releases that press first,
    // which runs OnMouseUp and its EndDrag before the drag has started.
    Source.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(2, 2));
    Source.BeginDrag(true);
    // The EndDrag during the release cancels this start: there is no drag and OnStartDrag never
    // ran.
    EXPECT_FALSE(Source.Dragging());
    EXPECT_TRUE(Source.Log.isEmpty());
    // The mark lasts for that start only.
    Source.OnMouseUp = nullptr;
    Source.BeginDrag(true);
    EXPECT_TRUE(Source.Dragging());
    // A second control cannot start while one drags.
    TSource other;
    // other is a second source. While Source drags, its BeginDrag is refused and Source keeps the
    // drag.
    other.BeginDrag(true);
    EXPECT_FALSE(other.Dragging());
    EXPECT_TRUE(Source.Dragging());
}

TEST_F(DragFixture, AutomaticDragModeStartsADragOnThePressInsteadOfTheMouseDown)
{
    bool down = false;
    Source.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { down = true; };
    // With dmAutomatic the left press itself begins the drag. OnMouseDown is not fired and
    // csLButtonDown is not left set.
    Source.SetDragMode(dmAutomatic);
    Source.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(2, 2));
    EXPECT_TRUE(Source.Dragging());
    EXPECT_FALSE(down);
    EXPECT_FALSE(Source.ControlState() & csLButtonDown);
}

TEST(DragObjects, CursorsAndAssign)
{
    TWinControl control;
    TDragControlObject object(&control);
    // With no cursor set on the control, the accepting cursor is crDrag and the rejecting one -13.
    // Setting a drag cursor on the control changes the accepting one.
    EXPECT_EQ(object.GetDragCursor(true, 0, 0), crDrag);
    EXPECT_EQ(object.GetDragCursor(false, 0, 0), -13); // crNoDrop
    control.SetDragCursor(-21);                           // crHandPoint
    EXPECT_EQ(object.GetDragCursor(true, 0, 0), -21);
    TDragObject plain;
    EXPECT_EQ(plain.GetDragCursor(true, 0, 0), crDrag);
    EXPECT_EQ(plain.GetDragCursor(false, 0, 0), -13);
    // GetName gives the object's class name.
    EXPECT_EQ(plain.GetName(), QStringLiteral("TDragObject"));

    object.DragPos = {5, 6};
    object.DragTarget = &control;
    object.DragHandle = 77;
    // The copy starts with no control. Assign brings over the control together with the position,
    // target and handle.
    TDragControlObject copy(nullptr);
    copy.Assign(&object);
    EXPECT_EQ(copy.Control(), &control);
    EXPECT_EQ(copy.DragPos, (TPoint{5, 6}));
    EXPECT_EQ(copy.DragTarget, &control);
    EXPECT_EQ(copy.DragHandle, 77u);

    // The unit's two sentinels are controls of their own.
    EXPECT_NE(DragSentinel(), nullptr);
    EXPECT_NE(SecondDragSentinel(), nullptr);
    EXPECT_NE(DragSentinel(), SecondDragSentinel());
}

// ---- extents, auto size, flipping, docking ----

struct TSizingControl : TWinControl {
    using inherited = TWinControl;
    using TWinControl::CanAutoSize;
};

TEST(ControlExtents, UnionOfTheVisibleChildrensMarginBoxes)
{
    TWinControl parent;
    parent.SetBounds(0, 0, 300, 200);
    // An empty parent answers {INT32_MAX, INT32_MAX, 0, 0}, the starting value of a min/max union.
    EXPECT_EQ(parent.GetControlExtents(), (TRect{INT32_MAX, INT32_MAX, 0, 0}));
    auto* a = new TGraphicControl(&parent);
    a->SetParent(&parent);
    a->SetBounds(10, 20, 30, 40);
    auto* b = new TGraphicControl(&parent);
    b->SetParent(&parent);
    b->SetBounds(50, 5, 10, 10);
    auto* hidden = new TGraphicControl(&parent);
    hidden->SetParent(&parent);
    hidden->SetBounds(0, 0, 290, 190);
    hidden->SetVisible(false);
    // a spans 10..40 by 20..60 and b spans 50..60 by 5..15, so the union is {10, 5, 60, 60}. The
    // hidden child is left out although it covers nearly all of the parent.
    EXPECT_EQ(parent.GetControlExtents(), (TRect{10, 5, 60, 60}));
    // With margins the box grows by them.
    b->SetAlignWithMargins(true);
    b->Margins().SetBounds(2, 3, 4, 5);
    // b's margins (2, 3, 4, 5) widen its box to 48..64 by 2..20. This moves the union's top to 2
    // and its right to 64, while a still sets the left at 10 and the bottom at 60.
    EXPECT_EQ(parent.GetControlExtents(), (TRect{10, 2, 64, 60}));
}

TEST(ControlExtents, AutoSizeTakesWhatTheChildrenNeedInTheFreeDimensions)
{
    // Width and Height are what CanAutoSize returns when asked from 300 by 200. FirstChild is
    // where the first child ends up afterwards.
    struct TCase {
        const char* What;
        Ui::TAlignLayout Align;
        bool Children;
        int32_t Width, Height; // asked for
        TPoint FirstChild;     // where the first child is then
    };
    // The children's extents are {10, 5, 60, 60}, so a free width becomes 60 - 10 = 50 and a free
    // height 60 - 5 = 55. The first child moves by 10 and 5 in the free dimensions only, from (10,
    // 20) to (0, 15) when both are free. A dimension fixed by the alignment keeps both the size
    // and the child's coordinate.
    const TCase cases[] = {
        {"not aligned: both", Ui::TAlignLayout::None, true, 50, 55, {0, 15}},
        {"left aligned: the width", Ui::TAlignLayout::Left, true, 50, 200, {0, 20}},
        {"top aligned: the height", Ui::TAlignLayout::Top, true, 300, 55, {10, 15}},
        {"client aligned: nothing", Ui::TAlignLayout::Client, true, 300, 200, {10, 20}},
        {"no children: nothing left", Ui::TAlignLayout::None, false, 0, 0, {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSizingControl parent;
        parent.SetBounds(0, 0, 300, 200);
        TGraphicControl* first = nullptr;
        if (c.Children) {
            first = new TGraphicControl(&parent);
            first->SetParent(&parent);
            first->SetBounds(10, 20, 30, 40);
            auto* second = new TGraphicControl(&parent);
            second->SetParent(&parent);
            second->SetBounds(50, 5, 10, 10);
        }
        parent.SetAlign(c.Align);
        // A handle is needed for the children to be measured. The check after the loop shows that
        // without a handle the size passed in stays.
        parent.HandleNeeded();
        int32_t w = 300, h = 200;
        // CanAutoSize returns true in every case, including the empty parent that shrinks to 0 by
        // 0.
        EXPECT_TRUE(parent.CanAutoSize(w, h));
        EXPECT_EQ(w, c.Width);
        EXPECT_EQ(h, c.Height);
        if (first) {
            EXPECT_EQ(first->Left(), c.FirstChild.X);
            EXPECT_EQ(first->Top(), c.FirstChild.Y);
        }
    }
    // Without a handle the size stays.
    TSizingControl noHandle;
    int32_t w = 7, h = 8;
    EXPECT_TRUE(noHandle.CanAutoSize(w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
}

TEST(ControlExtents, FlipChildrenSwapsLeftAndRightAlignment)
{
    TWinControl parent;
    parent.SetBounds(0, 0, 300, 200);
    auto* left = new TGraphicControl(&parent);
    left->SetParent(&parent);
    left->SetAlign(Ui::TAlignLayout::Left);
    auto* top = new TGraphicControl(&parent);
    top->SetParent(&parent);
    top->SetAlign(Ui::TAlignLayout::Top);
    auto* inner = new TWinControl(&parent);
    inner->SetParent(&parent);
    inner->SetAlign(Ui::TAlignLayout::Right);
    auto* deep = new TGraphicControl(&parent);
    deep->SetParent(inner);
    deep->SetAlign(Ui::TAlignLayout::Left);

    // FlipChildren(false) swaps Left and Right on direct children only: inner becomes Left, but
    // deep, inner's own child, keeps Left. Top is untouched.
    parent.FlipChildren(false);
    EXPECT_EQ(left->Align(), Ui::TAlignLayout::Right);
    EXPECT_EQ(top->Align(), Ui::TAlignLayout::Top);
    EXPECT_EQ(inner->Align(), Ui::TAlignLayout::Left);
    EXPECT_EQ(deep->Align(), Ui::TAlignLayout::Left);
    // FlipChildren(true) also flips the children's children, so left and inner swap back while
    // deep becomes Right.
    parent.FlipChildren(true);
    EXPECT_EQ(left->Align(), Ui::TAlignLayout::Left);
    EXPECT_EQ(inner->Align(), Ui::TAlignLayout::Right);
    EXPECT_EQ(deep->Align(), Ui::TAlignLayout::Right);
    // A form keeps its children as they are.
    std::unique_ptr<TForm> form(TForm::CreateNew());
    auto* onForm = new TGraphicControl(form.get());
    onForm->SetParent(form.get());
    onForm->SetAlign(Ui::TAlignLayout::Left);
    form->FlipChildren(true);
    EXPECT_EQ(onForm->Align(), Ui::TAlignLayout::Left);
}

TEST(DockSites, RegisteredWhileDockSiteIsSetAndAskedForTheirInfluence)
{
    // The list exists only while some dock site is registered, so this check needs every earlier
    // test to have left none behind.
    ASSERT_EQ(DockSiteList(), nullptr);
    auto site = std::make_unique<TWinControl>();
    TWinControl other;
    site->SetDockSite(true);
    other.SetDockSite(true);
    ASSERT_NE(DockSiteList(), nullptr);
    // Sites are listed in the order they became dock sites, and setting DockSite gives the control
    // a DockClients list.
    EXPECT_EQ(*DockSiteList(), (std::vector<TWinControl*>{site.get(), &other}));
    EXPECT_NE(site->DockClients(), nullptr);
    // Registering a site that is already listed adds no second entry.
    RegisterDockSite(site.get(), true); // listed once
    EXPECT_EQ(DockSiteList()->size(), 2u);
    // Clearing DockSite drops both the DockClients list and the list entry.
    other.SetDockSite(false);
    EXPECT_EQ(other.DockClients(), nullptr);
    EXPECT_EQ(*DockSiteList(), std::vector<TWinControl*>{site.get()});

    site->SetBounds(40, 30, 100, 50);
    TRect influence;
    bool canDock = true;
    // With no OnGetSiteInfo handler, the influence rectangle is the site's window rectangle grown
    // by 10 on each side.
    site->GetSiteInfo(nullptr, influence, {0, 0}, canDock);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(site->Handle(), &r));
    EXPECT_EQ(influence, (TRect{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10}));
    // A handler may replace both the rectangle and the can-dock answer.
    site->OnGetSiteInfo = [](TObject*, TVclControl*, TRect& rect, const TPoint&, bool& can) {
        rect = {1, 2, 3, 4};
        can = false;
    };
    site->GetSiteInfo(nullptr, influence, {0, 0}, canDock);
    EXPECT_EQ(influence, (TRect{1, 2, 3, 4}));
    EXPECT_FALSE(canDock);
    // A dock site that goes leaves the list, which goes when empty.
    site.reset();
    EXPECT_EQ(DockSiteList(), nullptr);
}

// ---- the older form-file names of every control ----

class TNamesPanel : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TNamesPanel>(); }
    // Only the four bounds are declared, and the older names in the form text below are none of
    // them, so the panel reads those names without declaring them.
    static void DeclareProperties(TPropertyList& p)
    {
        p.Integer("Left", &TVclControl::Left, &TVclControl::SetLeft);
        p.Integer("Top", &TVclControl::Top, &TVclControl::SetTop);
        p.Integer("Width", &TVclControl::Width, &TVclControl::SetWidth);
        p.Integer("Height", &TVclControl::Height, &TVclControl::SetHeight);
    }
    explicit TNamesPanel(TComponent* owner = nullptr) : TCustomControl(owner) {}
};

class TNamesForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TNamesForm>(); }
    explicit TNamesForm(TComponent* owner = nullptr) : TForm(owner) {}
};

const auto WriteText = FormTestSupport::WriteFormText;

TEST(OlderFormFileNames, ControlsReadAndWriteThemThroughTheirDefinedProperties)
{
    // Forms are initialised and both classes registered before the text is read, because the text
    // names its classes.
    InitializeForms();
    RegisterClass<TNamesPanel>();
    RegisterClass<TNamesForm>();
    std::unique_ptr<TNamesForm> form(TForm::CreateNew<TNamesForm>());
    form->ReadFormStream("object F: TNamesForm\n"
                         "  object P: TNamesPanel\n"
                         "    Left = 8\n    Top = 9\n    Width = 100\n    Height = 50\n"
                         "    IsControl = True\n"
                         "    ExplicitLeft = 4\n    ExplicitTop = 5\n    ExplicitWidth = 60\n    ExplicitHeight = 70\n"
                         "    PixelsPerInch = 120\n"
                         "    DesignSize = (\n      100\n      50)\n"
                         "  end\n"
                         "end\n",
                         QStringLiteral(":/Names"));
    auto* panel = dynamic_cast<TNamesPanel*>(form->FindComponent(QStringLiteral("P")));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsControl());
    // The explicit values 4, 5, 60, 70 give {4, 5, 64, 75}. They are kept apart from the current
    // bounds 8, 9, 100, 50, which give {8, 9, 108, 59}.
    EXPECT_EQ(panel->ExplicitBounds(), (TRect{4, 5, 64, 75}));
    EXPECT_EQ(panel->BoundsRect(), (TRect{8, 9, 108, 59}));
    EXPECT_EQ(panel->PixelsPerInch(), 120);
    EXPECT_EQ(panel->DesignSize(), (TPoint{100, 50}));
    // Reading DesignSize also sets sfDesignSize in ScalingFlags.
    EXPECT_TRUE(panel->ScalingFlags() & sfDesignSize);

    // Written back: "IsControl" always, the explicit bounds where they differ from the bounds;
    // the form itself writes "IsControl" only when set.
    const QByteArray text = WriteText(form.get());
    EXPECT_TRUE(text.contains("    IsControl = True\n")) << text.constData();
    EXPECT_TRUE(text.contains("    ExplicitLeft = 4\n")) << text.constData();
    EXPECT_TRUE(text.contains("    ExplicitHeight = 70\n")) << text.constData();
    EXPECT_FALSE(text.contains("  IsControl = False\n")) << text.constData();
    EXPECT_FALSE(text.contains("PixelsPerInch = 120")) << text.constData(); // read only
    // Once the bounds equal the explicit ones, no explicit name is written. IsControl is still
    // written, now as False.
    panel->SetBounds(4, 5, 60, 70);
    panel->SetIsControl(false);
    const QByteArray again = WriteText(form.get());
    EXPECT_TRUE(again.contains("    IsControl = False\n")) << again.constData();
    EXPECT_FALSE(again.contains("ExplicitLeft")) << again.constData();

    // A windowed control starts at 99 pixels per inch until a form file says otherwise.
    EXPECT_EQ(TWinControl().PixelsPerInch(), 99);
}

} // namespace
