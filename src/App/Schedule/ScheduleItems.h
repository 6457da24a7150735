// The schedule: its entries (TAblaufPlanItem) and the list of them (TAblaufPlanItems), which is
// also the schedule file (".col", ".tcol", "Autosave.col", a package's "Schedule.col") in the
// binary or the text form of component streams.
//
// Main thread only. The list owns its entries; an entry's data stream belongs to the entry. The
// list reaches the control that shows it only through IAblaufPlanOwner (none in tests and
// for lists that are not shown).
#pragma once

#include "App/Schedule/ScheduleOwner.h"
#include "Units/JsCollection.h"

#include <QString>
#include <cstdint>
#include <memory>

class IStreamPersist;
class TAblaufPlanItems;
class TMemoryStream;

// Loop marks of an entry (bits of Props).
enum TAblaufplanItemProp : uint8_t { LoopBegin = 0, LoopEnd = 1 };
using TAblaufplanItemProps = uint8_t; // bit n: member n
constexpr TAblaufplanItemProps LoopBeginMark = 1u << LoopBegin;
constexpr TAblaufplanItemProps LoopEndMark = 1u << LoopEnd;

// Colour values of an entry: "not set" and "the list's default button colour".
constexpr int32_t ScheduleColorNone = 0x1FFFFFFF;    // clNone
constexpr int32_t ScheduleColorDefault = 0x20000000; // clDefault

// One schedule entry: a thing to present, or a label when it has neither file nor data.
class TAblaufPlanItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TAblaufPlanItem>(); }
    static void DeclareProperties(TPropertyList& p);

    TAblaufPlanItem();
    // Keeps the owner's current entry on the same entry (or none when this one was current).
    ~TAblaufPlanItem() override;

    // The list this entry belongs to, when it is a schedule list (nullptr otherwise).
    TAblaufPlanItems* ScheduleList() const;

    // Setters that report a change to the list (repaint, modified, automatic save).
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    const QString& CaptionFmtValue() const { return FCaptionFmtValue; }
    void SetCaptionFmtValue(const QString& value);
    int32_t Color() const { return FColor; }
    void SetColor(int32_t value);
    int32_t BGColor() const { return FBGColor; }
    void SetBGColor(int32_t value);
    bool Used() const { return FUsed; }
    void SetUsed(bool value);
    TAblaufplanItemProps Props() const { return FProps; }
    void SetProps(TAblaufplanItemProps value);
    int32_t LoopsRemaining() const { return FLoopsRemaining; }
    void SetLoopsRemaining(int32_t value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    int32_t ImageIndex() const { return FImageIndex; } // -1: no icon
    void SetImageIndex(int32_t value);

    // "\" separators read back as "/", except in a URL or network path ("//" or "\\" inside).
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value); // asks the owner for a new icon
    const QString& BGFileName() const { return FBGFileName; }
    void SetBGFileName(const QString& value);
    const QString& StreamClass() const { return FStreamClass; }
    void SetStreamClass(const QString& value); // asks the owner for a new icon

    // Plain values.
    QString Video_Bookmarks, DVDStartPos, Content, GUID, VerseOrder;
    int32_t Video_MarkIn = 0, Video_MarkOut = 0, DVD_MarkOutTitle = 0;
    uint8_t PrimaryLang = 1;
    // Languages shown (bit n: language n; 1 to 4 are read from files).
    uint8_t Languages = 0;

    bool IsLabel() const { return FFileName.isEmpty() && !FData; }
    bool SelectedOrItemIndex() const;
    void ScrollIntoView();

    // The data stream: nullptr when the entry has none.
    TMemoryStream* Data() const { return FData.get(); }
    // Empties (or makes) the data stream and lets obj write itself into it.
    void SaveStream(IStreamPersist* obj);
    // Lets obj read itself from the rewound data stream; nothing without one.
    void LoadStream(IStreamPersist* obj);

    // From another entry: every stored value, the languages, the icon and a copy of the data
    // stream; not Selected. Anything else raises EConvertError.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

private:
    void Change(); // reports this entry as changed to the list
    void AskForIcon();

    QString FCaption, FCaptionFmtValue, FBGFileName, FFileName, FStreamClass;
    int32_t FColor = 0;
    int32_t FBGColor = ScheduleColorDefault;
    bool FUsed = false;
    TAblaufplanItemProps FProps = 0;
    int32_t FLoopsRemaining = 0;
    bool FSelected = false;
    int32_t FImageIndex = -1;
    std::unique_ptr<TMemoryStream> FData;
};

// The schedule: a TmxJsCollection of entries, written by the list control in the text form.
class TAblaufPlanItems : public TmxJsCollection {
public:
    using inherited = TmxJsCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TAblaufPlanItems>(); }

    // owner may be nullptr. itemClass: TAblaufPlanItem or a class derived from it.
    explicit TAblaufPlanItems(IAblaufPlanOwner* owner = nullptr, const TClassInfo* itemClass = nullptr);
    ~TAblaufPlanItems() override;

    IAblaufPlanOwner* Owner() const { return FOwner; }

    TAblaufPlanItem* Items(int index) const { return static_cast<TAblaufPlanItem*>(TCollection::Items(index)); }
    void SetItem(int index, const TAblaufPlanItem* value) { Items(index)->Assign(value); }
    TAblaufPlanItem* Add() { return static_cast<TAblaufPlanItem*>(TCollection::Add()); }
    // item nullptr: a new entry when the list has an owner, else nullptr. Otherwise item moves
    // into this list at index (below 0: at the end) and is answered.
    TAblaufPlanItem* AddItem(TAblaufPlanItem* item, int index);
    TAblaufPlanItem* Insert(int index);
    // By caption, ignoring case by the user's locale; equal captions keep no particular order.
    void Sort();
    TAblaufPlanItem* FindItemID(int id) const { return static_cast<TAblaufPlanItem*>(TCollection::FindItemID(id)); }
    // The last entry whose file name equals fileName, ignoring case by the user's locale.
    TAblaufPlanItem* FindItemIDFromFileName(const QString& fileName) const;
    TAblaufPlanItem* Last() const { return Count() > 0 ? Items(Count() - 1) : nullptr; }
    // Whether the entry at index lies inside a loop: upwards from it (itself included) a
    // LoopBegin comes before any LoopEnd of an entry above it, and downwards from it (itself
    // included) some entry has LoopEnd. False for an index outside the list.
    bool ItemIdxInLoop(int index) const;

protected:
    void Update(TCollectionItem* item) override;

private:
    IAblaufPlanOwner* FOwner;
};

// Registers the schedule classes with the class registry.
void RegisterScheduleClasses();
