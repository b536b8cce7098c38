// The player's notice line: shown for its seconds of the game's clock, replaced by a newer one.
#include "halvo/view/Notice.h"

#include <gtest/gtest.h>

namespace {

TEST(Notice, ShowsItsTextForItsSecondsAndANewerOneReplacesIt) {
    halvo::Notice notice;
    EXPECT_EQ(notice.textAt(0.0f), "");
    notice.show("Could not save the game", 10.0f);
    EXPECT_EQ(notice.textAt(10.0f), "Could not save the game");
    EXPECT_EQ(notice.textAt(10.0f + halvo::kNoticeSeconds * 0.9f), "Could not save the game");
    EXPECT_EQ(notice.textAt(10.0f + halvo::kNoticeSeconds), "");
    notice.show("Could not load the game", 12.0f);
    EXPECT_EQ(notice.textAt(12.0f + halvo::kNoticeSeconds * 0.9f), "Could not load the game");
}

}  // namespace
