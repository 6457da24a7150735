// The platform's open and save file dialogs, on QFileDialog. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QFileDialog;

namespace Ui {

// Options of the file dialogs (the few the platform's dialog honours).
enum TOpenOption : uint32_t {
    ofOverwritePrompt = 0x1,   // a save dialog asks before replacing a file
    ofAllowMultiSelect = 0x2,  // an open dialog takes several files (Files)
    ofFileMustExist = 0x4,     // an open dialog takes existing files only (always so here)
};
using TOpenOptions = uint32_t;

// "Caption|*.a;*.b|Caption 2|*.c" as the platform's "Caption (*.a *.b);;Caption 2 (*.c)".
QString PlatformFilter(const QString& filter);

class TOpenDialog {
public:
    virtual ~TOpenDialog() = default;

    QString FileName;     // in: proposed name (joined to InitialDir); out: the full name chosen
    QStringList Files;    // out: every name chosen
    QString InitialDir;
    QString Filter;       // "Caption|*.a;*.b|…"
    int32_t FilterIndex = 1;
    QString DefaultExt;   // without the dot; added to a typed name without extension
    QString Title;
    TOpenOptions Options = 0;

    // Runs the dialog modally; True when the user confirmed (FileName and Files hold the choice),
    // False when cancelled (FileName and Files unchanged).
    virtual bool Execute();

protected:
    virtual bool IsSave() const { return false; }
    // The platform's run: prepares a QFileDialog from the fields and runs it.
    bool RunPlatformDialog();
};

class TSaveDialog : public TOpenDialog {
protected:
    bool IsSave() const override { return true; }
};

} // namespace Ui
