/*
 * Implements schedule entries and the schedule list that holds them. Each entry setter stores a
 * value only when it differs and then calls Change, which hands the entry to Changed(false). The
 * list's Update passes changes on to the owner control, and only when that owner is placed on a
 * window. File names are kept with "/" separators, and setting one asks the owner for an icon.
 * DefineProperties streams the entry's binary data and its language set as the extra properties
 * "Data" and "Lang". The list also sorts by caption, finds entries by file name and tests whether
 * an entry lies in a loop.
 */
#include "App/Schedule/ScheduleItems.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Strings.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/PersistMemoryStream.h"

namespace {

// Names for the Props set in bit order, so "LoopBegin" is bit 0 and "LoopEnd" is bit 1, matching
// TAblaufplanItemProp. The static is built once, on first use.
const TEnumNames& PropNames()
{
    static const TEnumNames names(QStringLiteral("TAblaufplanItemProp"), {QStringLiteral("LoopBegin"), QStringLiteral("LoopEnd")});
    return names;
}

// Names are kept with "/" between folders; a URL or a network path is kept as it is.
QString WithSlashes(const QString& name)
{
    if (name.contains(QStringLiteral("//")) || name.contains(QStringLiteral("\\\\")))
        return name;
    QString result = name;
    result.replace(u'\\', u'/');
    return result;
}

} // namespace

// --- TAblaufPlanItem -------------------------------------------------------------------------

void TAblaufPlanItem::DeclareProperties(TPropertyList& p)
{
    using T = TAblaufPlanItem;
    // Properties declared with a setter are set through it, so FileName and StreamClass also ask
    // for an icon. Props, Color and the other setters report a change only when the value differs.
    p.String("Caption", &T::Caption, &T::SetCaption);
    p.String("CaptionFmtValue", &T::CaptionFmtValue, &T::SetCaptionFmtValue);
    p.Integer("Color", &T::Color, &T::SetColor).Named(ColorTypeName);
    // This default equals FBGColor's initial value, so a new entry starts at the declared default.
    p.Integer("BGColor", &T::BGColor, &T::SetBGColor).Named(ColorTypeName).Default(ScheduleColorDefault);
    p.String("BGFileName", &T::BGFileName, &T::SetBGFileName);
    p.String("FileName", &T::FileName, &T::SetFileName);
    p.Boolean("Used", &T::Used, &T::SetUsed).Stored(false);
    p.String("Video_Bookmarks", &T::Video_Bookmarks);
    p.String("DVDStartPos", &T::DVDStartPos);
    p.Integer("Video_MarkIn", &T::Video_MarkIn).Default(0);
    p.Integer("Video_MarkOut", &T::Video_MarkOut).Default(0);
    p.Integer("DVD_MarkOutTitle", &T::DVD_MarkOutTitle).Default(0);
    p.String("Content", &T::Content);
    p.String("StreamClass", &T::StreamClass, &T::SetStreamClass);
    p.Integer("PrimaryLang", &T::PrimaryLang).Default(1);
    p.String("GUID", &T::GUID);
    p.String("VerseOrder", &T::VerseOrder);
    p.Set("Props", &T::Props, &T::SetProps, PropNames());
    p.Integer("LoopsRemaining", &T::LoopsRemaining, &T::SetLoopsRemaining).Default(0);
}

TAblaufPlanItem::TAblaufPlanItem() = default;

// Shifts the owner's current index so it stays on the same entry. Example: with this entry at 3, a
// current index of 5 becomes 4, 3 becomes -1 and 2 is left as is. Nothing happens without an owner
// placed on a window.
TAblaufPlanItem::~TAblaufPlanItem()
{
    TAblaufPlanItems* list = ScheduleList();
    IAblaufPlanOwner* owner = list ? list->Owner() : nullptr;
    if (owner && owner->IsPlacedOnWindow()) {
        const int index = Index();
        const int current = owner->ItemIndex();
        if (current == index)
            owner->SetItemIndex(-1);
        else if (current > index)
            owner->SetItemIndex(current - 1);
    }
}

// nullptr when the entry has no collection or its collection is not a schedule list.
TAblaufPlanItems* TAblaufPlanItem::ScheduleList() const { return dynamic_cast<TAblaufPlanItems*>(Collection()); }

void TAblaufPlanItem::Change() { Changed(false); }

void TAblaufPlanItem::AskForIcon()
{
    if (TAblaufPlanItems* list = ScheduleList())
        if (IAblaufPlanOwner* owner = list->Owner())
            owner->UpdateEntryIcon(this);
}

void TAblaufPlanItem::SetCaption(const QString& value)
{
    if (value != FCaption) {
        FCaption = value;
        Change();
    }
}

void TAblaufPlanItem::SetCaptionFmtValue(const QString& value)
{
    if (value != FCaptionFmtValue) {
        FCaptionFmtValue = value;
        Change();
    }
}

void TAblaufPlanItem::SetColor(int32_t value)
{
    if (value != FColor) {
        FColor = value;
        Change();
    }
}

void TAblaufPlanItem::SetBGColor(int32_t value)
{
    if (value != FBGColor) {
        FBGColor = value;
        Change();
    }
}

void TAblaufPlanItem::SetUsed(bool value)
{
    if (value != FUsed) {
        FUsed = value;
        Change();
    }
}

void TAblaufPlanItem::SetProps(TAblaufplanItemProps value)
{
    // Only the two loop bits survive, so 0x07 is stored as 0x03.
    value &= LoopBeginMark | LoopEndMark;
    if (value != FProps) {
        FProps = value;
        Change();
    }
}

void TAblaufPlanItem::SetLoopsRemaining(int32_t value)
{
    if (value != FLoopsRemaining) {
        FLoopsRemaining = value;
        Change();
    }
}

void TAblaufPlanItem::SetSelected(bool value)
{
    if (value != FSelected) {
        FSelected = value;
        Change();
    }
}

void TAblaufPlanItem::SetImageIndex(int32_t value)
{
    if (value != FImageIndex) {
        FImageIndex = value;
        Change();
    }
}

// There is no equality test and no Change here: the name is always normalised and an icon
// requested, even for an unchanged value.
void TAblaufPlanItem::SetFileName(const QString& value)
{
    FFileName = WithSlashes(value);
    AskForIcon();
}

// Unlike FileName, this neither reports a change nor asks for an icon.
void TAblaufPlanItem::SetBGFileName(const QString& value) { FBGFileName = WithSlashes(value); }

void TAblaufPlanItem::SetStreamClass(const QString& value)
{
    FStreamClass = value;
    AskForIcon();
}

bool TAblaufPlanItem::SelectedOrItemIndex() const
{
    if (FSelected)
        return true;
    TAblaufPlanItems* list = ScheduleList();
    IAblaufPlanOwner* owner = list ? list->Owner() : nullptr;
    // Without a list or owner, only Selected counts.
    return owner && owner->ItemIndex() == Index();
}

void TAblaufPlanItem::ScrollIntoView()
{
    if (TAblaufPlanItems* list = ScheduleList())
        if (IAblaufPlanOwner* owner = list->Owner())
            owner->ScrollIntoView(this);
}

void TAblaufPlanItem::SaveStream(IStreamPersist* obj)
{
    if (!FData)
        FData = std::make_unique<TMemoryStream>();
    // The same stream is reused; clearing it first keeps bytes from an earlier save from trailing
    // after the new ones.
    FData->Clear();
    obj->SaveToStream(*FData);
}

void TAblaufPlanItem::LoadStream(IStreamPersist* obj)
{
    if (!FData)
        return;
    // Rewinding lets repeated loads each read from the start.
    FData->SetPosition(0);
    obj->LoadFromStream(*FData);
}

void TAblaufPlanItem::Assign(const TPersistent* source)
{
    // A source that is not an entry goes to the base class.
    auto* other = dynamic_cast<const TAblaufPlanItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Fields are copied directly rather than through the setters, so no icon is requested and one
    // Change is reported at the end.
    FCaption = other->FCaption;
    FCaptionFmtValue = other->FCaptionFmtValue;
    FColor = other->FColor;
    FBGColor = other->FBGColor;
    FBGFileName = other->FBGFileName;
    FFileName = other->FFileName;
    FUsed = other->FUsed;
    Video_Bookmarks = other->Video_Bookmarks;
    DVDStartPos = other->DVDStartPos;
    Video_MarkIn = other->Video_MarkIn;
    Video_MarkOut = other->Video_MarkOut;
    DVD_MarkOutTitle = other->DVD_MarkOutTitle;
    Content = other->Content;
    FStreamClass = other->FStreamClass;
    PrimaryLang = other->PrimaryLang;
    GUID = other->GUID;
    VerseOrder = other->VerseOrder;
    FProps = other->FProps;
    FLoopsRemaining = other->FLoopsRemaining;
    Languages = other->Languages;
    FImageIndex = other->FImageIndex;
    // The bytes are copied so the two entries never share a stream. A source without data leaves
    // this entry without data too.
    if (other->FData) {
        auto copy = std::make_unique<TMemoryStream>();
        copy->WriteBytes(other->FData->Bytes());
        copy->SetPosition(0);
        FData = std::move(copy);
    } else {
        FData.reset();
    }
    Change();
}

void TAblaufPlanItem::DefineProperties(TFiler& filer)
{
    // "Data" is written only while FData exists, as the last argument says. The writer therefore
    // never runs with FData null.
    filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](TStream& s) {
            // A block of length 0 leaves the entry without a data stream.
            if (s.Size() == 0) {
                FData.reset();
                return;
            }
            auto data = std::make_unique<TMemoryStream>();
            data->CopyFrom(s, 0);
            data->SetPosition(0);
            FData = std::move(data);
        },
        [this](TStream& s) { s.WriteBytes(FData->Bytes()); }, FData != nullptr);
    // "Lang" is a list of integers, written only when Languages is not 0. Reading keeps only 1 to
    // 4; for example, the list (1, 3, 7) gives bits 1 and 3, which is 0x0A.
    filer.DefineProperty(
        QStringLiteral("Lang"),
        [this](TReader& r) {
            // The set starts empty; a value that is no list, or a list element that is no
            // integer, leaves it as read so far.
            Languages = 0;
            r.ReadListBegin();
            while (!r.EndOfList()) {
                const int32_t lang = r.ReadInteger();
                if (lang >= 1 && lang <= 4)
                    Languages |= uint8_t(1u << lang);
            }
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (int lang = 0; lang < 8; ++lang)
                if (Languages & (1u << lang))
                    w.WriteInteger(lang);
            w.WriteListEnd();
        },
        Languages != 0);
}

// --- TAblaufPlanItems ------------------------------------------------------------------------

TAblaufPlanItems::TAblaufPlanItems(IAblaufPlanOwner* owner, const TClassInfo* itemClass)
    : TmxJsCollection(itemClass ? itemClass : ClassOf<TAblaufPlanItem>()), FOwner(owner)
{
    // Any other item class would break the static_casts in Items, Add and Update.
    RtlAssert(ItemClass()->InheritsFrom(ClassOf<TAblaufPlanItem>()),
              QStringLiteral("A schedule's entries descend from TAblaufPlanItem"));
}

TAblaufPlanItems::~TAblaufPlanItems()
{
    // The owner is going or gone: the entries freed by the collection report to nobody.
    FOwner = nullptr;
    BeginUpdate();
    Clear();
}

TAblaufPlanItem* TAblaufPlanItems::AddItem(TAblaufPlanItem* item, int index)
{
    // Without an owner, a null item yields nullptr; Insert passes a fresh Add() and so always gets
    // an entry.
    if (!item && FOwner)
        item = Add();
    if (!item)
        return nullptr;
    // SetCollection moves the item out of any other collection into this one.
    item->SetCollection(this);
    if (index >= 0)
        item->SetIndex(index);
    return item;
}

TAblaufPlanItem* TAblaufPlanItems::Insert(int index) { return AddItem(Add(), index); }

// Uses Hoare partitioning: the left part is handled by recursion, the right part by the outer
// loop. Comparisons ignore case through AnsiCompareText.
void TAblaufPlanItems::Sort()
{
    // Quicksort with the middle entry as pivot, as the list has always sorted: entries with
    // equal captions may change places.
    std::function<void(int, int)> quickSort = [&](int left, int right) {
        int i;
        do {
            i = left;
            int j = right;
            const QString pivot = Items((left + right) / 2)->Caption();
            do {
                while (AnsiCompareText(Items(i)->Caption(), pivot) < 0)
                    ++i;
                while (AnsiCompareText(Items(j)->Caption(), pivot) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        Exchange(i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (left < j)
                quickSort(left, j);
            left = i;
        } while (i < right);
    };
    if (Count() < 2)
        return;
    // BeginUpdate holds back per-exchange repaints in Update, and EndUpdate runs even when a
    // comparison throws.
    BeginUpdate();
    try {
        quickSort(0, Count() - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TAblaufPlanItem* TAblaufPlanItems::FindItemIDFromFileName(const QString& fileName) const
{
    // Searching from the end makes the last match win.
    for (int i = Count() - 1; i >= 0; --i)
        if (AnsiCompareText(Items(i)->FileName(), fileName) == 0)
            return Items(i);
    return nullptr;
}

bool TAblaufPlanItems::ItemIdxInLoop(int index) const
{
    // Example with entries 0 LoopBegin, 1 plain, 2 LoopEnd, 3 plain: index 1 and index 2 give
    // true. Index 3 gives false because entry 2's LoopEnd lies above it.
    if (index < 0 || index >= Count())
        return false;
    bool begun = false;
    for (int i = index; i >= 0; --i) {
        const TAblaufplanItemProps props = Items(i)->Props();
        if (i != index && (props & LoopEndMark))
            return false; // a loop above closed before this entry
        if (props & LoopBeginMark) {
            begun = true;
            break;
        }
    }
    if (!begun)
        return false;
    // The end mark may be on the entry itself, so an entry carrying both marks is in a loop.
    for (int i = index; i < Count(); ++i)
        if (Items(i)->Props() & LoopEndMark)
            return true;
    return false;
}

void TAblaufPlanItems::Update(TCollectionItem* item)
{
    TmxJsCollection::Update(item);
    // Unshown lists and lists being destroyed stop here, after the base class's Update.
    if (!FOwner || !FOwner->IsPlacedOnWindow())
        return;
    FOwner->MarkModified();
    // While the list is in an update or the owner is rearranging, the repaint is skipped, but the
    // list is still marked modified and an autosave is requested.
    if (UpdateCount() == 0 && !FOwner->IsRearranging())
        FOwner->RepaintEntry(static_cast<TAblaufPlanItem*>(item));
    FOwner->RequestAutoSave();
}

void RegisterScheduleClasses()
{
    // The collection classes are registered first, then both schedule classes.
    RegisterJsCollectionClasses();
    RegisterClass<TAblaufPlanItem>();
    RegisterClass<TAblaufPlanItems>();
}
