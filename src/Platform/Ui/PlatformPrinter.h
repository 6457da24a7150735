// The platform's printer service: the printer devices CUPS knows and the active one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Ui {

class TPlatformPrinter {
public:
    // Where the device names come from (the system's printers; tests give their own).
    using TDeviceSource = std::function<QStringList()>;

    int Count();
    // The device at index; empty outside the list.
    QString DeviceName(int index);
    QStringList DeviceNames();
    // −1 when none is chosen (no printers, or no default printer).
    int ActiveIndex();
    // An index outside the list chooses none.
    void SetActiveIndex(int index);
    QString ActiveDeviceName() { return DeviceName(ActiveIndex()); }
    void SetDeviceSource(TDeviceSource source);

private:
    void Refresh();
    TDeviceSource FSource;
    QStringList FNames;
    bool FLoaded = false;
    int FActive = -2; // −2: not chosen yet (the system's default printer)
};

// The program's printer object.
TPlatformPrinter& Printer();

// The printer's own settings dialog (Qt's print dialog on that printer; the system's default
// printer when the name is empty). Modal; nothing happens without a widget application.
void ShowPrinterSettings(const QString& deviceName, QWidget* parent = nullptr);

} // namespace Ui
