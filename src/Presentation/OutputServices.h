// What the output destinations ask of the main window and of the usage reporting when a page is
// shown: the schedule entry of the item is marked used, and the first page of a newly loaded song
// is recorded for the song statistics, the CCLI report and the VG Musik report. The main window
// and the online-services layer fill these in; until then the program-wide hooks are absent (and
// nothing is recorded) and tests set the recording stand-ins below. Main thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TSong;

// The main window's part: the schedule entry with that id gets its Used flag (no entry: nothing).
class IScheduleHooks {
public:
    virtual ~IScheduleHooks() = default;
    virtual void MarkUsed(int32_t songListID) = 0;
};

// The three usage stores as one interface. Each store ignores a second recording of the same song
// on the same day.
class IUsageRecorder {
public:
    virtual ~IUsageRecorder() = default;
    // The song statistics store exists.
    virtual bool SongStatistikExists() = 0;
    // One showing of the song; fileName relative to the songs folder.
    virtual void SongStatistikAddSong(const TSong& song, const QString& fileName) = 0;
    // Today's CCLI usage; number 0 finds the song by its title.
    virtual void AutomatedReportingAdd(int32_t songNumber, const QString& title) = 0;
    virtual bool VGMusikEnabled() = 0;
    virtual void VGMusikAdd(const QString& fileName, const QString& title, const QString& author,
                            const QString& copyright, const QDate& date) = 0;
};

// The program-wide hooks (not owned); nullptr: nothing is marked or recorded.
IScheduleHooks* ScheduleHooks();
void SetScheduleHooks(IScheduleHooks* hooks);
IUsageRecorder* UsageRecorder();
void SetUsageRecorder(IUsageRecorder* recorder);

// Stand-in: keeps every id it is given.
class TRecordingScheduleHooks : public IScheduleHooks {
public:
    void MarkUsed(int32_t songListID) override { Used.push_back(songListID); }
    std::vector<int32_t> Used;
};

// Stand-in: keeps every recording as a line ("statistik <file>", "ccli <number> <title>",
// "vg <file>|<title>|<author>|<copyright>|<yyyy-MM-dd>").
class TRecordingUsageRecorder : public IUsageRecorder {
public:
    bool SongStatistikExists() override { return StatistikExists; }
    void SongStatistikAddSong(const TSong& song, const QString& fileName) override;
    void AutomatedReportingAdd(int32_t songNumber, const QString& title) override;
    bool VGMusikEnabled() override { return VGEnabled; }
    void VGMusikAdd(const QString& fileName, const QString& title, const QString& author, const QString& copyright,
                    const QDate& date) override;

    bool StatistikExists = true;
    bool VGEnabled = true;
    QStringList Log;
};
