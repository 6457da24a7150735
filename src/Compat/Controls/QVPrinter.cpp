/*
 * Opens the active printer's settings dialog through the platform printer layer and hands out one
 * shared printer-info object.
 */
#include "Compat/Controls/QVPrinter.h"

#include "Platform/Ui/PlatformPrinter.h"

bool TQVPrinterInfo::PrinterPropertiesDialog(QWidget* parent)
{
    Ui::ShowPrinterSettings(Ui::Printer().ActiveDeviceName(), parent);
    return true;
}

TQVPrinterInfo& PrinterInfo()
{
    // Allocated on the first call and never deleted, so the reference stays valid up to program
    // exit.
    static TQVPrinterInfo* info = new TQVPrinterInfo;
    return *info;
}
