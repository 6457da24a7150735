/*
 * Keeps a queue of song uses per day, saves it to a file, and reports the songs not yet reported
 * to the online service. Add and AddFromCcliField record a use under today's date and save at once
 * when a file name is known. Report sends SaveToJson of the queue and reads the answer through
 * TAutomatedReportingResult::LoadFromBytes. It then marks songs Reported or Fail by number and
 * saves. CleanUp and CleanUpUnrecognized prune songs and days. Days are whole numbers counted from
 * DayZero, which is also the count Today takes from the floor of the API clock.
 */
#include "SongSelect/AutomatedReporting.h"

#include "Compat/Dialogs/MessageDlg.h"
#include "SongSelect/SongSelectAPI.h"
#include "SongSelect/SongSelectResults.h"
#include "Units/ObjectFiles.h"
#include "Units/TextUtils.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Day 0 of the day count. Day 2 is 1900-01-01, so DayText(2) gives "1900-01-01".
const QDate DayZero(1899, 12, 30);

QString DayText(int32_t day)
{
    return DayZero.addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
}

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Queue items

void TSongUsageSong::DeclareProperties(TPropertyList& p)
{
    // These names are the keys of each song in the queue file.
    p.Integer("SongNumber", &TSongUsageSong::SongNumber);
    p.String("SongTitle", &TSongUsageSong::SongTitle);
    p.Boolean("Reported", &TSongUsageSong::Reported);
    p.Boolean("Fail", &TSongUsageSong::Fail);
}

void TSongUsageSong::Assign(const TPersistent* source)
{
    // UID is not copied; UpdateUIDs sets it.
    if (auto* o = dynamic_cast<const TSongUsageSong*>(source)) {
        SongTitle = o->SongTitle;
        SongNumber = o->SongNumber;
        Reported = o->Reported;
        Fail = o->Fail;
        return;
    }
    TCollectionItem::Assign(source);
}

void TSongUsage::DeclareProperties(TPropertyList& p)
{
    p.Integer("Date", &TSongUsage::Date);
    p.Object("Songs", &TSongUsage::Songs, &TSongUsage::SetSongs);
}

TSongUsage::TSongUsage() : FSongs(std::make_unique<TSongUsageSongs>()) {}

TSongUsage::~TSongUsage() = default;

void TSongUsage::Assign(const TPersistent* source)
{
    if (auto* o = dynamic_cast<const TSongUsage*>(source)) {
        Date = o->Date;
        // The songs are copied into this usage's own collection; no pointer is shared with the
        // source.
        FSongs->Assign(o->Songs());
        return;
    }
    TCollectionItem::Assign(source);
}

// Linear search; returns the first usage of that day, or nullptr.
TSongUsage* TSongUsages::Find(int32_t date) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Date == date)
            return GetItem(i);
    return nullptr;
}

// Titles of today's songs that are either not reported or failed, one per line. Gives empty text
// when today has no usage.
QString TSongUsages::UnrecognizedToday(int32_t today) const
{
    QStringList titles;
    if (const TSongUsage* usage = Find(today))
        for (int i = 0; i < usage->Songs()->Count(); ++i) {
            const TSongUsageSong* s = usage->Songs()->GetItem(i);
            if (!s->Reported || s->Fail)
                titles << s->SongTitle;
        }
    return titles.join(u'\n');
}

// Numbers every song from 0 across all days in list order. Two songs on the first day and three on
// the second get 0,1 and then 2,3,4.
void TSongUsages::UpdateUIDs()
{
    int32_t uid = 0;
    for (int i = 0; i < Count(); ++i)
        for (int j = 0; j < GetItem(i)->Songs()->Count(); ++j)
            GetItem(i)->Songs()->GetItem(j)->UID = uid++;
}

// Every day is written, even when all its songs are reported; such a day gets "songs":[]. Only
// numbers are sent, as strings, and a song kept without number goes out with its stored number,
// e.g. "0". A day 2 holding reported 123 and unreported 456 gives
// {"date":"1900-01-01","songs":["456"]}.
QByteArray TSongUsages::SaveToJson() const
{
    // Written by hand so that the members keep their order.
    QByteArray json = "[";
    for (int i = 0; i < Count(); ++i) {
        const TSongUsage* usage = GetItem(i);
        if (i > 0)
            json += ',';
        json += "{\"date\":\"" + DayText(usage->Date).toLatin1() + "\",\"songs\":[";
        bool first = true;
        for (int j = 0; j < usage->Songs()->Count(); ++j) {
            const TSongUsageSong* s = usage->Songs()->GetItem(j);
            if (s->Reported)
                continue;
            if (!first)
                json += ',';
            first = false;
            json += '"' + QByteArray::number(s->SongNumber) + '"';
        }
        json += "]}";
    }
    return json + ']';
}

// ---------------------------------------------------------------------------------------------
// Report result

void TAutomatedReportingResult::LoadFromBytes(const QByteArray& body)
{
    using namespace SongSelectJson;
    // Usages is replaced only after every entry has parsed, so a throw leaves the previous list.
    const QJsonObject top = ParseObject(body);
    const QJsonObject data = Required(top, "data", QJsonValue::Object).toObject();
    std::vector<TAutomatedReportingResultUsage> usages;
    for (const QJsonValue& v : Required(data, "usage", QJsonValue::Array).toArray()) {
        if (!v.isObject())
            throw ESongSelectException(QStringLiteral("A usage entry of the service's answer is no object"));
        const QJsonObject u = v.toObject();
        TAutomatedReportingResultUsage usage;
        const QString dateText = Required(u, "date", QJsonValue::String).toString();
        const QStringList parts = dateText.split(u'-');
        bool okY = false, okM = false, okD = false;
        // The date needs exactly three dash-separated integers that form a valid date. For
        // example, "2024-2-30" throws.
        const QDate date = parts.size() == 3 ? QDate(parts[0].toInt(&okY), parts[1].toInt(&okM), parts[2].toInt(&okD)) : QDate();
        if (!okY || !okM || !okD || !date.isValid())
            throw ESongSelectException(QStringLiteral("The date \"%1\" of the service's answer is no date").arg(dateText));
        usage.Date = int32_t(DayZero.daysTo(date));
        const QJsonObject songs = Required(u, "songs", QJsonValue::Object).toObject();
        usage.Status = Required(songs, "status", QJsonValue::String).toString();
        usage.Message = Required(songs, "message", QJsonValue::String).toString();
        auto numbers = [&](const char* name, std::vector<int32_t>& out) {
            // A missing list reads as empty. Numbers may come as JSON numbers or strings. A JSON
            // number is printed with no decimals first, so 1234.0 gives "1234" and 12.6 gives
            // "13".
            for (const QJsonValue& n : songs.value(QLatin1String(name)).toArray()) {
                const QString text = n.isDouble() ? QString::number(n.toDouble(), 'f', 0) : n.toString();
                bool ok = false;
                const int32_t value = text.trimmed().toInt(&ok);
                if (!ok)
                    throw ESongSelectException(QStringLiteral("The song number \"%1\" of the service's answer is no integer").arg(text));
                out.push_back(value);
            }
        };
        numbers("reported", usage.Reported);
        numbers("publicDomain", usage.PublicDomain);
        numbers("unrecognized", usage.Unrecognized);
        numbers("skipped", usage.Skipped);
        usages.push_back(std::move(usage));
    }
    Usages = std::move(usages);
}

// Counts unrecognized numbers over all days in the answer.
int TAutomatedReportingResult::ErrorCount() const
{
    int count = 0;
    for (const auto& u : Usages)
        count += int(u.Unrecognized.size());
    return count;
}

const TAutomatedReportingResultUsage* TAutomatedReportingResult::UsagesToday(int32_t today) const
{
    for (const auto& u : Usages)
        if (u.Date == today)
            return &u;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Queue

void TAutomatedReporting::DeclareProperties(TPropertyList& p)
{
    p.Object("Usages", &TAutomatedReporting::Usages, &TAutomatedReporting::SetUsages);
}

TAutomatedReporting::TAutomatedReporting(TSongSelectAPI* owner)
    : FSongSelectAPI(owner), FUsages(std::make_unique<TSongUsages>())
{
}

// Errors while saving are logged rather than thrown, since they arise in a destructor.
TAutomatedReporting::~TAutomatedReporting()
{
    if (FFileName.isEmpty())
        return;
    try {
        SaveToFile();
    } catch (const Exception& e) {
        LogLine(QStringLiteral("The song usage queue could not be saved: ") + e.Message());
    }
}

int32_t TAutomatedReporting::Today() const
{
    // Without an API client the current time is used. The day is the whole part of the date-time
    // value.
    const TDateTime now = FSongSelectAPI ? FSongSelectAPI->Now() : TSongSelectAPI::CurrentDateTime();
    return int32_t(std::floor(now));
}

void TAutomatedReporting::LoadFromFile(const QString& fileName)
{
    // The name is kept even when the file is missing, so later saves create it.
    FFileName = fileName;
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return;
    // The file is read into a separate object and copied over only after a successful read.
    TAutomatedReporting fresh;
    try {
        LoadPersistentFromFile(&fresh, fileName);
    } catch (const Exception& e) {
        // On a failed read the file is renamed with ".damaged", replacing any earlier such file.
        // The queue starts empty, and the next save writes a new file under the original name.
        const QString kept = fileName + QStringLiteral(".damaged");
        QFile::remove(kept);
        QFile::rename(fileName, kept);
        FUsages->Clear();
        MessageDlg(QStringLiteral("The list of songs to report could not be read and was kept as \"%1\"; "
                                  "the list starts empty.\n%2")
                       .arg(kept, e.Message()),
                   mtError, mbOK, 0);
        return;
    }
    FUsages->Assign(fresh.Usages());
}

// Unlike LoadFromFile, it keeps the stored file name and lets read errors propagate.
void TAutomatedReporting::ImportFromFile(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return;
    TAutomatedReporting fresh;
    LoadPersistentFromFile(&fresh, fileName);
    FUsages->Assign(fresh.Usages());
}

// An empty argument reuses the stored name; a non-empty one becomes the stored name.
void TAutomatedReporting::SaveToFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        FFileName = fileName;
    if (FFileName.isEmpty())
        throw ESongSelectException(QStringLiteral("Automated Reporting: FileName for saving usage is missing."));
    SavePersistentToFile(this, FFileName, true);
}

// Writes elsewhere without changing the stored file name.
void TAutomatedReporting::SaveToFileCopy(const QString& fileName)
{
    SavePersistentToFile(this, fileName, true);
}

void TAutomatedReporting::Add(int32_t songNumber, const QString& songTitle)
{
    const QString title = songTitle.trimmed();
    // A use with no positive number and a blank title is ignored.
    if (songNumber <= 0 && title.isEmpty())
        return;
    const int32_t today = Today();
    TSongUsage* usage = FUsages->Find(today);
    if (!usage) {
        usage = FUsages->Add();
        usage->Date = today;
    }
    TSongUsageSong* song = nullptr;
    for (int i = 0; i < usage->Songs()->Count() && !song; ++i) {
        TSongUsageSong* s = usage->Songs()->GetItem(i);
        // A song without number is found by its title among the others without number: a
        // numbered song of the same title stays as it is.
        if (songNumber > 0 ? s->SongNumber == songNumber
                           : s->SongNumber <= 0 && s->SongTitle.compare(title, Qt::CaseInsensitive) == 0)
            song = s;
    }
    if (!song)
        song = usage->Songs()->Add();
    song->SongNumber = songNumber;
    song->SongTitle = title;
    if (!FFileName.isEmpty())
        SaveToFile();
}

// Each comma-separated part is added on its own: "123, 456" adds 123 and 456. A part that is
// exactly "-" is skipped. Any part that does not parse, including " - " with blanks, is added by
// title with number 0.
void TAutomatedReporting::AddFromCcliField(const QString& ccliField, const QString& songTitle)
{
    if (ccliField.isEmpty()) {
        Add(0, songTitle);
        return;
    }
    for (const QString& part : ccliField.split(u',')) {
        if (part == QLatin1String("-"))
            continue;
        bool ok = false;
        const int32_t number = part.trimmed().toInt(&ok);
        Add(ok ? number : 0, songTitle);
    }
}

// True while any song is neither reported nor failed.
bool TAutomatedReporting::IsReportNeeded() const
{
    for (int i = 0; i < FUsages->Count(); ++i)
        for (int j = 0; j < FUsages->GetItem(i)->Songs()->Count(); ++j) {
            const TSongUsageSong* s = FUsages->GetItem(i)->Songs()->GetItem(j);
            if (!s->Reported && !s->Fail)
                return true;
        }
    return false;
}

const TAutomatedReportingResult& TAutomatedReporting::Report()
{
    // The result is reset first, so every early return hands back an empty result and leaves the
    // queue's flags untouched.
    FAutomatedReportingResult = std::make_unique<TAutomatedReportingResult>();
    if (FUsages->Count() == 0)
        return *FAutomatedReportingResult;
    if (!FSongSelectAPI)
        throw ESongSelectException(QStringLiteral("Automated Reporting: there is no online service client."));
    const QByteArray json = "{\"source\":{\"name\":\"Quenvaro macOS\"},\"data\":{\"usage\":" + FUsages->SaveToJson() + "}}";
    QByteArray body;
    const uint32_t status = FSongSelectAPI->ApiRequest(QStringLiteral("/rpt/v1/report-usage"), &json, body);
    // An answer outside 200–299 returns the empty result. A body that fails to parse throws from
    // LoadFromBytes before any song is marked.
    if (status < 200 || status > 299)
        return *FAutomatedReportingResult;
    TAutomatedReportingResult result;
    result.LoadFromBytes(body);
    for (const auto& r : result.Usages) {
        TSongUsage* usage = FUsages->Find(r.Date);
        if (!usage)
            continue;
        for (int i = 0; i < usage->Songs()->Count(); ++i) {
            TSongUsageSong* s = usage->Songs()->GetItem(i);
            // Matching is by number only, so songs stored with number 0 are marked when 0 is
            // listed. A number in both the reported and the unrecognized lists ends with both
            // flags set.
            if (Contains(r.Reported, s->SongNumber) || Contains(r.PublicDomain, s->SongNumber))
                s->Reported = true;
            if (Contains(r.Unrecognized, s->SongNumber))
                s->Fail = true;
        }
    }
    *FAutomatedReportingResult = std::move(result);
    // Saved at once: a program that ends before its next save must not report the same uses again.
    if (!FFileName.isEmpty())
        SaveToFile();
    return *FAutomatedReportingResult;
}

// Today and later days stay untouched. Earlier days lose their reported songs, and days older than
// 45 days lose all songs. With today 1000, day 954 is emptied, while day 955 keeps its unreported
// songs. Days left empty are then deleted, today's included.
void TAutomatedReporting::CleanUp()
{
    const int32_t today = Today();
    for (int i = FUsages->Count() - 1; i >= 0; --i) {
        TSongUsage* usage = FUsages->GetItem(i);
        if (usage->Date >= today)
            continue;
        for (int j = usage->Songs()->Count() - 1; j >= 0; --j)
            if (usage->Songs()->GetItem(j)->Reported || usage->Date < today - 45)
                usage->Songs()->Delete(j);
    }
    for (int i = FUsages->Count() - 1; i >= 0; --i)
        if (FUsages->GetItem(i)->Songs()->Count() == 0)
            FUsages->Delete(i);
}

// Applies to every day, today included. Only songs with number exactly 0 go for lacking a number;
// negative numbers stay.
void TAutomatedReporting::CleanUpUnrecognized()
{
    for (int i = FUsages->Count() - 1; i >= 0; --i) {
        TSongUsage* usage = FUsages->GetItem(i);
        for (int j = usage->Songs()->Count() - 1; j >= 0; --j)
            if (usage->Songs()->GetItem(j)->Fail || usage->Songs()->GetItem(j)->SongNumber == 0)
                usage->Songs()->Delete(j);
        if (usage->Songs()->Count() == 0)
            FUsages->Delete(i);
    }
}

void TAutomatedReporting::Clear()
{
    FUsages->Clear();
}

void RegisterSongSelectClasses()
{
    RegisterClass<TSongSelectConfig>();
    RegisterClass<TAutomatedReporting>();
    RegisterClass<TSongUsages>();
    RegisterClass<TSongUsage>();
    RegisterClass<TSongUsageSongs>();
    RegisterClass<TSongUsageSong>();
}
