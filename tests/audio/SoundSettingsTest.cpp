// The player's volumes between runs: read back as written, the defaults with one log line when the
// file is damaged, and a file written whole or not at all.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orvel/audio/SoundSettings.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

using orvel::SoundVolumes;

namespace {

// Sends volumes through real files in a temporary folder and compares the whole SoundVolumes value
// that comes back, so a single wrong field fails a test. The log is captured beside it, because
// the result alone cannot tell a missing file from a damaged one: both give the defaults, but only
// damage is logged. Failed writes are judged by what remains in the folder.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The four volumes differ from each other, so two swapped fields would show. They are also exact
// as binary fractions, which lets the tests compare with == after a trip through text.
SoundVolumes unusual() {
    SoundVolumes v;
    v.master = 0.75f;
    v.category[0] = 0.5f;
    v.category[1] = 0.25f;
    v.category[2] = 0.0f;
    v.muted = true;
    return v;
}

}  // namespace

TEST(SoundSettings, ReadsBackWhatItWroteInAFolderItMakes) {
    testsupport::TempDir dir;
    // Neither config nor halvo exists yet, so the write has to make both levels.
    const std::filesystem::path file = dir.path() / "config" / "halvo" / "sound";
    ASSERT_TRUE(orvel::writeSoundSettings(file, unusual()));
    EXPECT_EQ(orvel::readSoundSettings(file), unusual());
    // Nothing but the file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(SoundSettings, AMissingFileGivesTheDefaultsSilently) {
    testsupport::TempDir dir;
    testsupport::CapturedLog log;
    EXPECT_EQ(orvel::readSoundSettings(dir.path() / "sound"), SoundVolumes{});
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(SoundSettings, NamesLeftOutKeepTheirDefaults) {
    std::string why;
    // One short text covers a comment, an empty line, spaces around the name, none after the
    // equals sign, and a Windows line end after trailing spaces.
    const auto volumes = orvel::parseSoundSettings("# mine\n\n  voices =0.5  \r\n", why);
    ASSERT_TRUE(volumes) << why;
    SoundVolumes expected;
    expected.category[size_t(orvel::SoundCategory::Voices)] = 0.5f;
    EXPECT_EQ(*volumes, expected);
}

struct Damaged {
    const char* text;
    const char* why;
};

class DamagedSoundSettings : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedSoundSettings, GiveTheDefaultsAndOneLogLineSayingWhy) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "sound";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(file) << GetParam().text;
    testsupport::CapturedLog log;
    EXPECT_EQ(orvel::readSoundSettings(file), SoundVolumes{});
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({file.string(), GetParam().why}).size(), 1u) << log.text();
}

// One bad line discards the whole file: the valid master = 0.5 in the first case is not kept.
// "0.5x" starts with a good number, so the rest of the word must be checked too, and nan needs
// care because it compares false against both bounds. A repeated name is refused even when both
// values are valid.
INSTANTIATE_TEST_SUITE_P(Files, DamagedSoundSettings,
                         testing::Values(Damaged{"master = 0.5\nvolume\n", "line 2"},
                                         Damaged{"master = 1.5\n", "master is a number from 0 to 1"},
                                         Damaged{"effects = -0.1\n", "effects is a number from 0 to 1"},
                                         Damaged{"ambient = loud\n", "ambient is a number from 0 to 1"},
                                         Damaged{"ambient = 0.5x\n", "ambient is a number from 0 to 1"},
                                         Damaged{"voices = nan\n", "voices is a number from 0 to 1"},
                                         Damaged{"muted = maybe\n", "muted is true or false"},
                                         Damaged{"master = 1\nmaster = 0\n", "gives \"master\" again"},
                                         Damaged{"treble = 1\n", "names no setting"},
                                         Damaged{"\x01\x02\xff", "line 1"}));

TEST(SoundSettings, AFileThatCannotBeWrittenLeavesTheOldOneAndSaysSo) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "sound";
    ASSERT_TRUE(orvel::writeSoundSettings(file, unusual()));
    const std::string before = slurp(file);
    // The file's name taken by a folder: the temporary file is written, but the rename over it fails.
    const std::filesystem::path blocked = dir.path() / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    testsupport::CapturedLog log;
    EXPECT_FALSE(orvel::writeSoundSettings(blocked, SoundVolumes{}));
    EXPECT_EQ(log.linesWith({"Sound settings", blocked.string()}).size(), 1u) << log.text();
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    // The two entries are the settings file and the blocking folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";
    EXPECT_EQ(slurp(file), before);
}
