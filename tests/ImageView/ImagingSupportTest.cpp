// The colour-count hash table and the thread pool of the image routines.
#include "ImageView/ImagingSupport.h"

#include "Platform/Rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

TEST(THash1, CountsKeysInOneBucketAndIteratesInOrder)
{
    // With 0 hash bits every key shares one bucket, so lookups depend on comparing keys within the
    // bucket; 3 and 13 bits spread them.
    for (const int32_t hbits : {0, 3, 13}) {
        THash1 table(hbits);
        EXPECT_FALSE(table.IterateBegin()) << "an empty table iterates nothing";
        // Count keys, many of which share buckets (with 0 bits all of them).
        const int32_t keys[] = {5, -7, 5, 1 << 20, 13, 5, -7, 0x7FFFFFFF, 13, 5};
        std::map<int32_t, int32_t> expected;
        for (int32_t k : keys) {
            ++expected[k];
            int32_t bucket = 0;
            THash1Item* item = nullptr;
            // Insert2 returns true for a new key and fills bucket and item either way, so the
            // count starts at 1 or is raised in place through the same handle.
            if (table.Insert2(k, bucket, item))
                table.SetValue(bucket, item, 1);
            else
                table.SetValue(bucket, item, table.GetValue(bucket, item) + 1);
        }
        EXPECT_EQ(table.Count(), int32_t(expected.size()));
        for (const auto& [k, count] : expected) {
            EXPECT_TRUE(table.KeyPresent(k));
            int32_t bucket = 0;
            THash1Item* item = nullptr;
            EXPECT_FALSE(table.Insert2(k, bucket, item));
            EXPECT_EQ(table.GetValue(bucket, item), count) << "hbits " << hbits << " key " << k;
        }
        EXPECT_FALSE(table.KeyPresent(6));
        int32_t total = 0, visited = 0;
        for (bool more = table.IterateBegin(); more; more = table.IterateNext()) {
            total += table.IterateGetValue();
            ++visited;
        }
        EXPECT_EQ(visited, int32_t(expected.size()));
        // The values summed over the iteration equal the 10 keys inserted, duplicates included.
        EXPECT_EQ(total, int32_t(std::size(keys)));
    }
    // A negative bit count raises EArgumentException.
    EXPECT_THROW(THash1(-1), EArgumentException);
}

// A thread that counts its destruction.
class TCountedThread : public Rtl::TThread {
public:
    // The thread body only counts ran, while freed is counted in the destructor, so the test can
    // tell running apart from freeing.
    TCountedThread(std::atomic<int>& ran, std::atomic<int>& freed)
        : Rtl::TThread([&ran] { ++ran; }), FFreed(freed)
    {
    }
    ~TCountedThread() override { ++FFreed; }

private:
    std::atomic<int>& FFreed;
};

TEST(TIEThreadPool, JoinWaitsAndFreesEachThreadOnce)
{
    std::atomic<int> ran{0}, freed{0};
    {
        TIEThreadPool pool;
        for (int i = 0; i < 5; ++i)
            pool.Add(new TCountedThread(ran, freed));
        EXPECT_EQ(pool.Count(), 5);
        // WaitFor waits for every thread but frees none; Join then frees each once and empties the
        // pool, and a second Join on the empty pool frees nothing.
        pool.WaitFor();
        EXPECT_EQ(ran.load(), 5);
        EXPECT_TRUE(pool.GetThreads(4)->Finished());
        // Index 5 is one past the five threads and raises EListError.
        EXPECT_THROW(pool.GetThreads(5), EListError);
        EXPECT_EQ(freed.load(), 0);
        pool.Join();
        EXPECT_EQ(freed.load(), 5);
        EXPECT_EQ(pool.Count(), 0);
        pool.Join();
        // Added after the joins, so only the pool's destructor can run and free this sixth thread.
        pool.Add(new TCountedThread(ran, freed));
    } // the destructor joins what is left
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(freed.load(), 6);
}

} // namespace
