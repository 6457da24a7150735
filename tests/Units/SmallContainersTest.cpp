/*
 * Checks a set of small container and interface types. Stacks answer zero or an empty string when
 * they are empty, instead of failing. The thread-safe object and string lists are filled from two
 * threads at once. The wide character set is tested for set arithmetic and ordered enumeration,
 * and the memory stream for handing out its stream-persist interface. Each test builds its object
 * locally and checks the answers of public calls; the list tests join a second std::thread before
 * checking the final count.
 */
#include "Units/PersistMemoryStream.h"
#include "Units/Stacks.h"
#include "Units/ThreadLists.h"
#include "Units/WideCharSet.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SmallContainersTest, StacksAnswerZeroOrEmptyWhenEmpty)
{
    // Pop and Peek on an empty stack return 0 rather than raising. AtLeast(n) is true when Count
    // is n or more, so after two pushes AtLeast(2) holds and AtLeast(3) does not.
    TIntStack ints;
    EXPECT_EQ(ints.Pop(), 0);
    EXPECT_EQ(ints.Peek(), 0);
    ints.Push(3);
    ints.Push(-4);
    EXPECT_TRUE(ints.AtLeast(2));
    EXPECT_FALSE(ints.AtLeast(3));
    EXPECT_EQ(ints.Peek(), -4);
    EXPECT_EQ(ints.Pop(), -4);
    EXPECT_EQ(ints.Pop(), 3);
    EXPECT_EQ(ints.Count(), 0);

    TStringStack strings;
    EXPECT_EQ(strings.Pop(), QString());
    // Push answers the value it pushed, so it can be used inline.
    EXPECT_EQ(strings.Push("bold"), "bold");
    EXPECT_EQ(strings.Peek(), "bold");
    strings.Clear();
    EXPECT_EQ(strings.Peek(), QString());
}

// Live counts the instances still alive, which lets the test see whether an owning list deleted
// what it held.
struct TCounted : TObject {
    static inline int Live = 0;
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
};

TEST(SmallContainersTest, ThreadObjectListHandlesDuplicatesUnderItsLock)
{
    {
        // The true argument makes this list own its objects. The list's destructor runs at the end
        // of the block, after which Live must be back to 0.
        TThreadObjectList list(true);
        auto* object = new TCounted;
        list.Add(object);
        list.Add(object); // ignored by default
        // LockList hands out the inner list while the lock is held; each call is paired with
        // UnlockList before the list is used again.
        EXPECT_EQ(list.LockList().Count(), 1);
        list.UnlockList();
        list.SetDuplicates(dupError);
        EXPECT_THROW(list.Add(object), EListError);
        list.Add(new TCounted);
        list.Remove(object); // owning: freed
        // One object remains: the second TCounted added after the duplicate was refused.
        EXPECT_EQ(TCounted::Live, 1);
    }
    EXPECT_EQ(TCounted::Live, 0);

    TThreadObjectList shared;
    TCounted objects[400];
    // Each thread adds 200 distinct addresses, so a final count of 400 shows that no add was lost
    // while both ran at once.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            shared.Add(&objects[i]);
    });
    for (int i = 200; i < 400; ++i)
        shared.Add(&objects[i]);
    writer.join();
    EXPECT_EQ(shared.LockList().Count(), 400);
    shared.UnlockList();
}

TEST(SmallContainersTest, ThreadStringListSerialisesEveryOperation)
{
    TThreadStringList list;
    std::thread other([&] {
        for (int i = 0; i < 500; ++i)
            list.Add(QStringLiteral("b%1").arg(i));
    });
    for (int i = 0; i < 500; ++i)
        list.Add(QStringLiteral("a%1").arg(i));
    other.join();
    // 1000 is 500 entries from each thread.
    EXPECT_EQ(list.Count(), 1000);
    list.Lock();
    list.SetItem(0, QStringLiteral("first")); // the lock is re-entrant for its holder
    list.UnLock();
    EXPECT_EQ(list.Item(0), "first");
    list.SetText("x\ny\n");
    EXPECT_EQ(list.Text(), "x\ny\n");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(SmallContainersTest, WideCharSetOperators)
{
    TByteCharSet digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.set(uint8_t(c));
    // Converting a byte set keeps exactly its members, so the wide copy compares equal to the byte
    // set.
    const TWideCharSet wide = digits;
    EXPECT_TRUE(wide == digits);
    // + with a QChar adds one member above 255; ToByteCharSet drops it again further on.
    const TWideCharSet withDash = wide + QChar(0x2013);
    EXPECT_FALSE(withDash == digits);
    EXPECT_TRUE(withDash.Contains(QChar(0x2013)));
    EXPECT_FALSE(withDash.Contains(u'a'));
    EXPECT_EQ(withDash.ToByteCharSet(), digits); // the upper characters are dropped

    const TWideCharSet letters(QStringLiteral("abcä"));
    // * is intersection, and - takes away a set or a single character. "c" and "ä" are the only
    // common members, so the result is exactly those two.
    EXPECT_TRUE((letters * TWideCharSet(QStringLiteral("cäz"))) == TWideCharSet(QStringLiteral("cä")));
    EXPECT_TRUE((letters - TWideCharSet(QStringLiteral("ab"))) == TWideCharSet(QStringLiteral("cä")));
    EXPECT_TRUE((letters - u'a') == TWideCharSet(QStringLiteral("bcä")));
    TWideCharSet edited = letters;
    edited.Exclude(QStringLiteral("bc"));
    edited.Include(QChar(0xFFFF));
    QString members;
    for (QChar c : edited)
        members += c;
    EXPECT_EQ(members, QStringLiteral("aä") + QChar(0xFFFF)); // ascending order
    EXPECT_TRUE(edited.Contains(QChar(0xFFFF))); // enumeration leaves the set as it was

    const TWideCharSet empty;
    // An enumerator over an empty set has nothing to move to, even on its first MoveNext.
    TWideCharSetEnumerator e = empty.GetEnumerator();
    EXPECT_FALSE(e.MoveNext());
}

TEST(SmallContainersTest, PersistMemoryStreamAnswersItsInterface)
{
    TPersistMemoryStream stream;
    void* obj = nullptr;
    // QueryInterface returns 0 on success and writes the interface pointer through obj.
    ASSERT_EQ(stream.QueryInterface(IStreamPersist::IID(), &obj), 0);
    auto* persist = static_cast<IStreamPersist*>(obj);
    TBytesStream source("payload");
    persist->LoadFromStream(source);
    EXPECT_EQ(stream.Bytes(), "payload");
    // _AddRef answers -1 here rather than a running count.
    EXPECT_EQ(persist->_AddRef(), -1);
    // An unknown GUID gives a non-zero result and resets obj to null, so no earlier pointer
    // survives in it.
    EXPECT_EQ(stream.QueryInterface(TGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}")), &obj),
              int32_t(0x80004002));
    EXPECT_EQ(obj, nullptr);
}

} // namespace
