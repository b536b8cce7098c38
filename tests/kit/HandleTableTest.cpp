// A backend's handle table: entries made a block at a time on first use, default until then, and never
// moved by the blocks made after them.
#include <gtest/gtest.h>

#include <string>

#include "kit/HandleTable.h"

namespace {

using Table = kit::detail::HandleTable<std::string, 300>;  // a partial last block

TEST(HandleTable, EntriesAreMadeOnFirstUseAndNeverMove) {
    Table table;
    const Table& readOnly = table;
    EXPECT_EQ(readOnly[299], "") << "never made: a default entry";

    table[5] = "five";
    const std::string* five = &table[5];
    for (size_t handle : {299, 64, 63, 128, 0}) table[handle] = "made " + std::to_string(handle);

    EXPECT_EQ(&table[5], five) << "made blocks do not move what is in other blocks";
    EXPECT_EQ(*five, "five");
    EXPECT_EQ(readOnly[299], "made 299");
    EXPECT_EQ(readOnly[63], "made 63");
    EXPECT_EQ(readOnly[6], "") << "made with its block, untouched";
    EXPECT_EQ(readOnly[200], "") << "in a block never made";
}

}  // namespace
