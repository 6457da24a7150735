// Typed forms of the run-time library's collection and list classes (collections of one item
// class, owned collections, owning object lists, component lists), the sortable collection,
// and the presentation-object collection. Not thread-safe.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <functional>
#include <type_traits>

// In-place quicksort of items l..r of a collection by a comparison of two item indexes: the
// middle item is the pivot; two items are exchanged in place. Equal items may change order.
void QuickSortCollection(TCollection& collection, int l, int r, const std::function<int(int, int)>& compare);
// Exchanges two items of a collection by their indexes (the collection is told it changed).
void ExchangeCollectionItems(TCollection& collection, int index1, int index2);

namespace KTLists {

// A collection whose items are of class T (a TCollectionItem descendant).
template <class T> class TCollection : public ::TCollection {
public:
    using inherited = ::TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TCollection<T>>(); }

    TCollection() : ::TCollection(ClassOf<T>()) {}
    explicit TCollection(const TClassInfo* itemClass) : ::TCollection(itemClass) {}

    T* Add() { return static_cast<T*>(::TCollection::Add()); }
    T* Insert(int index) { return static_cast<T*>(::TCollection::Insert(index)); }
    T* FindItemID(int id) const { return static_cast<T*>(::TCollection::FindItemID(id)); }
    T* Items(int index) const { return static_cast<T*>(::TCollection::Items(index)); }
    T* operator[](int index) const { return Items(index); }
    T* Last() const { return Count() > 0 ? Items(Count() - 1) : nullptr; }
    // Sorts by a comparer answering <0, 0 or >0 for two items.
    void Sort(const std::function<int(T*, T*)>& compare)
    {
        if (Count() < 2)
            return;
        QuickSortCollection(*this, 0, Count() - 1, [&](int i, int j) { return compare(Items(i), Items(j)); });
    }
};

// A collection of T with an owner of type O.
template <class T, class O> class TOwnedCollection : public TCollection<T> {
public:
    using inherited = TCollection<T>;
    const TClassInfo* ClassType() const override { return ClassOf<TOwnedCollection<T, O>>(); }

    explicit TOwnedCollection(O* owner) : FOwner(owner) {}
    O* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override
    {
        if constexpr (std::is_base_of_v<TPersistent, O>)
            return FOwner;
        else
            return nullptr;
    }
    void ExchangeItems(int index1, int index2) { ExchangeCollectionItems(*this, index1, index2); }

protected:
    O* FOwner;
};

// An owning list of objects of class T.
template <class T> class TGenericList : public TObjectList {
public:
    explicit TGenericList(bool ownsObjects = true) : TObjectList(ownsObjects) {}
    int Add(T* item) { return TObjectList::Add(item); }
    T* Items(int index) const { return static_cast<T*>(TObjectList::Items(index)); }
    T* operator[](int index) const { return Items(index); }
};

// A persistent wrapper of one value; a pointer value is freed with the wrapper.
template <class T> class TGenericItem : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TGenericItem<T>>(); }

    TGenericItem() = default;
    explicit TGenericItem(T item) : FItem(std::move(item)) {}
    ~TGenericItem() override
    {
        if constexpr (std::is_pointer_v<T>)
            delete FItem;
    }
    T FItem{};
};

// A list of components of class T (owning them by default; a component freed elsewhere
// leaves the list) with an owner of type O.
template <class T, class O> class TOwnedComponentList : public TComponentList {
public:
    explicit TOwnedComponentList(O* owner, bool ownsObjects = true) : TComponentList(ownsObjects), FOwner(owner) {}
    O* Owner() const { return FOwner; }
    int Add(T* component) { return TComponentList::Add(component); }
    void Insert(int index, T* component) { TComponentList::Insert(index, component); }
    T* Items(int index) const { return static_cast<T*>(TComponentList::Items(index)); }
    T* operator[](int index) const { return Items(index); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

protected:
    O* FOwner;
};

} // namespace KTLists

// A collection with a public in-place quicksort over a range of item indexes.
class TSortableCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TSortableCollection>(); }
    using TCompare = std::function<int(TSortableCollection& collection, int index1, int index2)>;

    explicit TSortableCollection(const TClassInfo* itemClass) : TCollection(itemClass) {}
    void QuickSort(int l, int r, const TCompare& compare);
};

// An item naming a presentation object's default file extension.
class TPresentationObjectItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationObjectItem>(); }
    QString DefaultExtension;
};

class TPresentationObjectCollection : public KTLists::TCollection<TPresentationObjectItem> {
public:
    using inherited = KTLists::TCollection<TPresentationObjectItem>;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationObjectCollection>(); }
};
