// The queue of shown songs that the program reports to the usage-reporting service, kept in
// "CCLIAutomatedReporting.QVCCLIReport", and the result of the last report.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TSongSelectAPI;

// One song of one day. UID numbers the songs for the reporting window; it is not stored.
class TSongUsageSong : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TSongUsageSong>(); }
    static void DeclareProperties(TPropertyList& p);
    void Assign(const TPersistent* source) override;

    QString SongTitle;
    int32_t SongNumber = 0; // 0: the song has no number
    bool Reported = false;
    bool Fail = false;
    int32_t UID = 0;
};

class TSongUsageSongs : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TSongUsageSongs>(); }
    TSongUsageSongs() : TCollection(ClassOf<TSongUsageSong>()) {}
    TSongUsageSong* Add() { return static_cast<TSongUsageSong*>(TCollection::Add()); }
    TSongUsageSong* GetItem(int index) const { return static_cast<TSongUsageSong*>(Items(index)); }
};

// The songs of one day (a day number: days since 1899-12-30).
class TSongUsage : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TSongUsage>(); }
    static void DeclareProperties(TPropertyList& p);
    TSongUsage();
    ~TSongUsage() override;
    void Assign(const TPersistent* source) override;

    int32_t Date = 0;
    TSongUsageSongs* Songs() const { return FSongs.get(); }
    void SetSongs(TSongUsageSongs* songs) { FSongs->Assign(songs); }

private:
    std::unique_ptr<TSongUsageSongs> FSongs;
};

class TSongUsages : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TSongUsages>(); }
    TSongUsages() : TCollection(ClassOf<TSongUsage>()) {}
    TSongUsage* Add() { return static_cast<TSongUsage*>(TCollection::Add()); }
    TSongUsage* GetItem(int index) const { return static_cast<TSongUsage*>(Items(index)); }
    TSongUsage* Find(int32_t date) const;
    // Today's songs that are not reported or that failed, one title a line.
    QString UnrecognizedToday(int32_t today) const;
    // Numbers all songs 0, 1, 2, … in date and song order.
    void UpdateUIDs();
    // The report's "usage" array as JSON text.
    QByteArray SaveToJson() const;
};

// The answer of one report: per date the numbers in each list.
struct TAutomatedReportingResultUsage {
    int32_t Date = 0;
    QString Status;
    QString Message;
    std::vector<int32_t> Unrecognized;
    std::vector<int32_t> Reported;
    std::vector<int32_t> PublicDomain;
    std::vector<int32_t> Skipped;
};

struct TAutomatedReportingResult {
    std::vector<TAutomatedReportingResultUsage> Usages;
    // Raises ESongSelectException for a body that is no object or lacks a required member.
    void LoadFromBytes(const QByteArray& body);
    int ErrorCount() const;
    const TAutomatedReportingResultUsage* UsagesToday(int32_t today) const;
};

// The queue. Owned by the client, whose tokens and clock it uses; main thread only.
class TAutomatedReporting : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TAutomatedReporting>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TAutomatedReporting(TSongSelectAPI* owner = nullptr);
    // Saves to FileName when one is set (a failure is logged, not raised).
    ~TAutomatedReporting() override;

    TSongUsages* Usages() const { return FUsages.get(); }
    void SetUsages(TSongUsages* usages) { FUsages->Assign(usages); }
    const QString& FileName() const { return FFileName; }

    // Remembers fileName and reads it when it exists. A file that cannot be read is kept under
    // the name with ".damaged" appended; the queue starts empty and says so once.
    void LoadFromFile(const QString& fileName);
    // Reads a file the user chose; one that cannot be read raises and changes nothing.
    void ImportFromFile(const QString& fileName);
    // Empty: the remembered name; none at all raises ESongSelectException.
    void SaveToFile(const QString& fileName = QString());
    void SaveToFileCopy(const QString& fileName);

    void Add(int32_t songNumber, const QString& songTitle);
    // A shown song's CCLI field: one Add per part split at ","; a part that is exactly "-" is
    // skipped, one that is no integer gives 0; an empty field adds the title with number 0.
    void AddFromCcliField(const QString& ccliField, const QString& songTitle);
    bool IsReportNeeded() const;
    // Sends the queue, applies and saves the answer; returns it. Failures raise, flags unchanged.
    const TAutomatedReportingResult& Report();
    const TAutomatedReportingResult* LastResult() const { return FAutomatedReportingResult.get(); }
    void CleanUp();
    void CleanUpUnrecognized();
    void Clear();
    int32_t Today() const;

private:
    TSongSelectAPI* FSongSelectAPI;
    std::unique_ptr<TSongUsages> FUsages;
    QString FFileName;
    std::unique_ptr<TAutomatedReportingResult> FAutomatedReportingResult;
};

void RegisterSongSelectClasses();
