/*
 * Exercises the typed collection and list wrappers: adding, inserting, finding by ID, sorting all
 * or part, exchanging, and above all ownership. TCountedItem keeps a static count of live
 * instances, so tests check that the count returns to zero once their containers leave scope. That
 * shows each item is freed exactly once, including items deleted on their own while still held.
 */
#include "Units/TypedLists.h"

#include "StreamingSamples.h"

#include <gtest/gtest.h>

namespace {

// Counts live items: collections and lists must free each exactly once.
class TCountedItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TCountedItem>(); }
    TCountedItem() { ++Live; }
    ~TCountedItem() override { --Live; }
    // Shared by all tests, which check absolute values, so each test must leave it at zero.
    static inline int Live = 0;
    int Key = 0;
};

class TCountedComponent : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TCountedComponent>(); }
    using TComponent::TComponent;
};

QList<int> Keys(const KTLists::TCollection<TCountedItem>& c)
{
    QList<int> keys;
    for (int i = 0; i < c.Count(); ++i)
        keys.append(c[i]->Key);
    return keys;
}

TEST(TypedListsTest, TypedCollectionAddsFindsSortsAndFrees)
{
    {
        KTLists::TCollection<TCountedItem> c;
        EXPECT_EQ(c.Last(), nullptr);
        c.Sort([](TCountedItem* a, TCountedItem* b) { return a->Key - b->Key; }); // empty: nothing happens
        for (int key : {5, 3, 9, 1, 3, 7})
            c.Add()->Key = key;
        c.Insert(0)->Key = 4;
        EXPECT_EQ(Keys(c), QList<int>({4, 5, 3, 9, 1, 3, 7}));
        // FindItemID returns the item with that ID, or null when no item has it.
        EXPECT_EQ(c.FindItemID(c[3]->ID()), c[3]);
        EXPECT_EQ(c.FindItemID(999), nullptr);
        // The key difference gives ascending order, with the two 3s adjacent.
        c.Sort([](TCountedItem* a, TCountedItem* b) { return a->Key - b->Key; });
        EXPECT_EQ(Keys(c), QList<int>({1, 3, 3, 4, 5, 7, 9}));
        EXPECT_EQ(c.Last()->Key, 9);
        EXPECT_EQ(TCountedItem::Live, 7);
        delete c[0]; // an item freed on its own leaves its collection
        EXPECT_EQ(c.Count(), 6);

        KTLists::TCollection<TCountedItem> one;
        one.Add()->Key = 42;
        TCountedItem* only = one[0];
        // With a single item, even a comparator that always answers 1 leaves it in place.
        one.Sort([](TCountedItem*, TCountedItem*) { return 1; });
        EXPECT_EQ(one[0], only);
    }
    // Eight were made: seven in c, one deleted early, one in one; the collection destructors free
    // the rest.
    EXPECT_EQ(TCountedItem::Live, 0);
}

TEST(TypedListsTest, OwnedCollectionExchangesItems)
{
    TComponent owner;
    KTLists::TOwnedCollection<TCountedItem, TComponent> c(&owner);
    EXPECT_EQ(c.Owner(), &owner);
    EXPECT_EQ(c.GetOwner(), &owner);
    for (int key : {0, 1, 2, 3})
        c.Add()->Key = key;
    // Swaps positions 3 and 1; index 4 lies past the last of four items and throws.
    c.ExchangeItems(3, 1);
    EXPECT_EQ(Keys(c), QList<int>({0, 3, 2, 1}));
    EXPECT_THROW(c.ExchangeItems(0, 4), EListError);
}

TEST(TypedListsTest, SortableCollectionSortsARange)
{
    TSortableCollection c(ClassOf<TCountedItem>());
    for (int key : {9, 8, 7, 6, 5})
        static_cast<TCountedItem*>(c.Add())->Key = key;
    auto key = [](TSortableCollection& col, int i) { return static_cast<TCountedItem*>(col.Items(i))->Key; };
    // Only positions 1 to 3 are sorted, so 8, 7, 6 become 6, 7, 8 while 9 and 5 stay.
    c.QuickSort(1, 3, [&](TSortableCollection& col, int a, int b) { return key(col, a) - key(col, b); });
    QList<int> keys;
    for (int i = 0; i < c.Count(); ++i)
        keys.append(key(c, i));
    EXPECT_EQ(keys, QList<int>({9, 6, 7, 8, 5}));
}

TEST(TypedListsTest, GenericListsAndItemsFreeWhatTheyOwn)
{
    {
        KTLists::TGenericList<TCountedItem> list;
        list.Add(new TCountedItem);
        list.Add(new TCountedItem);
        EXPECT_EQ(list[1]->Key, 0);
        KTLists::TGenericItem<TCountedItem*> wrapped(new TCountedItem);
        KTLists::TGenericItem<int> number(7);
        EXPECT_EQ(number.FItem, 7);
        // Two in the list plus the wrapped pointer; the int item just holds its value.
        EXPECT_EQ(TCountedItem::Live, 3);
    }
    EXPECT_EQ(TCountedItem::Live, 0);
}

TEST(TypedListsTest, OwnedComponentListForgetsFreedComponents)
{
    TComponent owner;
    auto* a = new TCountedComponent;
    auto* b = new TCountedComponent;
    {
        // The list holds and frees a itself, and b, deleted while held, must disappear from it.
        KTLists::TOwnedComponentList<TCountedComponent, TComponent> list(&owner);
        list.Add(a);
        list.Insert(0, b);
        EXPECT_EQ(list.First(), b);
        EXPECT_EQ(list.Last(), a);
        delete b; // freed elsewhere: the list drops it
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.First(), a);
        EXPECT_EQ(list.Owner(), &owner);
    } // the list owns a and frees it
}

TEST(TypedListsTest, PresentationObjectCollection)
{
    TPresentationObjectCollection c;
    c.Add()->DefaultExtension = QStringLiteral(".sng");
    EXPECT_EQ(c[0]->DefaultExtension, ".sng");
    // Add creates items of the collection's item class.
    EXPECT_EQ(c.ItemClass(), ClassOf<TPresentationObjectItem>());
}

} // namespace
