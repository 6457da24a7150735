// The Qt side of the menus: a menu is a QMenu, an item a QAction whose data is its command
// identifier; a form's menu bar is a QMenuBar along the top of the form's window showing the
// items of one QMenu; a popup menu is QMenu::exec at a screen point. Main thread.
#pragma once

#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace Ui {

// A new empty menu without a parent widget (freed by whoever made it).
QMenu* NewNativeMenu(const QString& title);
// The menu bar of a window (the form's top-level widget): made on first use when create is set,
// else nullptr when it has none.
QMenuBar* WindowMenuBar(QWidget* window, bool create);
// Shows the items of menu as the window's menu bar; nullptr takes the bar away. The bar lies
// along the top of the window's client area.
void SetWindowMenuBar(QWidget* window, QMenu* menu);
// The height of the window's menu bar, 0 without one.
int WindowMenuBarHeight(QWidget* window);
// Shows the menu at the screen point and returns once it has closed; the chosen item's
// triggered signal has run by then. The chosen action, nullptr when none was chosen.
QAction* ExecNativeMenu(QMenu* menu, const QPoint& screenPoint);
// The action of a menu whose data is the command, nullptr when none.
QAction* FindNativeMenuCommand(QMenu* menu, unsigned command);

} // namespace Ui
