/*
 * Implements the ownership and list classes that component streaming builds on. TPersistent copies
 * by double dispatch: Assign hands the work to the source's AssignTo, and the base AssignTo
 * throws. TComponent owns its children in FComponents and deletes them on destruction, newest
 * first. It also keeps two-way free-notification links so a dying component can tell the others
 * that point at it. TCollection owns TCollectionItem objects and gives each a lasting ID; change
 * events reach OnUpdate through Update only while no BeginUpdate is pending. TObjectList holds
 * TObject pointers and may own them, and TComponentList uses a hidden TNexus component so that a
 * destroyed component drops out of the list.
 */
#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Persistent_p.h"

#include "Platform/Rtl/Strings.h"

#include <algorithm>

namespace {

// Shared message for the EListError thrown by every index check below.
QString ListIndexError(int index) { return QStringLiteral("List index out of bounds (%1)").arg(index); }

// Underscore or a Unicode letter anywhere, and digits only after the first character: "a1" passes,
// "1a" fails, and so does an empty name.
bool IsValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = c == u'_' || c.isLetter();
        if (!(letter || (i > 0 && c.isDigit())))
            return false;
    }
    return true;
}

} // namespace

// --- TPersistent --------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* source)
{
    // The source decides how it copies into this object. A class that overrides neither Assign nor
    // AssignTo ends in EConvertError.
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    // dest is dereferenced for its class name, so it must not be null.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), dest->ClassName()));
}

// --- TComponent ---------------------------------------------------------------------------

void TComponent::DeclareProperties(TPropertyList& p)
{
    p.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    p.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner)
{
    // The name is still empty here, so the rename check in InsertComponent cannot fail. The owner
    // gets opInsert.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Set first, so the Notification calls below can see that this component is going away.
    FComponentState |= csDestroying;
    // Tell everyone who asked; each answer may remove itself from the list.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        // Popped before the call: other->RemoveFreeNotification(this) calls back into
        // RemoveFreeNotification(other), finds nothing, and the mutual recursion stops.
        FFreeNotifies.pop_back();
        other->RemoveFreeNotification(this);
        other->Notification(this, opRemove);
    }
    // Children are freed before this component leaves its owner. DestroyComponents clears each
    // child's FOwner first, so a child's destructor does not call back into RemoveComponent.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(ListIndexError(index));
    return FComponents[size_t(index)];
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    // Unnamed components are never found. The comparison ignores case and returns the first match.
    if (name.isEmpty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    auto it = std::find(FOwner->FComponents.begin(), FOwner->FComponents.end(), this);
    return int(it - FOwner->FComponents.begin());
}

void TComponent::InsertComponent(TComponent* component)
{
    // Only the new name is checked, so a duplicate throws before anything changes. A previous
    // owner then gets opRemove, and the new owner gets opInsert after the append.
    ValidateRename(component, QString(), component->FName);
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    // The notice comes first, so a handler still finds the component in the list.
    Notification(component, opRemove);
    Remove(component);
}

// Sends no notification. FOwner is cleared even if the component was not in the list.
void TComponent::Remove(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it != FComponents.end())
        FComponents.erase(it);
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    // The last created first, as the original frees them.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        Remove(c);
        delete c;
    }
}

void TComponent::SetName(const QString& name)
{
    if (name == FName)
        return;
    // An empty name is allowed. Renaming "Button1" to "button1" passes ValidateRename, because the
    // two compare equal when case is ignored.
    if (!name.isEmpty() && !IsValidIdent(name))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(name));
    if (FOwner)
        FOwner->ValidateRename(this, FName, name);
    FName = name;
}

void TComponent::ValidateRename(TComponent* component, const QString& currentName, const QString& newName)
{
    if (newName.isEmpty() || currentName.compare(newName, Qt::CaseInsensitive) == 0)
        return;
    TComponent* existing = FindComponent(newName);
    // existing == component lets a component keep its own name.
    if (existing && existing != component)
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    // The link is kept on both sides. The recursive call adds this object to component's list,
    // then calls back here, finds component already listed, and stops. The flag is set even when
    // the link already existed.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(component);
        component->FreeNotification(this);
    }
    FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
    if (it == FFreeNotifies.end())
        return;
    FFreeNotifies.erase(it);
    // Unlinks the other side. Its callback returns early because the entry is already gone.
    component->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // The base reaction to a removal drops the free-notification link, so overrides should call
    // it.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
}

void TComponent::SetSubComponent(bool isSubComponent)
{
    if (isSubComponent)
        FComponentStyle |= csSubComponent;
    else
        FComponentStyle &= uint8_t(~csSubComponent);
}

void TComponent::SetLoading(bool loading)
{
    // csLoading and csReading are always set and cleared together.
    if (loading)
        FComponentState |= csLoading | csReading;
    else
        FComponentState &= uint16_t(~(csLoading | csReading));
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Children are listed only when this component is the root. Children whose HasParent() is true
    // are skipped.
    if (root != this)
        return;
    for (TComponent* c : FComponents)
        if (!c->HasParent())
            proc(c);
}

void TComponent::SetBoundHandler(const QString& propName, const QString& handler)
{
    // Keys are lowercased, so property names match regardless of case. An empty handler removes
    // the binding.
    if (handler.isEmpty())
        FHandlerNames.remove(propName.toLower());
    else
        FHandlerNames.insert(propName.toLower(), handler);
}

int64_t& Rtl::Internal::CollectionRemovalSteps()
{
    // A per-thread tally of the search and shift steps spent in TCollection::RemoveItem, so counts
    // from different threads do not mix.
    thread_local int64_t steps = 0;
    return steps;
}

// --- TCollectionItem ----------------------------------------------------------------------

TCollectionItem::~TCollectionItem()
{
    // Deleting an item is how it leaves its collection. Delete, Clear and ~TCollection all rely on
    // this.
    if (FCollection)
        FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection == FCollection)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    // The item gets a fresh FID from the target collection. A null collection only detaches the
    // item.
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
    const int current = Index();
    // MoveItem clamps the target, so SetIndex(99) on three items moves the item last.
    // Changed(true) reports the whole collection.
    if (current >= 0 && current != index) {
        FCollection->MoveItem(current, index);
        Changed(true);
    }
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

QString TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    // If the collection's path is "Panel.Columns", the third item gives "Panel.Columns[2]".
    return QStringLiteral("%1[%2]").arg(FCollection->GetNamePath()).arg(Index());
}

void TCollectionItem::Changed(bool allItems)
{
    // Silent while the collection is in an update. allItems passes nullptr to mean every item.
    if (FCollection && FCollection->UpdateCount() == 0)
        FCollection->Update(allItems ? nullptr : this);
}

// --- TCollection --------------------------------------------------------------------------

TCollection::TCollection(const TClassInfo* itemClass) : FItemClass(itemClass)
{
    // Add creates items from this class info, so it must yield a TCollectionItem.
    RtlAssert(itemClass && itemClass->InheritsFrom(ClassOf<TCollectionItem>()),
              QStringLiteral("A collection's item class must descend from TCollectionItem"));
}

TCollection::~TCollection()
{
    ++FUpdateCount; // no change events while freeing
    // Each delete shrinks FItems through ~TCollectionItem and RemoveItem, which ends the loop.
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(ListIndexError(index));
    return FItems[size_t(index)];
}

TCollectionItem* TCollection::Add()
{
    // The unique_ptr frees the instance if the cast check throws. Ownership is released only after
    // the check passes.
    std::unique_ptr<TObject> object(FItemClass->CreateInstance());
    auto* item = dynamic_cast<TCollectionItem*>(object.get());
    RtlAssert(item != nullptr);
    object.release();
    InsertItem(item);
    return item;
}

TCollectionItem* TCollection::Insert(int index)
{
    if (index < 0 || index > Count())
        throw EListError(ListIndexError(index));
    // Defers Add's change event, so only EndUpdate reports one. Insert(Count()) appends.
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = Add();
        MoveItem(Count() - 1, index);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TCollection::Delete(int index)
{
    // Items throws on a bad index. The destructor then calls RemoveItem, so cnDeleting is followed
    // by cnExtracting.
    TCollectionItem* item = Items(index);
    Notify(item, TCollectionNotification::cnDeleting);
    delete item;
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    // One change event for the whole clear instead of one per item.
    BeginUpdate();
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const
{
    // IDs come from FNextID, are never reused and survive moves.
    for (TCollectionItem* item : FItems)
        if (item->FID == id)
            return item;
    return nullptr;
}

void TCollection::Exchange(int index1, int index2)
{
    // Called only for their range checks.
    Items(index1);
    Items(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
    Changed();
}

void TCollection::EndUpdate()
{
    // Fires only on the step down to zero. An unmatched EndUpdate does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TCollection::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TCollection*>(source);
    // A source that is not a collection goes through AssignTo.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        // Items are copied one by one through their own Assign. The copies get new IDs.
        Clear();
        for (TCollectionItem* item : other->FItems)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    const TPersistent* owner = GetOwner();
    // Falls back to the class name without an owner or a property name.
    if (!owner || FPropName.isEmpty())
        return ClassName();
    const QString ownerPath = owner->GetNamePath();
    return ownerPath.isEmpty() ? FPropName : ownerPath + u'.' + FPropName;
}

void TCollection::Update(TCollectionItem* item)
{
    if (OnUpdate)
        OnUpdate(item);
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item)
{
    FItems.push_back(item);
    item->FCollection = this;
    item->FID = FNextID++;
    Notify(item, TCollectionNotification::cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    Notify(item, TCollectionNotification::cnExtracting);
    // Clearing and freeing remove the items from the back: a search from the back finds each
    // at once, where a search from the front made clearing a large collection quadratic.
    const auto found = std::find(FItems.rbegin(), FItems.rend(), item);
    int64_t& steps = Rtl::Internal::CollectionRemovalSteps();
    // With five items, removing the last costs 1 step (found at once, nothing shifted). Removing
    // the first costs 5 steps to find and 4 shifted, so 9.
    steps += (found - FItems.rbegin()) + 1;
    if (found != FItems.rend()) {
        // Turns the reverse iterator into a forward iterator at the same element.
        const auto at = std::next(found).base();
        steps += FItems.end() - at - 1; // the items shifted down
        FItems.erase(at);
    }
    item->FCollection = nullptr;
    Changed();
}

void TCollection::MoveItem(int from, int to)
{
    // Only the target is clamped, so from must already be a valid index.
    to = std::clamp(to, 0, Count() - 1);
    TCollectionItem* item = FItems[size_t(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
}

// --- TObjectList --------------------------------------------------------------------------

void TObjectList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(ListIndexError(index));
}

TObject* TObjectList::Items(int index) const
{
    CheckIndex(index);
    return FItems[size_t(index)];
}

void TObjectList::SetItem(int index, TObject* item)
{
    CheckIndex(index);
    TObject* old = FItems[size_t(index)];
    if (old == item)
        return;
    FItems[size_t(index)] = item;
    // The old object is notified, and freed if owned, before the new one is notified.
    Notify(old, opRemove);
    if (FOwnsObjects)
        delete old;
    Notify(item, opInsert);
}

int TObjectList::Add(TObject* item)
{
    FItems.push_back(item);
    Notify(item, opInsert);
    return Count() - 1;
}

void TObjectList::Insert(int index, TObject* item)
{
    if (index < 0 || index > Count())
        throw EListError(ListIndexError(index));
    FItems.insert(FItems.begin() + index, item);
    Notify(item, opInsert);
}

void TObjectList::Delete(int index)
{
    CheckIndex(index);
    TObject* item = FItems[size_t(index)];
    // Erased before Notify, so TComponentList's IndexOf no longer counts this slot.
    FItems.erase(FItems.begin() + index);
    Notify(item, opRemove);
    if (FOwnsObjects)
        delete item;
}

int TObjectList::Remove(TObject* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    // The index the item had, or -1.
    return index;
}

TObject* TObjectList::Extract(TObject* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    // Never frees the object, even when the list owns its objects.
    FItems.erase(FItems.begin() + index);
    Notify(item, opRemove);
    return item;
}

int TObjectList::IndexOf(const TObject* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TObjectList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TObjectList::Move(int from, int to)
{
    // Both indices must be valid. Unlike TCollection::MoveItem, nothing is clamped.
    CheckIndex(from);
    CheckIndex(to);
    TObject* item = FItems[size_t(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
}

void TObjectList::Clear()
{
    // From the back, each entry is notified and freed if owned.
    while (!FItems.empty())
        Delete(Count() - 1);
}

// --- TComponentList -----------------------------------------------------------------------

// Receives the free notifications of the listed components and drops them from the list.
class TComponentList::TNexus : public TComponent {
public:
    explicit TNexus(TComponentList* list) : FList(list) {}
    TComponentList* FList;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        // Called from a listed component's destructor. Extract drops every copy of the pointer
        // without freeing it.
        if (operation == opRemove && FList)
            FList->Extract(component);
        TComponent::Notification(component, operation);
    }
};

TComponentList::TComponentList(bool ownsObjects) : TObjectList(ownsObjects), FNexus(new TNexus(this)) {}

TComponentList::~TComponentList()
{
    // Cleared while the nexus is still linked. FList is then nulled, so any notifications during
    // the nexus's destruction do not reach the list.
    Clear();
    FNexus->FList = nullptr;
    delete FNexus;
}

void TComponentList::Notify(TObject* item, TOperation operation)
{
    auto* component = static_cast<TComponent*>(item);
    if (!component)
        return;
    if (operation == opInsert)
        FNexus->FreeNotification(component);
    else if (IndexOf(component) < 0)
        FNexus->RemoveFreeNotification(component);
}

// --- registration -------------------------------------------------------------------------

void RegisterRtlClasses()
{
    // Registers the classes defined or used here, so they can be created by class name.
    RegisterClass<TPersistent>();
    RegisterClass<TComponent>();
    RegisterClass<TCollectionItem>();
    RegisterClass<TCollection>();
    RegisterClass<TStrings>();
    RegisterClass<TStringList>();
}
