/*
 * Gives a window a menu bar of its own that mirrors the actions of a QMenu. The bar is found again
 * by object name among the window's direct children and kept as wide as the window by a filter on
 * the window's resizes. Popup menus are plain QMenu::exec calls, and commands are found by
 * comparing each action's data.
 */
#include "Platform/Ui/NativeMenus.h"

#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace Ui {

namespace {

// WindowMenuBar finds the bar only by this object name among direct children, so a menu bar made
// by other code is never this window's bar.
const char* const BarName = "qv-form-menubar";

// Keeps the bar as wide as its window.
class TBarWidthKeeper : public QObject {
public:
    // The keeper is a child of the bar, so it is deleted with the bar, and that also ends its
    // filtering of the window.
    TBarWidthKeeper(QWidget* window, QMenuBar* bar) : QObject(bar), FBar(bar) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && FBar)
            Place(static_cast<QWidget*>(watched), FBar);
        return false;
    }
    static void Place(QWidget* window, QMenuBar* bar)
    {
        // The bar sits at the window's top-left at its preferred height; raise keeps it above
        // sibling widgets that cover the same area.
        bar->setGeometry(0, 0, window->width(), bar->sizeHint().height());
        bar->raise();
    }

private:
    QPointer<QMenuBar> FBar;
};

} // namespace

QMenu* NewNativeMenu(const QString& title)
{
    auto* menu = new QMenu(title);
    // Items keep the enabled state they are given: nothing validates them.
    menu->setSeparatorsCollapsible(false);
    return menu;
}

QMenuBar* WindowMenuBar(QWidget* window, bool create)
{
    if (!window)
        return nullptr;
    auto* bar = window->findChild<QMenuBar*>(QLatin1String(BarName), Qt::FindDirectChildrenOnly);
    if (bar || !create)
        return bar;
    bar = new QMenuBar(window);
    bar->setObjectName(QLatin1String(BarName));
    // Always the window's own bar, never a desktop-wide one the session may offer.
    bar->setNativeMenuBar(false);
    new TBarWidthKeeper(window, bar);
    return bar;
}

void SetWindowMenuBar(QWidget* window, QMenu* menu)
{
    if (!window)
        return;
    if (!menu) {
        // Deleting the bar deletes its keeper too; the actions stay with the menu, since
        // addActions does not take ownership.
        delete WindowMenuBar(window, false);
        return;
    }
    QMenuBar* bar = WindowMenuBar(window, true);
    // The bar and its keeper are reused; the actions are shared with menu, so a change to an item
    // shows in both places.
    for (QAction* a : bar->actions())
        bar->removeAction(a);
    bar->addActions(menu->actions());
    TBarWidthKeeper::Place(window, bar);
    bar->show();
}

int WindowMenuBarHeight(QWidget* window)
{
    QMenuBar* bar = WindowMenuBar(window, false);
    return bar ? bar->sizeHint().height() : 0;
}

QAction* ExecNativeMenu(QMenu* menu, const QPoint& screenPoint)
{
    return menu ? menu->exec(screenPoint) : nullptr;
}

QAction* FindNativeMenuCommand(QMenu* menu, unsigned command)
{
    if (!menu)
        return nullptr;
    // Only the menu's own actions are searched, not submenus; an action without data never
    // matches, not even command 0.
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().isValid() && a->data().toUInt() == command)
            return a;
    return nullptr;
}

} // namespace Ui
