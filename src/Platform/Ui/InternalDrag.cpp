/*
 * Runs a drag of the program's own objects as a nested event loop. RunInternalDrag makes a
 * TInternalDrag on its stack, records it in GRunning and calls Run. Run installs an
 * application-wide event filter, grabs the keyboard of the active window and shows the picture
 * window. Each mouse move goes through Move, which finds the control under the pointer with
 * ControlAt, sends DragLeave to the one it left and DragOver to the new one. A release calls Drop;
 * Escape, or a move with no button held, calls Finish, which quits the loop so that Run can remove
 * the filter, release the keyboard and free the picture window.
 */
#include "Platform/Ui/InternalDrag.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/Control.h"
#include "Platform/Ui/Control_p.h"
#include "Platform/Ui/Input.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {

namespace {

// The picture beside the pointer: never focused, never hit by the pointer.
class TDragPictureWindow : public QWidget {
public:
    // The tool-tip type, the input transparency and the refused focus keep the picture window from
    // activating or taking clicks, so the grabbed keyboard and the pressed control keep their
    // events.
    explicit TDragPictureWindow(const QImage& picture)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint),
          FPicture(picture)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(picture.size());
    }
    // The picture's top-left corner a pixel beside the pointer, so that it never is what lies
    // under the pointer.
    void Follow(const QPoint& pointer) { move(pointer + QPoint(1, 1)); }

protected:
    // Filling with Source composition first clears the translucent window to transparent, so that
    // only the picture, blended at opacity 0.7, shows over what lies beneath.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(0.7);
        p.drawImage(0, 0, FPicture);
    }

private:
    QImage FPicture;
};

// The control under a screen point: the deepest control of the form window there.
TControl* ControlAt(const QPoint& global, const QWidget* picture)
{
    // The picture window is skipped in case it is the top-level found at the point; a window that
    // is not a TControlWidget, or has no control, offers no target.
    QWidget* top = QApplication::topLevelAt(global);
    if (!top || top == picture)
        return nullptr;
    auto* widget = dynamic_cast<TControlWidget*>(top);
    if (!widget || !widget->Control)
        return nullptr;
    return widget->Control->ObjectAtPoint(QPointF(global));
}

// The running drag: follows the pointer from the application's event filter.
class TInternalDrag : public QObject {
public:
    explicit TInternalDrag(const QImage& picture)
    {
        // A null picture or one of a single pixel (width × height = 1) makes no window, and
        // FPicture stays empty for the whole drag.
        if (!picture.isNull() && picture.width() * picture.height() > 1)
            FPicture = std::make_unique<TDragPictureWindow>(picture);
    }
    ~TInternalDrag() override { LeaveCurrent(); }

    void Run()
    {
        // A filter on the application sees each event of every object before its target does,
        // which lets the drag swallow clicks, keys and wheel turns wherever they are aimed.
        qApp->installEventFilter(this);
        // Escape reaches the drag wherever the focus is.
        if (QWidget* active = QApplication::activeWindow()) {
            FKeyboard = active;
            active->grabKeyboard();
        }
        if (FPicture) {
            FPicture->Follow(QCursor::pos());
            FPicture->show();
        }
        // The first Move tells the control already under the pointer of the drag before any mouse
        // event arrives; the loop is entered only while FDone is unset, since only Finish quits
        // it.
        Move(QCursor::pos());
        if (!FDone)
            FLoop.exec();
        // The filter goes first, so no further event reaches a finished drag; then the keyboard
        // grab is released and the picture window destroyed.
        qApp->removeEventFilter(this);
        if (FKeyboard)
            FKeyboard->releaseKeyboard();
        FPicture.reset();
    }
    TDragPictureWindow* Picture() const { return FPicture.get(); }

protected:
    // Returning true swallows the event: during the drag, presses, double clicks, keys other than
    // Escape, shortcut overrides and wheel turns never reach a control.
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // No button held: the release went elsewhere; the drag ends without a drop.
            if (m->buttons() == Qt::NoButton)
                Finish();
            else
                Move(m->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return true;
        case QEvent::MouseButtonRelease:
            // The release still reaches the pressed control, which owes it to its own state;
            // the drop has happened by then.
            Drop(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                Finish();
                return true;
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel: return true;
        default: return false;
        }
    }

private:
    // FCurrent is a QPointer to the control's widget, so a widget destroyed during the drag reads
    // as no current control, and it is sent no DragLeave.
    TControl* Current() const { return FCurrent ? FCurrent->Control : nullptr; }

    // FCurrent is cleared before DragLeave runs, so a call made again from inside the handler
    // finds no current control and sends no second DragLeave.
    void LeaveCurrent()
    {
        TControl* c = Current();
        FCurrent.clear();
        if (c)
            CatchAndReport([&] { c->DragLeave(); }, c);
    }

    void Move(const QPoint& global)
    {
        if (FDone)
            return;
        if (FPicture)
            FPicture->Follow(global);
        TControl* c = ControlAt(global, FPicture.get());
        // Within the same control only DragOver is sent; crossing to another control, or to no
        // control, sends DragLeave to the old one first.
        if (c != Current())
            LeaveCurrent();
        if (!c)
            return;
        FCurrent = dynamic_cast<TControlWidget*>(c->Widget());
        TDragObject data;
        data.Position = c->ScreenToLocal(QPointF(global));
        // The operation starts at None on each move and the data carries only the local position,
        // no files.
        TDragOperation op = TDragOperation::None;
        CatchAndReport([&] { c->DragOver(data, op); }, c);
    }

    void Drop(const QPoint& global)
    {
        if (FDone)
            return;
        // Move first makes the drop target the control under the release point, which has had a
        // DragOver there; clearing FCurrent keeps Finish's LeaveCurrent from sending that control
        // a DragLeave after its drop.
        Move(global);
        TControl* c = Current();
        FCurrent.clear();
        if (c) {
            TDragObject data;
            data.Position = c->ScreenToLocal(QPointF(global));
            CatchAndReport([&] { c->DragDrop(data); }, c);
        }
        Finish();
    }

    // Finish acts once: the destructor, a release after Escape or any later event returns at this
    // check.
    void Finish()
    {
        if (FDone)
            return;
        LeaveCurrent();
        FDone = true;
        FLoop.quit();
    }

    QEventLoop FLoop;
    std::unique_ptr<TDragPictureWindow> FPicture;
    QPointer<TControlWidget> FCurrent;
    QPointer<QWidget> FKeyboard;
    bool FDone = false;
};

// Points to the drag on RunInternalDrag's stack while it runs and is nullptr otherwise; it is what
// allows only one drag at a time.
TInternalDrag* GRunning = nullptr;

} // namespace

bool RunInternalDrag(const QImage& picture)
{
    // mouseButtons is the state held right now, so a drag requested without a pressed button
    // answers false before anything is made.
    if (GRunning || QGuiApplication::mouseButtons() == Qt::NoButton)
        return false;
    TInternalDrag drag(picture);
    GRunning = &drag;
    // reset is declared after drag and so destroyed before it; GRunning is cleared even when Run
    // leaves by an exception.
    struct TReset {
        ~TReset() { GRunning = nullptr; }
    } reset;
    drag.Run();
    return true;
}

bool InternalDragRunning() { return GRunning != nullptr; }

QWidget* InternalDragPictureWindow() { return GRunning ? GRunning->Picture() : nullptr; }

} // namespace Ui
