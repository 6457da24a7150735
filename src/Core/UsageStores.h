// The usage reporting stores: the online service's client with its CCLI usage queue
// ("SongSelect.cfg", "CCLIAutomatedReporting.QVCCLIReport") and the VG usage store
// ("VGMusikReporting.QVVGMReport"). The online-services layer implements the interface; until it
// is wired in, the program globals create the null store, which reads and writes nothing.
// Main thread only.
#pragma once

#include <QString>

class IUsageStore {
public:
    virtual ~IUsageStore() = default; // freeing a real store saves it to its file
    // The client's configuration file; stores without one ignore it.
    virtual void LoadConfig(const QString& fileName) = 0;
    // The stored usages.
    virtual void LoadFromFile(const QString& fileName) = 0;
    // Drops usage dates too old to report.
    virtual void CleanUp() = 0;
    // Whether a usage report is due to be sent.
    virtual bool ReportDue() const = 0;
};

// No reporting: answers "no report due", reads nothing, never creates or writes a file.
class TNullUsageStore final : public IUsageStore {
public:
    void LoadConfig(const QString&) override {}
    void LoadFromFile(const QString&) override {}
    void CleanUp() override {}
    bool ReportDue() const override { return false; }
};

// The program's stores (owned by the program globals); nullptr outside start-up and shut-down.
IUsageStore* SongSelectAPI();
void SetSongSelectAPI(IUsageStore* store);
IUsageStore* VGMusikReporting();
void SetVGMusikReporting(IUsageStore* store);
