// The drag operation's remaining ends: the control and form under a screen point, counted drag
// objects (who frees what, and when), and a drag image list driven by the operation.
#include "Compat/Controls/DragDrop.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/DragImageList.h"
#include "WaitUntil.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

TEST(FindDragTarget, TheDeepestControlTheFormOrNothing)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBounds(310, 220, 300, 200);
    // Each control is created with the form as owner whatever its parent is, so the form frees all
    // three at the end. The parents nest them: form, then outer, then inner, then hidden.
    auto* outer = new TWinControl(form.get());
    outer->SetParent(form.get());
    outer->SetBounds(10, 10, 200, 150);
    auto* inner = new TWinControl(form.get());
    inner->SetParent(outer);
    inner->SetBounds(20, 20, 60, 60);
    // hidden covers all of inner, from 0,0 at 60 by 60, but it is invisible. The expected target
    // at inner's point is therefore inner itself.
    auto* hidden = new TWinControl(form.get());
    hidden->SetParent(inner);
    hidden->SetBounds(0, 0, 60, 60);
    hidden->SetVisible(false);
    form->Show();
    QWindow* window = form->Window().Widget()->windowHandle();
    // The lookups below work on screen points of shown windows, so the form must be exposed first.
    ASSERT_TRUE(WaitUntil([&] { return window && window->isExposed(); }));

    // Point choices: outer's client point 150,100 lies right of inner, which spans 20 to 80 in
    // outer. The form's point 280,190 lies beyond outer, which spans 10 to 210 by 10 to 160 in the
    // form.
    const struct {
        const char* What;
        TPoint At;
        TVclControl* Expected;
    } rows[] = {
        {"the inner panel (a hidden child is no target)", inner->ClientToScreen({5, 5}), inner},
        {"the outer panel beside it", outer->ClientToScreen({150, 100}), outer},
        {"the form where no child is", form->ClientToScreen({280, 190}), form.get()},
        {"outside every form", {5000, 5000}, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.What);
        EXPECT_EQ(FindDragTarget(r.At, false), r.Expected);
    }
    // For the same point inside inner, FindVCLWindow is expected to give the form, not the deepest
    // control.
    EXPECT_EQ(FindVCLWindow(inner->ClientToScreen({5, 5})), form.get());
    EXPECT_EQ(FindVCLWindow({5000, 5000}), nullptr);
}

// A drag object that counts its constructions and destructions and notes Finished.
template <class Base> struct TCounted : Base {
    // Static inline members belong to each instantiation, so TCounted<TDragControlObjectEx> and
    // TCounted<TDragControlObject> count separately. Reset clears them before each block.
    static inline int Made = 0, Freed = 0;
    static inline QStringList Log;
    // Forwards any arguments to the base constructor and counts one construction.
    template <class... A> explicit TCounted(A... a) : Base(a...) { ++Made; }
    ~TCounted() override
    {
        ++Freed;
        Log << QStringLiteral("freed");
    }
    // Logs first and then calls the base, so the order in Log shows whether Finished came before
    // the destructor.
    void Finished(TObject* target, int32_t x, int32_t y, bool accepted) override
    {
        Log << QStringLiteral("finished");
        Base::Finished(target, x, y, accepted);
    }
    static void Reset()
    {
        Made = Freed = 0;
        Log.clear();
    }
};

TEST(CountedDragObjects, TheOperationFreesOnlyExObjectsOnceAfterFinished)
{
    TWinControl source;
    {
        SCOPED_TRACE("an Ex object from OnStartDrag");
        using T = TCounted<TDragControlObjectEx>;
        // The Ex object is made inside OnStartDrag and handed to the operation. The expectations
        // say the operation calls Finished, then deletes the object once. A second DragDone and
        // the later EndDrag add no further Finished or free.
        T::Reset();
        source.OnStartDrag = [&](TObject*, TDragObject*& o) { o = new T(&source); };
        source.BeginDrag(true);
        DragDone(true);
        DragDone(true); // the second end does nothing
        source.EndDrag(false);
        EXPECT_EQ(T::Made, 1);
        EXPECT_EQ(T::Freed, 1);
        EXPECT_EQ(T::Log, (QStringList{"finished", "freed"}));
    }
    {
        SCOPED_TRACE("a plain object from OnStartDrag stays with its maker");
        using T = TCounted<TDragControlObject>;
        T::Reset();
        // kept owns the plain object. The operation calls Finished on it but never frees it, so
        // Freed moves from 0 to 1 only when kept is reset.
        std::unique_ptr<TDragObject> kept;
        source.OnStartDrag = [&](TObject*, TDragObject*& o) {
            kept.reset(new T(&source));
            o = kept.get();
        };
        source.BeginDrag(true);
        DragDone(false);
        DragDone(false);
        EXPECT_EQ(T::Log, (QStringList{"finished"}));
        EXPECT_EQ(T::Freed, 0);
        kept.reset();
        EXPECT_EQ(T::Freed, 1);
    }
}

// A control drag object with images of its own.
struct TImagesObject : TDragControlObjectEx {
    using TDragControlObjectEx::TDragControlObjectEx;
    // Not owned by the object; the test points it at a list on its own stack.
    TDragImageList* Images = nullptr;
    TDragImageList* GetDragImages() override { return Images; }
};

TEST(DragImagesInTheOperation, TheListDragsWhileTheOperationDoesAndGivesTheCursorBack)
{
    InitializeAppScreen();
    // The cursor before the drag, which DragDone is expected to restore.
    const int16_t before = Screen().Cursor();
    TImageList images(16, 16);
    // The list holds one entry added from two null arguments, and its handle is requested before
    // the drag begins.
    images.Add(nullptr, nullptr);
    images.Handle();
    TWinControl source;
    source.OnStartDrag = [&](TObject*, TDragObject*& o) {
        auto* object = new TImagesObject(&source);
        object->Images = &images;
        o = object;
    };
    // Starts the operation with no control recorded under the drag.
    SetDragOverControl(nullptr);
    source.BeginDrag(true);
    EXPECT_TRUE(images.Dragging());
    EXPECT_EQ(images.DragCursor(), crDrag);
    EXPECT_EQ(Screen().Cursor(), crDrag);
    TPoint p;
    GetCursorPos(p);
    // Moves the drag 20 pixels right of the current pointer. The point is expected to be over no
    // target, and the list keeps dragging there.
    DragTo({p.X + 20, p.Y});
    EXPECT_TRUE(images.Dragging()); // over no target the picture goes on
    // Ending the drag without accepting stops the list's dragging and puts the screen cursor back
    // to the value saved above.
    DragDone(false);
    EXPECT_FALSE(images.Dragging());
    EXPECT_EQ(Screen().Cursor(), before);
}

} // namespace
