/*
 * Keeps, per command, the default shortcuts plus the user's added and deleted lists, and saves
 * only those two lists as Name.Added= and Name.Deleted= lines. A command's active shortcuts are
 * its defaults and additions minus its deletions. LoadFromFile only fills items already created
 * with New and ignores other lines, so the commands must be registered before it runs.
 */
#include "Core/ShortCuts.h"

#include "Platform/Rtl/StrUtils.h"

#include "Core/SettingsFiles.h"
#include "Platform/Rtl/Strings.h"
#include "Units/NumberConversions.h"
#include "Units/SafeSave.h"
#include "Units/TextUtils.h"

#include <QFile>
#include <algorithm>

void TShortCutListEx::Add(const QString& text) { Add(TextToShortCut(text)); }

void TShortCutListEx::Add(TShortCut shortCut)
{
    if (shortCut != 0 && !FItems.contains(shortCut))
        FItems.append(shortCut);
}

QString TShortCutListEx::AsText() const
{
    QStringList parts;
    for (TShortCut s : FItems)
        parts << QString::number(s);
    return parts.join(u',');
}

void TShortCutListEx::SetAsText(const QString& text)
{
    FItems.clear();
    for (const QString& raw : text.split(u',')) {
        QString part = Trim(raw);
        if (!IsIntegerString(part))
            part = FoldDigits(part); // digits of other scripts count as their ASCII digits
        int64_t value = 0;
        if (IsIntegerString(part) && TryStrToInt64Ex(part, value))
            Add(TShortCut(value & 0xFFFF));
    }
}

void TShortCutItem::UserAddShortCut(TShortCut shortCut)
{
    // The key leaves both lists first, so it never sits in both; it is recorded as added only when
    // it is not a default, so re-adding a default merely undoes its deletion.
    FUserDeleted.Remove(shortCut);
    FUserAdded.Remove(shortCut);
    if (!ShortCutList.Contains(shortCut))
        FUserAdded.Add(shortCut);
}

void TShortCutItem::UserDeleteShortCut(TShortCut shortCut)
{
    // Likewise, deleting a key that is not a default only drops it from the additions.
    FUserAdded.Remove(shortCut);
    FUserDeleted.Remove(shortCut);
    if (ShortCutList.Contains(shortCut))
        FUserDeleted.Add(shortCut);
}

bool TShortCutItem::IsShortCutActive(TShortCut shortCut) const
{
    return (ShortCutList.Contains(shortCut) || FUserAdded.Contains(shortCut)) && !FUserDeleted.Contains(shortCut);
}

void TShortCutItem::GetActiveShortCuts(TShortCutListEx* list) const
{
    if (!list)
        return;
    list->Clear();
    // Defaults first, then additions; Add skips repeats, so a key present in both appears once.
    for (const TShortCutListEx* source : {&ShortCutList, &FUserAdded})
        for (int i = 0; i < source->Count(); ++i)
            if (!FUserDeleted.Contains((*source)[i]))
                list->Add((*source)[i]);
}

QString TShortCutItem::ActiveShortCuts() const
{
    TShortCutListEx active;
    GetActiveShortCuts(&active);
    QStringList lines;
    for (int i = 0; i < active.Count(); ++i)
        lines << ShortCutToText(active[i]);
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

void TShortCutItem::Reset()
{
    FUserDeleted.Clear();
    FUserAdded.Clear();
}

TShortCutItem* TKeyboardShortCuts::New(const QString& name, const QString& caption)
{
    TShortCutItem* item = Find(name);
    if (!item) {
        // An existing name, in any case, keeps its item and only updates the caption.
        FItems.push_back(std::make_unique<TShortCutItem>());
        item = FItems.back().get();
        item->SetName(name);
    }
    item->SetCaption(caption);
    return item;
}

TShortCutItem* TKeyboardShortCuts::Find(const QString& name) const
{
    for (const auto& item : FItems)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TShortCutItem* TKeyboardShortCuts::FindShortCut(TShortCut shortCut) const
{
    for (const auto& item : FItems)
        if (item->IsShortCutActive(shortCut))
            return item.get();
    return nullptr;
}

bool TKeyboardShortCuts::IsUserAddedShortCut(TShortCut shortCut) const
{
    return std::any_of(FItems.begin(), FItems.end(), [shortCut](const auto& i) { return i->UserAdded().Contains(shortCut); });
}

void TKeyboardShortCuts::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        // Category and caption are joined without a separator; stable_sort keeps the insertion
        // order of equal keys.
        return AnsiCompareText(a->Category() + a->Caption(), b->Category() + b->Caption()) < 0;
    });
}

void TKeyboardShortCuts::LoadFromFile(const QString& fileName)
{
    // Reset first, so a missing file leaves every item uncustomised.
    for (const auto& item : FItems)
        item->Reset();
    if (!QFile::exists(fileName))
        return;
    TStringList lines;
    lines.LoadFromFile(fileName);
    // Names compare without regard to case; the first line of a name counts.
    auto value = [&lines](const QString& name) {
        const int index = lines.IndexOfName(name);
        return index >= 0 ? lines.ValueFromIndex(index) : QString();
    };
    for (const auto& item : FItems) {
        // A missing line gives "", which SetAsText turns into an empty list.
        item->UserAddedList().SetAsText(value(item->Name() + QStringLiteral(".Added")));
        item->UserDeletedList().SetAsText(value(item->Name() + QStringLiteral(".Deleted")));
    }
}

void TKeyboardShortCuts::SaveToFile(const QString& fileName) const
{
    QString text;
    for (const auto& item : FItems) {
        if (item->UserAdded().Count() > 0)
            text += item->Name() + QStringLiteral(".Added=") + item->UserAdded().AsText() + u'\n';
        if (item->UserDeleted().Count() > 0)
            text += item->Name() + QStringLiteral(".Deleted=") + item->UserDeleted().AsText() + u'\n';
    }
    // Nothing is customised: the file is deleted rather than written empty, and RemoveSettingsFile
    // raises if it stays.
    if (text.isEmpty()) {
        RemoveSettingsFile(fileName);
        return;
    }
    // Made before the safe save so that a new file keeps mode 0600.
    PrepareOwnerOnlyFile(fileName);
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    SaveFileSafe(fileName, [&bytes](TStream& s) { s.WriteBytes(bytes); });
}
