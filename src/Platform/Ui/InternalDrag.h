// The program's own drag between its controls: a nested event loop that follows the pointer
// while the button that started it is held, tells the control under the pointer of each move
// (its DragOver), of leaving it (DragLeave) and of the release (DragDrop), and shows the drag's
// picture beside the pointer in a window that takes no input. Qt's drag (QDrag) is not used: it
// carries data between programs, and what moves here is an object of this program. Main thread
// only; one drag at a time.
#pragma once

#include <QImage>

class QWidget;

namespace Ui {

// Runs the drag until the release (a drop on the control under the pointer) or Escape (no
// drop: the control under the pointer hears DragLeave). False at once, running nothing, when no
// mouse button is held (a drag started by the program's code, not by the pointer) or a drag
// runs already. The picture is drawn at opacity 0.7; a null or 1 × 1 picture shows no window.
bool RunInternalDrag(const QImage& picture);
// Whether RunInternalDrag is running.
bool InternalDragRunning();
// The window showing the picture while a drag runs, nil otherwise.
QWidget* InternalDragPictureWindow();

} // namespace Ui
