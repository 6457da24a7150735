// The main window's keyboard commands: each with its default key combinations and the user's
// additions and removals, which alone are saved ("ShortCuts.ini").
#pragma once

#include "Compat/Dialogs/Hotkeys.h"
#include "Compat/Dialogs/ShortCutTexts.h"
#include "Platform/Rtl/Object.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A list of shortcuts without zeros and without duplicates.
class TShortCutListEx {
public:
    void Add(const QString& text); // through TextToShortCut
    void Add(TShortCut shortCut);
    bool Contains(TShortCut shortCut) const { return FItems.contains(shortCut); }
    void Remove(TShortCut shortCut) { FItems.removeAll(shortCut); }
    int Count() const { return int(FItems.size()); }
    TShortCut operator[](int index) const { return FItems[index]; }
    void Clear() { FItems.clear(); }
    // Decimal values joined by ",". Setting it skips parts that are no integer, 0 or repeated.
    QString AsText() const;
    void SetAsText(const QString& text);

private:
    QList<TShortCut> FItems;
};

class TShortCutItem : public TObject {
public:
    TShortCutListEx ShortCutList; // the defaults
    std::function<void()> Command;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = StripHotkey(value); }
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& value) { FCategory = StripHotkey(value); }
    const TShortCutListEx& UserAdded() const { return FUserAdded; }
    const TShortCutListEx& UserDeleted() const { return FUserDeleted; }
    TShortCutListEx& UserAddedList() { return FUserAdded; }
    TShortCutListEx& UserDeletedList() { return FUserDeleted; }

    void UserAddShortCut(TShortCut shortCut);
    void UserDeleteShortCut(TShortCut shortCut);
    bool IsShortCutActive(TShortCut shortCut) const;
    void GetActiveShortCuts(TShortCutListEx* list) const;
    QString ActiveShortCuts() const; // display texts, one per line
    void Reset();
    bool IsCustomized() const { return FUserAdded.Count() > 0 || FUserDeleted.Count() > 0; }

private:
    QString FCaption, FName, FCategory;
    TShortCutListEx FUserAdded, FUserDeleted;
};

class TKeyboardShortCuts : public TObject {
public:
    TShortCutItem* New(const QString& name, const QString& caption);
    TShortCutItem* Find(const QString& name) const;
    TShortCutItem* FindShortCut(TShortCut shortCut) const;
    bool IsUserAddedShortCut(TShortCut shortCut) const;
    int Count() const { return int(FItems.size()); }
    TShortCutItem* Items(int index) const { return FItems[size_t(index)].get(); }
    // By category followed by caption, without regard to case.
    void Sort();
    void LoadFromFile(const QString& fileName);
    // UTF-8 with a byte-order mark, LF lines, owner-only when new; deleted when nothing is
    // customised. A file that cannot be written or deleted raises EFCreateError.
    void SaveToFile(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<TShortCutItem>> FItems;
};
