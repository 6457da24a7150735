// Printer information for the print dialog of the song printing: paper sources, status and the
// printer's own settings dialog. The platform's printers tell no paper sources or status, so the
// answers are fixed; the print dialog relies on exactly these.
#pragma once

#include <QString>

#include <vector>

class QWidget;

struct TPaperSource {
    QString Name;
    int Id = 0;
};

class TQVPrinterInfo {
public:
    // Opens the settings dialog of the active printer (Printer()) and answers True, whatever the
    // user chose there.
    bool PrinterPropertiesDialog(QWidget* parent = nullptr);
    void PrinterSetPaperSource(int) {}
    int Status() const { return 0; }
    QString StatusText() const { return QString(); }
    bool Offline() const { return false; }
    // Exactly one entry: an empty name with identifier 0.
    std::vector<TPaperSource> PaperSources() const { return {TPaperSource{}}; }
    std::vector<TPaperSource> PaperSources(const QString&) const { return PaperSources(); }
};

// The one instance, made on first use and never freed.
TQVPrinterInfo& PrinterInfo();
