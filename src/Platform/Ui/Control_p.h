// The widget behind a control: turns Qt's events into the control's callbacks. Private to the
// platform's control and form units.
#pragma once

#include <QWidget>

namespace Ui {

class TControl;

class TControlWidget : public QWidget {
public:
    TControlWidget(TControl* control, QWidget* parent);
    // Cleared when the control goes first; the widget then only waits for its own deletion.
    TControl* Control = nullptr;
    // Depth of event handlers running on this widget (a control freed by its own handler
    // defers the widget's deletion until they return).
    int Dispatching = 0;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TControl* Target(const QPointF& globalPos) const;
    void Key(QKeyEvent* e, bool down);
    // Buttons pressed on this widget whose release is still owed to the control.
    Qt::MouseButtons FPressed;
};

} // namespace Ui
