/*
 * Checks the atom table and the clock functions. Names get atoms counted up from 0xC000, a
 * repeated name keeps its first atom, and lookups of unknown names or numbers give -1, an empty
 * name or null. Registered names cannot be removed. A full table raises an exception once 0xFFFF
 * has been issued. The clock checks tie the performance counter and the millisecond clock to one
 * time base and cover the 32-bit tick wrap.
 */
#include "Compat/WinApi/AtomTable.h"
#include "Compat/WinApi/Clocks.h"

#include <gtest/gtest.h>

namespace {

TEST(AtomTableTest, AtomsFromC000)
{
    TAtomTable atoms;
    // The first new name gets 0xC000 and the next gets 0xC001, so re-registering "TButton" must
    // return its existing atom rather than 0xC002.
    EXPECT_EQ(atoms.Register("TButton"), 0xC000u);
    EXPECT_EQ(atoms.Register("TEdit"), 0xC001u);
    EXPECT_EQ(atoms.Register("TButton"), 0xC000u);
    EXPECT_EQ(atoms.Register("tbutton"), 0xC002u); // names are case-sensitive
    EXPECT_EQ(atoms.GetValue("TEdit"), 0xC001);
    EXPECT_EQ(atoms.GetValue("missing"), -1);
    EXPECT_EQ(atoms.GetName(0xC001), "TEdit");
    EXPECT_EQ(atoms.GetName(0xC0FF), "");
    EXPECT_EQ(atoms.Find("missing"), nullptr);
    // An atom must fit in 16 bits, so 0xFFFF is still an atom and 0x10000 is not.
    EXPECT_TRUE(TAtomTable::IsAtom(0xFFFF));
    EXPECT_FALSE(TAtomTable::IsAtom(0x10000));
}

TEST(AtomTableTest, RegisteredNamesAreNeverRemoved)
{
    TAtomTable atoms;
    atoms.Register("Quenvaro.Song");
    atoms.RegisterSystemAtom("CF_SYSTEM", 5);
    // Registering the same system name again with 6 does not replace the 5 stored first, as the
    // GetValue check below shows.
    atoms.RegisterSystemAtom("CF_SYSTEM", 6);
    EXPECT_FALSE(atoms.UnRegister("Quenvaro.Song"));
    EXPECT_FALSE(atoms.UnRegister("CF_SYSTEM"));
    EXPECT_EQ(atoms.GetValue("Quenvaro.Song"), 0xC000);
    EXPECT_EQ(atoms.GetValue("CF_SYSTEM"), 5);
}

TEST(AtomTableTest, FullTableRaisesAfterIssuingFFFF)
{
    TAtomTable atoms;
    // This registers 0xFFFF - 0xC000 = 16383 names, for 0xC000 through 0xFFFE, so the next new
    // name receives the last atom, 0xFFFF.
    for (uint32_t i = 0xC000; i < 0xFFFF; ++i)
        atoms.Register(QString::number(i));
    try {
        atoms.Register("last");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "ATOM table is full");
    }
    // The exception is thrown after "last" has been stored, so its atom can still be looked up.
    EXPECT_EQ(atoms.GetValue("last"), 0xFFFF);
    // A full table gives no further name a number above 16 bits (0x10000 would read as atom 0).
    EXPECT_THROW(atoms.Register("after"), Exception);
    EXPECT_EQ(atoms.GetValue("after"), -1);
    EXPECT_THROW(atoms.Register("last"), Exception);   // known names keep their atom, the table stays full
    EXPECT_EQ(atoms.GetValue("last"), 0xFFFF);
}

TEST(ClocksTest, UnitsAndWrap)
{
    int64_t freq = 0, a = 0, b = 0;
    EXPECT_EQ(QueryPerformanceFrequency(&freq), TRUE_BOOL);
    // A frequency of one million per second makes the counter a count of microseconds, so us /
    // 1000 below is in milliseconds.
    EXPECT_EQ(freq, 1000000);
    QueryPerformanceCounter(&a);
    QueryPerformanceCounter(&b);
    EXPECT_GE(b, a);
    // The counter and the multimedia clock read the same host clock in different units.
    int64_t us = 0;
    QueryPerformanceCounter(&us);
    DWORD ms = timeGetTime();
    // Both sides are cut to 32 bits the same way, so the two clocks agree within one second even
    // after a wrap.
    EXPECT_LE(std::llabs(int64_t(ms) - int64_t(uint32_t(us / 1000))), 1000);
    // The input is (2^32 * 1,000,000 + 5,000,000) ns, which is 2^32 ms plus 5 ms; the 32-bit tick
    // count wraps past 2^32 and leaves 5.
    EXPECT_EQ(Internal::TickCountFromUptimeNs((uint64_t(1) << 32) * 1000000u + 5000000u), 5u);
    EXPECT_EQ(timeBeginPeriod(1), 0u);
    EXPECT_EQ(timeEndPeriod(1), 0u);
    EXPECT_GT(GetTickCount(), 0u);
}

} // namespace
