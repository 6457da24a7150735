#include "Components/SparseLists.h"
#include <gtest/gtest.h>
TEST(SparseListsTest, Placeholder) {}
