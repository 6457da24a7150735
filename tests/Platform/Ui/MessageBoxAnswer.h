// Answers the program's modal message boxes in tests: a timer finds the box, records what it
// shows and presses a button, while the call under test waits in the box's event loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace TestSupport {

// What the box showed.
struct TShownMessageBox {
    bool Shown = false;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Text;
    QStringList Buttons; // in the box's order
    QString DefaultButton;
};

// Runs call while the first modal message box it opens is recorded in shown and answered with
// the button whose text is press (the default button when press is empty; the box is rejected
// when no button has that text). Answers what call answers.
template <class F>
auto AnswerMessageBox(const QString& press, TShownMessageBox& shown, F&& call)
{
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        shown.Shown = true;
        shown.Icon = box->icon();
        shown.Text = box->text();
        for (QAbstractButton* b : box->buttons())
            shown.Buttons << b->text();
        shown.DefaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        const QString wanted = press.isEmpty() ? shown.DefaultButton : press;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == wanted) {
                b->click();
                return;
            }
        box->reject();
    });
    timer.start();
    return call();
}

} // namespace TestSupport
