// The platform's modal "save as" file dialog, on QFileDialog. Main thread only.
#pragma once

#include <QString>

namespace Ui {

// Asks for a file name to save under: the dialog opens in folder with fileName proposed. The
// filter is in the "Caption|*.a;*.b|Caption 2|*.c" form; a chosen name without extension gets
// defaultExt. Answers the chosen full name, or an empty string when cancelled.
QString SaveFileDialog(const QString& title, const QString& folder, const QString& fileName, const QString& filter,
                       const QString& defaultExt);

} // namespace Ui
