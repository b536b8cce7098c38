// The text form of commands: every kind written and read back as itself, and each way a line can be
// malformed refused with where and why.
#include <gtest/gtest.h>

#include <string>

#include "halvo/sim/CommandText.h"

using namespace halvo;

namespace {

// The commands below are filled by position: tick, side, kind, units, target, point, flags. A
// target or flags of 0 stand for none and do not appear in the line.
struct Written {
    Command command;
    const char* line;
};

class CommandRoundTrip : public testing::TestWithParam<Written> {};

// Writing is checked with EXPECT, so reading is still tried when the written text differs. Reading
// starts from the expected line, not from what formatCommand gave, so an error shared by both
// directions cannot hide itself.
TEST_P(CommandRoundTrip, IsWrittenAsItsLineAndReadBackAsItself) {
    const Written& written = GetParam();
    EXPECT_EQ(formatCommand(written.command), written.line);
    std::string error;
    const std::optional<Command> read = parseCommand(written.line, error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(*read, written.command);
}

// Coordinates carry up to nine significant digits, enough for a float to be read back as exactly
// the same value: 0.1f becomes 0.100000001, while 4.5 stays short. The queued move takes the
// largest 64-bit tick and the largest 32-bit entity id, which a narrower or signed type on the way
// would spoil.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CommandRoundTrip,
    testing::Values(Written{{12, GoodGuys, CommandKind::Move, {7}, 0, {4.5f, 0.5f, -3.0f}, 0},
                            "12 GoodGuys move units 7 point 4.5 0.5 -3"},
                    Written{{0, BadGuys, CommandKind::SquadMove, {7, 8, 9}, 0, {0.1f, 1e-7f, -22.5f}, 0},
                            "0 BadGuys squad-move units 7,8,9 point 0.100000001 1.00000001e-07 -22.5"},
                    Written{{30, GoodGuys, CommandKind::Attack, {3, 4}, 21, {}, 0},
                            "30 GoodGuys attack units 3,4 target 21"},
                    Written{{31, GoodGuys, CommandKind::Stop, {3}, 0, {}, 0}, "31 GoodGuys stop units 3"},
                    Written{{32, BadGuys, CommandKind::Hold, {5, 6}, 0, {}, 2}, "32 BadGuys hold units 5,6 flags 2"},
                    Written{{18446744073709551615u, GoodGuys, CommandKind::QueuedMove, {4294967295u}, 0, {1, 2, 3}, 0},
                            "18446744073709551615 GoodGuys queued-move units 4294967295 point 1 2 3"},
                    Written{{40, GoodGuys, CommandKind::QueuedSquadMove, {1, 2}, 0, {-1.25f, 0, 8}, 0},
                            "40 GoodGuys queued-squad-move units 1,2 point -1.25 0 8"}));

// Covers leading and trailing blanks, a tab as the only separator and two spaces in a row, none of
// which may count as an empty word.
TEST(CommandText, WordsMaySitApartByTabsAndSpaces) {
    std::string error;
    const std::optional<Command> read = parseCommand("  5\tGoodGuys  stop units 9 ", error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->tick, 5u);
    EXPECT_EQ(read->units, std::vector<EntityId>{9});
}

// Columns count from 1 and point at the start of the faulty word. Where a word is missing, the
// column is one past the end of the line: "12" has two characters, so the missing side is at
// column 3.
struct Malformed {
    const char* line;
    const char* error;
};

class MalformedCommand : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedCommand, IsRefusedWithWhereAndWhy) {
    std::string error;
    EXPECT_FALSE(parseCommand(GetParam().line, error).has_value());
    EXPECT_EQ(error, GetParam().error);
}

// A kind that lacks its target or point is reported at the kind's own column, 13, since the kind
// is what demands the field. In a list of ids the column is that of the faulty id: in "1,,2" the
// list starts at 24, so the empty id between the commas is at 26. A point cut short is reported at
// the line's end, a fourth coordinate at its own place.
INSTANTIATE_TEST_SUITE_P(
    EachFault, MalformedCommand,
    testing::Values(
        Malformed{"", "column 1: the line ends where a tick should be"},
        Malformed{"-1 GoodGuys stop units 1", "column 1: \"-1\" is not a tick (a whole number from 0)"},
        Malformed{"12x GoodGuys stop units 1", "column 1: \"12x\" is not a tick (a whole number from 0)"},
        Malformed{"12", "column 3: the line ends where a side should be"},
        Malformed{"12 Goodguys stop units 1", "column 4: \"Goodguys\" is not a side (GoodGuys or BadGuys)"},
        Malformed{"12 GoodGuys walk units 1",
                  "column 13: \"walk\" is not a kind (move, squad-move, attack, stop, hold, queued-move, "
                  "queued-squad-move)"},
        Malformed{"12 GoodGuys stop 1", "column 18: \"1\" is not \"units\""},
        Malformed{"12 GoodGuys stop units", "column 23: the line ends where the units' ids should be"},
        Malformed{"12 GoodGuys stop units 1,,2", "column 26: \"\" is not an entity id (a whole number from 1)"},
        Malformed{"12 GoodGuys stop units 1,0", "column 26: \"0\" is not an entity id (a whole number from 1)"},
        Malformed{"12 GoodGuys stop units 1 target 3", "column 26: \"target\" is not a field of this kind of command"},
        Malformed{"12 GoodGuys attack units 1", "column 13: \"attack\" needs a target"},
        Malformed{"12 GoodGuys attack units 1 target x",
                  "column 35: \"x\" is not an entity id (a whole number from 1)"},
        Malformed{"12 GoodGuys move units 1", "column 13: \"move\" needs a point"},
        Malformed{"12 GoodGuys move units 1 point 1 2",
                  "column 35: the line ends where the point's three coordinates should be"},
        Malformed{"12 GoodGuys move units 1 point 1 two 3", "column 34: \"two\" is not a coordinate"},
        Malformed{"12 GoodGuys move units 1 point 1 2 3 4", "column 38: \"4\" is more than the command holds"},
        Malformed{"12 GoodGuys stop units 1 flags", "column 31: the line ends where the flags should be"},
        Malformed{"12 GoodGuys stop units 1 flags -2", "column 32: \"-2\" is not a number of flags"}));

}  // namespace
