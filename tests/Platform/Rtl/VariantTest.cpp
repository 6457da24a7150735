/*
 * Checks TVariant's kinds and conversions: ordinals, Booleans and strings convert across, text is
 * trimmed and may use a comma as decimal point, and empty, null, non-numeric or out-of-range
 * sources raise EConvertError.
 */
#include "Platform/Rtl/Variant.h"
#include "Platform/Rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(VariantTest, KindsAndConversions)
{
    EXPECT_TRUE(TVariant().IsEmpty());
    EXPECT_TRUE(TVariant::Null().IsNull());
    EXPECT_FALSE(TVariant(false).IsEmpty());
    EXPECT_EQ(TVariant(uint8_t(7)).AsInteger(), 7);          // ordinal to integer
    EXPECT_EQ(TVariant(int32_t(-3)).AsInt64(), -3);
    EXPECT_TRUE(TVariant(int32_t(2)).AsBoolean());            // integer to Boolean
    EXPECT_FALSE(TVariant(int32_t(0)).AsBoolean());
    EXPECT_EQ(TVariant(int32_t(42)).AsString(), "42");        // value to string
    EXPECT_EQ(TVariant(true).AsString(), "True");
    EXPECT_EQ(TVariant(" 12 ").AsInteger(), 12);
    EXPECT_DOUBLE_EQ(TVariant("1,5").AsDouble(), 1.5);
    EXPECT_EQ(TVariant().AsString(), "");
    // 0xFFFFFFFFFF needs 40 bits, so the value survives only because AsInt64 keeps all 64.
    EXPECT_EQ(TVariant(uint64_t(0xFFFFFFFFFFull)).AsInt64(), 0xFFFFFFFFFFll);
}

TEST(VariantTest, BadConversionsRaise)
{
    EXPECT_THROW(TVariant("abc").AsInteger(), EConvertError);
    EXPECT_THROW(TVariant().AsInteger(), EConvertError);
    EXPECT_THROW(TVariant::Null().AsBoolean(), EConvertError);
    // 1e300 lies far outside the int64 range.
    EXPECT_THROW(TVariant(1e300).AsInt64(), EConvertError);
}

} // namespace
