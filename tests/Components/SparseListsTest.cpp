// The sparse storage: sections allocated only for non-nil items, the read cache, the walk in
// index order, the list operations and their errors, and the string list's items and stored form.
#include "Components/SparseLists.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

namespace {

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(SparseListsTest, ThePointerArrayAllocatesSectionsOnlyForItems)
{
    TSparsePointerArray a(SPASmall);
    EXPECT_EQ(a.SectionSize(), 16);
    EXPECT_EQ(a.HighBound(), -1);
    a.PutAt(40, nullptr); // nil into an empty slot: nothing
    EXPECT_EQ(a.AllocatedSections(), 0);
    EXPECT_EQ(a.HighBound(), -1);
    a.PutAt(40, P(1));
    a.PutAt(41, P(2));
    a.PutAt(3, P(3));
    EXPECT_EQ(a.AllocatedSections(), 2);
    EXPECT_EQ(a.HighBound(), 41);
    EXPECT_EQ(a.GetAt(41), P(2));
    EXPECT_EQ(a.GetAt(41), P(2)); // from the cache
    a.PutAt(41, P(5));            // a store invalidates the cache
    EXPECT_EQ(a.GetAt(41), P(5));
    EXPECT_EQ(a.GetAt(1000), nullptr);
    a.PutAt(41, nullptr);
    EXPECT_EQ(a.HighBound(), 40);

    // The walk: ascending, only non-nil items, stopped by a non-zero answer.
    std::vector<int32_t> seen;
    EXPECT_EQ(a.ForAll([&](int32_t i, void*) {
        seen.push_back(i);
        return 0;
    }),
              0);
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 40}));
    EXPECT_EQ(a.ForAll([](int32_t i, void*) { return i == 3 ? 7 : 0; }), 7);

    // Far indexes: the directory is not limited to 65,535 sections.
    TSparsePointerArray large(SPALarge);
    large.PutAt(20000000, P(9));
    EXPECT_EQ(large.GetAt(20000000), P(9));
    EXPECT_EQ(large.AllocatedSections(), 1);
    TSparsePointerArray small(SPASmall);
    small.PutAt(1048560, P(4)); // section 65,535
    EXPECT_EQ(small.GetAt(1048560), P(4));
}

TEST(SparseListsTest, ListOperations)
{
    TSparseList l(SPASmall);
    l.Put(100, P(1));
    EXPECT_EQ(l.Count(), 101);
    for (const auto& f : std::vector<std::function<void()>>{[&] { l.Get(-1); }, [&] { l.Put(-1, P(1)); }, [&] { l.Insert(-1, P(1)); }}) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-1)"));
        }
    }
    l.Delete(101); // out of range: ignored
    l.Delete(-1);
    EXPECT_EQ(l.Count(), 101);
    l.Put(100, nullptr); // nil into the last entry shortens the list
    EXPECT_EQ(l.Count(), 0);

    l.Put(0, P(10));
    l.Put(1, P(11));
    l.Put(2, P(12));
    l.Insert(1, P(20));
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Get(1), P(20));
    EXPECT_EQ(l.Get(3), P(12));
    l.Insert(9, P(30)); // beyond the end: the count reaches it
    EXPECT_EQ(l.Count(), 10);
    l.Delete(1);
    EXPECT_EQ(l.Get(1), P(11));
    EXPECT_EQ(l.Count(), 9);
    l.Move(0, 2);
    EXPECT_EQ(l.Get(0), P(11));
    EXPECT_EQ(l.Get(2), P(10));
    l.Exchange(0, 8);
    EXPECT_EQ(l.Get(0), P(30));
    EXPECT_EQ(l.Get(8), P(11));
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Get(0), nullptr);
}

TEST(SparseListsTest, StringListItemsAndStoredForm)
{
    const int before = TStringSparseList::LiveItems();
    {
        TStringSparseList s(SPASmall);
        int changes = 0;
        s.OnChange = [&](TObject*) { ++changes; };
        TObject marker;
        s.Put(2, QStringLiteral("two"));
        s.Put(5, QStringLiteral("five"));
        s.PutObject(7, &marker);
        s.PutObject(8, nullptr); // nil object into an empty entry: no item
        EXPECT_EQ(TStringSparseList::LiveItems(), before + 3);
        EXPECT_EQ(s.Count(), 8);
        EXPECT_EQ(s.Get(7), QString());
        EXPECT_EQ(s.GetObject(7), &marker);
        EXPECT_EQ(changes, 4);
        // "" with an object keeps the item; "" without frees it and the list shrinks.
        s.Put(7, QString());
        EXPECT_EQ(s.GetObject(7), &marker);
        s.PutObject(7, nullptr);
        s.Put(7, QString());
        EXPECT_EQ(s.Count(), 6);
        EXPECT_EQ(TStringSparseList::LiveItems(), before + 2);
        s.Put(5, QString());
        EXPECT_EQ(s.Count(), 3);
        s.Put(5, QStringLiteral("five"));

        // The stored "List": written entries with their indexes, read back in place.
        TMemoryStream stream;
        {
            TWriter w(stream);
            s.WriteData(w);
        }
        stream.SetPosition(0);
        TStringSparseList back(SPASmall);
        back.Put(0, QStringLiteral("old"));
        {
            TReader r(stream);
            back.ReadData(r);
        }
        EXPECT_EQ(back.Count(), 6);
        EXPECT_EQ(back.Get(0), QString());
        EXPECT_EQ(back.Get(2), QStringLiteral("two"));
        EXPECT_EQ(back.Get(5), QStringLiteral("five"));
        back.Delete(2);
        EXPECT_EQ(back.Get(4), QStringLiteral("five"));
    }
    EXPECT_EQ(TStringSparseList::LiveItems(), before); // every item freed once
}

} // namespace
