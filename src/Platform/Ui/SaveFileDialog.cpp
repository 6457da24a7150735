/*
 * Runs a modal save dialog, first converting the program's pipe-separated filter into Qt's form.
 */
#include "Platform/Ui/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace Ui {

namespace {
// "Caption|*.a;*.b|…" as Qt's "Caption (*.a *.b);;…".
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Read in pairs of caption and patterns; a last caption without patterns is dropped. For
    // example, "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        // A caption that already shows its patterns in parentheses is kept as it is.
        if (!caption.contains(u'('))
            caption += QStringLiteral(" (%1)").arg(patterns);
        out << caption;
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

QString SaveFileDialog(const QString& title, const QString& folder, const QString& fileName, const QString& filter,
                       const QString& defaultExt)
{
    QFileDialog dialog(nullptr, title, folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultExt);
    // Proposes the name inside the starting folder, so the dialog opens on it.
    if (!fileName.isEmpty())
        dialog.selectFile(QDir(folder).filePath(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace Ui
