// Helpers of the schedule tests: class registration, a recording list control, a counted entry
// class and the bytes and lines of a saved schedule.
#pragma once

#include "App/Schedule/ScheduleItems.h"
#include "Platform/Rtl/Streams.h"
#include "Compat/Graphics/IntegerIdents.h"

#include <QStringList>
#include <gtest/gtest.h>

inline void RegisterScheduleTestClasses()
{
    static const bool done = [] {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        RegisterScheduleClasses();
        return true;
    }();
    (void)done;
}

// Stands in for the schedule list control and writes down what the schedule asks of it.
class TRecordingOwner : public IAblaufPlanOwner {
public:
    int ItemIndex() const override { return FItemIndex; }
    void SetItemIndex(int index) override
    {
        FItemIndex = index;
        Log << QStringLiteral("index %1").arg(index);
    }
    bool IsPlacedOnWindow() const override { return PlacedOnWindow; }
    bool IsRearranging() const override { return Rearranging; }
    void MarkModified() override { Log << QStringLiteral("modified"); }
    void RepaintEntry(TAblaufPlanItem* item) override
    {
        Log << (item ? QStringLiteral("repaint ") + item->Caption() : QStringLiteral("repaint all"));
    }
    void UpdateEntryIcon(TAblaufPlanItem* item) override { Log << QStringLiteral("icon ") + item->Caption(); }
    void RequestAutoSave() override { Log << QStringLiteral("autosave"); }
    void ScrollIntoView(TAblaufPlanItem* item) override { Log << QStringLiteral("scroll ") + item->Caption(); }

    bool PlacedOnWindow = true;
    bool Rearranging = false;
    int FItemIndex = -1;
    QStringList Log;
};

// An entry that counts how many of its kind were made and freed.
class TCountedItem : public TAblaufPlanItem {
public:
    using inherited = TAblaufPlanItem;
    const TClassInfo* ClassType() const override { return ClassOf<TCountedItem>(); }
    TCountedItem() { ++Made; }
    ~TCountedItem() override { ++Freed; }
    static inline int Made = 0;
    static inline int Freed = 0;
};

inline QByteArray SaveSchedule(TAblaufPlanItems& items, bool binary)
{
    TMemoryStream s;
    items.SetBinary(binary);
    items.SaveToStream(s);
    return s.Bytes();
}

// The lines of the text form of the schedule.
inline QStringList ScheduleLines(TAblaufPlanItems& items)
{
    return QString::fromUtf8(SaveSchedule(items, false)).split(u'\n');
}

inline void LoadSchedule(TAblaufPlanItems& items, const QByteArray& bytes)
{
    TBytesStream s(bytes);
    items.LoadFromStream(s);
}

// The property lines of the only entry of a schedule, without indentation.
inline QStringList EntryLines(TAblaufPlanItems& items)
{
    QStringList lines;
    for (const QString& line : ScheduleLines(items))
        if (line.startsWith(QStringLiteral("      ")))
            lines << line.trimmed();
    return lines;
}
