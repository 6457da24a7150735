/*
 * Keeps the printer names read from a device source and the index of the active one. Count and
 * DeviceNames read the source again on every call, while DeviceName, ActiveIndex and
 * SetActiveIndex read it only if nothing has been loaded since the source was set. The active
 * index starts at −2 and becomes the default printer's position on the first ActiveIndex.
 */
#include "Platform/Ui/PlatformPrinter.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Ui {

void TPlatformPrinter::Refresh()
{
    // With no source set, the system's printers are used.
    if (!FSource)
        FSource = [] { return QPrinterInfo::availablePrinterNames(); };
    FNames = FSource();
    FLoaded = true;
}

int TPlatformPrinter::Count()
{
    Refresh();
    return int(FNames.size());
}

QString TPlatformPrinter::DeviceName(int index)
{
    if (!FLoaded)
        Refresh();
    return index >= 0 && index < FNames.size() ? FNames[index] : QString();
}

QStringList TPlatformPrinter::DeviceNames()
{
    Refresh();
    return FNames;
}

int TPlatformPrinter::ActiveIndex()
{
    if (!FLoaded)
        Refresh();
    if (FActive == -2)
        FActive = int(FNames.indexOf(QPrinterInfo::defaultPrinterName()));
    // A later refresh may shorten the list; an index past its end then reads as none.
    return FActive < FNames.size() ? FActive : -1;
}

void TPlatformPrinter::SetActiveIndex(int index)
{
    if (!FLoaded)
        Refresh();
    FActive = index >= 0 && index < FNames.size() ? index : -1;
}

void TPlatformPrinter::SetDeviceSource(TDeviceSource source)
{
    FSource = std::move(source);
    FLoaded = false;
    FActive = -2;
}

TPlatformPrinter& Printer()
{
    static TPlatformPrinter printer;
    return printer;
}

void ShowPrinterSettings(const QString& deviceName, QWidget* parent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPrinter printer;
    if (!deviceName.isEmpty())
        printer.setPrinterName(deviceName);
    QPrintDialog dialog(&printer, parent);
    dialog.exec();
}

} // namespace Ui
