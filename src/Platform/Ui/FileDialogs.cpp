/*
 * Turns the platform's pipe-separated filter into Qt's filter string and runs a modal QFileDialog
 * set up from the dialog object's public fields. The chosen names and filter index are written
 * back only when the user accepts.
 */
#include "Platform/Ui/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace Ui {

QString PlatformFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Entries are read in caption and pattern pairs; a trailing caption without patterns is
    // dropped. Example: "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        if (!caption.contains(u'('))
            caption += QStringLiteral(" (%1)").arg(patterns);
        out << caption;
    }
    return out.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute() { return RunPlatformDialog(); }

bool TOpenDialog::RunPlatformDialog()
{
    QFileDialog dialog(QApplication::activeWindow(), Title, InitialDir, PlatformFilter(Filter));
    if (IsSave()) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!(Options & ofOverwritePrompt))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(Options & ofAllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog.setDefaultSuffix(DefaultExt);
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1; a value out of range keeps Qt's first filter.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.selectFile(InitialDir.isEmpty() ? FileName : QDir(InitialDir).filePath(FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Files = dialog.selectedFiles();
    FileName = Files.constFirst();
    // indexOf gives -1 for a filter not in the list, which makes FilterIndex 0.
    FilterIndex = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

} // namespace Ui
