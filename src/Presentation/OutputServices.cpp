#include "Presentation/OutputServices.h"

namespace {
IScheduleHooks* GScheduleHooks = nullptr;
IUsageRecorder* GUsageRecorder = nullptr;
} // namespace

IScheduleHooks* ScheduleHooks() { return GScheduleHooks; }
void SetScheduleHooks(IScheduleHooks* hooks) { GScheduleHooks = hooks; }
IUsageRecorder* UsageRecorder() { return GUsageRecorder; }
void SetUsageRecorder(IUsageRecorder* recorder) { GUsageRecorder = recorder; }

void TRecordingUsageRecorder::SongStatistikAddSong(const TSong&, const QString& fileName)
{
    // The song itself is not logged; only the file name is.
    Log << QStringLiteral("statistik ") + fileName;
}

void TRecordingUsageRecorder::AutomatedReportingAdd(int32_t songNumber, const QString& title)
{
    Log << QStringLiteral("ccli %1 %2").arg(songNumber).arg(title);
}

void TRecordingUsageRecorder::VGMusikAdd(const QString& fileName, const QString& title, const QString& author,
                                         const QString& copyright, const QDate& date)
{
    // The date is written in ISO form and the fields are joined with "|".
    Log << QStringLiteral("vg %1|%2|%3|%4|%5").arg(fileName, title, author, copyright, date.toString(Qt::ISODate));
}
