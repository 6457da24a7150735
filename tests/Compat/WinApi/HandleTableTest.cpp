/*
 * Checks the handle tables through their public calls: creating handles for objects, validating
 * and looking them up, deleting or releasing them, and the stock, internal-handle and program-wide
 * variants. Each test except the last builds its own TUserObjects or TGdiTable on the stack, so
 * slots and cursor start fresh. TCounted's shared live count shows whether the table deleted an
 * object it owns, and each test ends with that count back at zero.
 */
#include "Compat/WinApi/HandleTable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts live instances to prove the table frees what it owns exactly once.
struct TCounted : TObject {
    // Shared by every TCounted in every test here; since each test ends at zero, tests can compare
    // it with absolute numbers such as 0, 1 or 3.
    static inline std::atomic<int> Live{0};
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
};

TEST(HandleTableTest, HandleLayoutAndGenerations)
{
    TUserObjects table;
    HANDLE h = table.CreateHandle(USER_TYPE_HWND, new TCounted);
    EXPECT_EQ(h, 0x00010000u);
    EXPECT_TRUE(table.IsHandleValid(h));
    EXPECT_TRUE(table.DeleteHandle(h));
    // Walk the cursor round once so slot 0 comes up again.
    for (int i = 1; i < THandleTable::SlotCount; ++i)
        ASSERT_NE(table.CreateHandle(USER_TYPE_TIMER, nullptr), 0u);
    // Slot 0 comes back with a handle that differs from the first by 0x01000000, the slot's
    // generation, so the old value h no longer matches and is rejected.
    HANDLE again = table.CreateHandle(USER_TYPE_HWND, nullptr);
    EXPECT_EQ(again, 0x01010000u);
    EXPECT_FALSE(table.IsHandleValid(h));
    EXPECT_EQ(TCounted::Live, 0);
}

TEST(HandleTableTest, StaleHandleIsInvalidNotFatal)
{
    TGdiTable table;
    HANDLE h = table.CreateHandle(GDI_TYPE_FONT, new TCounted);
    ASSERT_TRUE(table.DeleteHandle(h));
    EXPECT_EQ(TCounted::Live, 0);
    EXPECT_FALSE(table.IsHandleValid(h));
    // Every lookup on a stale handle answers zero or nullptr instead of raising, unlike GetBrush
    // on a live font below.
    EXPECT_EQ(table.GetType(h), 0);
    EXPECT_EQ(table.GetObject(h), nullptr);
    EXPECT_EQ(table.GetItem(h), nullptr);
    EXPECT_FALSE(table.IsStockObject(h));
    EXPECT_EQ(table.GetFont(h), nullptr);
    // Last error is cleared before each call so that ERROR_INVALID_HANDLE can only have come from
    // that call.
    SetLastError(0);
    EXPECT_FALSE(table.DeleteHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(table.ReleaseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Changed stock or type bits fail too.
    HANDLE live = table.CreateHandle(GDI_TYPE_BRUSH, nullptr);
    EXPECT_FALSE(table.IsHandleValid(live | HANDLE_STOCK_FLAG));
    EXPECT_FALSE(table.IsHandleValid(live ^ 0x10000));
}

TEST(HandleTableTest, StockHandlesSurviveDelete)
{
    TGdiTable table;
    HANDLE h = table.CreateHandle(GDI_TYPE_PEN, new TCounted, nullptr, true);
    EXPECT_EQ(h & HANDLE_STOCK_FLAG, HANDLE_STOCK_FLAG);
    EXPECT_TRUE(table.IsStockObject(h));
    // Plain delete and release both report success on a stock handle yet leave it valid and its
    // object alive; only DeleteHandleIncludingStockObjects frees it.
    EXPECT_TRUE(table.DeleteHandle(h));
    EXPECT_TRUE(table.IsHandleValid(h));
    EXPECT_TRUE(table.ReleaseHandle(h));
    EXPECT_TRUE(table.IsHandleValid(h));
    EXPECT_EQ(TCounted::Live, 1);
    EXPECT_TRUE(table.DeleteHandleIncludingStockObjects(h));
    EXPECT_FALSE(table.IsHandleValid(h));
    EXPECT_EQ(TCounted::Live, 0);
}

TEST(HandleTableTest, ReleaseKeepsObjectAliveAndSecondObjectIsFreed)
{
    TUserObjects table;
    // The object lives on the stack, so the table must not delete it: ReleaseHandle drops the
    // handle and leaves the object alone, hence the count stays 1.
    TCounted kept;
    HANDLE h = table.CreateHandle(USER_TYPE_THREAD, &kept);
    EXPECT_TRUE(table.ReleaseHandle(h));
    EXPECT_FALSE(table.IsHandleValid(h));
    EXPECT_EQ(TCounted::Live, 1);

    // The optional second object is owned too: deleting h2 frees both, taking the count from 3
    // back to the 1 of kept.
    HANDLE h2 = table.CreateHandle(USER_TYPE_IOCP, new TCounted, new TCounted);
    EXPECT_EQ(TCounted::Live, 3);
    EXPECT_TRUE(table.DeleteHandle(h2));
    EXPECT_EQ(TCounted::Live, 1);
}

TEST(HandleTableTest, TableFull)
{
    TUserObjects table;
    std::vector<HANDLE> handles;
    for (int i = 0; i < THandleTable::SlotCount; ++i)
        handles.push_back(table.CreateHandle(USER_TYPE_TIMER, nullptr));
    EXPECT_EQ(table.HandleCount(), THandleTable::SlotCount);
    SetLastError(0);
    // With every slot taken, creation returns 0 and sets ERROR_NOT_ENOUGH_MEMORY instead of
    // raising.
    EXPECT_EQ(table.CreateHandle(USER_TYPE_TIMER, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Freeing slot 777 makes it the only free one, so the next handle must land there wherever the
    // cursor is; the slot number sits in the HANDLE_SLOT_MASK bits.
    EXPECT_TRUE(table.DeleteHandle(handles[777]));
    HANDLE h = table.CreateHandle(USER_TYPE_TIMER, nullptr);
    EXPECT_EQ(h & HANDLE_SLOT_MASK, 777u);
}

TEST(HandleTableTest, TypedGettersAssertOnWrongType)
{
    TGdiTable gdi;
    TUserObjects user;
    HANDLE font = gdi.CreateHandle(GDI_TYPE_FONT, nullptr);
    EXPECT_THROW(gdi.GetBrush(font), EAssertionFailed);
    EXPECT_NO_THROW(gdi.GetFont(font));
    EXPECT_TRUE(gdi.IsDC(gdi.CreateHandle(GDI_TYPE_DC_IMPL, nullptr)));

    EXPECT_EQ(user.GetHWND(0), nullptr);
    try {
        user.GetHWND(user.CreateHandle(USER_TYPE_THREAD, nullptr));
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failure");
    }
    // The table stays usable (its lock was released).
    TCounted* window = new TCounted;
    HWND wnd = user.CreateHandle(USER_TYPE_HWND, window);
    EXPECT_EQ(user.GetHWND(wnd), window);
    EXPECT_TRUE(user.IsHWND(wnd));
    // GetObject with an expected type answers nullptr on a mismatch rather than raising as GetHWND
    // does.
    EXPECT_EQ(user.GetObject(wnd, USER_TYPE_THREAD), nullptr);
    EXPECT_EQ(user.GetObject(wnd, USER_TYPE_HWND), window);
    user.DeleteHandle(wnd);
    // A window destroyed a moment earlier is answered as "no window", not by an assertion.
    EXPECT_EQ(user.GetHWND(wnd), nullptr);
}

TEST(HandleTableTest, InternalHandlesShareTheirObject)
{
    struct TShared : THandleObject {
        bool* Freed;
        explicit TShared(bool* f) : Freed(f) {}
        ~TShared() override { *Freed = true; }
    };
    bool freed = false;
    auto* shared = new TShared(&freed);
    // Two internal handles wrap the same object; it is deleted only when the last of them is
    // freed, as the freed flag shows after each call.
    TWinInternalHandle* a = NewInternalHandle(shared);
    TWinInternalHandle* b = NewInternalHandle(shared);
    EXPECT_EQ(InternalHandleTarget(a), shared);
    EXPECT_EQ(InternalHandleTarget(shared), shared);
    EXPECT_TRUE(FreeInternalHandle(a));
    EXPECT_FALSE(freed);
    EXPECT_TRUE(FreeInternalHandle(b));
    EXPECT_TRUE(freed);
    TObject plain;
    EXPECT_THROW(FreeInternalHandle(&plain), EAssertionFailed);
}

// Four threads allocate and free at once; without the lock slots would be handed out twice.
TEST(HandleTableTest, ConcurrentAllocateAndFree)
{
    TUserObjects table;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<HANDLE> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    auto* obj = new TCounted;
                    HANDLE h = table.CreateHandle(USER_TYPE_THREAD, obj);
                    // A slot handed to two threads at once would show up as a lookup returning
                    // another thread's object.
                    if (h == 0 || table.GetObject(h) != obj)
                        ++failures;
                    mine.push_back(h);
                }
                for (HANDLE h : mine)
                    if (!table.DeleteHandle(h))
                        ++failures;
                mine.clear();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(table.HandleCount(), 0);
    EXPECT_EQ(TCounted::Live, 0);
}

TEST(HandleTableTest, ProgramWideTablesAreCreatedOnce)
{
    EXPECT_EQ(&UserObjects(), &UserObjects());
    EXPECT_EQ(&GdiTable(), &GdiTable());
    EXPECT_NE(static_cast<THandleTable*>(&UserObjects()), static_cast<THandleTable*>(&GdiTable()));
    // Not finalized here: other tests' objects (a shared font's cached handle) live in these
    // tables until the program ends, and finalizing would orphan them.
}

} // namespace
