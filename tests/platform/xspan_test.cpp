/*
 * Checks by pointer and by write that spans refer to the caller's array instead of copying it.
 */
#include "platform/xspan.h"

#include <gtest/gtest.h>

namespace {

TEST(xspan, views_an_array_whole_and_a_subspan_in_place)
{
    int values[] = {1, 2, 3, 4, 5};
    qelm::xspan<int> const all{values};
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.data(), values);
    EXPECT_FALSE(all.empty());

    auto const middle = all.subspan(1, 3);
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_EQ(middle.begin(), values + 1);
    EXPECT_EQ(middle.end(), values + 4);
    // The span is const but its elements are not; offset 1 makes this values[1].
    middle[0] = 20;
    EXPECT_EQ(values[1], 20);

    // An offset equal to the size is allowed with count 0.
    EXPECT_TRUE(all.subspan(5, 0).empty());
    EXPECT_TRUE(qelm::xspan<int>{}.empty());
}

} // namespace
