// The player's settings between runs: read back as written, the defaults with one log line when the
// file is damaged, the sound's own file of earlier games taken over once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "halvo/view/PlayerSettings.h"
#include "orvel/audio/SoundSettings.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

using halvo::PlayerSettings;

namespace {

// Reads the whole file into one string so a test can search the written text. A file that cannot
// be opened gives an empty string, so the searches on it fail and nothing is thrown.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings with a value of their own in the volumes, display, speeds, drag and keys, so that a
// field lost in writing or reading shows in a comparison. A refused key binding fails the calling
// test through EXPECT_TRUE, but the settings are still returned.
PlayerSettings unusual() {
    PlayerSettings s;
    s.volumes.master = 0.75f;
    s.volumes.category[0] = 0.5f;
    // A slider's value, which six digits would not give back.
    s.volumes.category[1] = 1.0f / 3.0f;
    s.volumes.muted = true;
    s.multisample = 0;
    s.fullscreen = true;
    s.width = 800;
    s.height = 600;
    s.cameraSpeed = 12.5f;
    s.edgeScrollSpeed = 30.0f;
    s.squadDrag = true;
    std::string why;
    EXPECT_TRUE(s.keys.bind(halvo::KeyAction::FlyForward, 0, orvel::Key::Up, why));
    // Slot 1 adds a second key beside the one in slot 0, so the menu keeps Esc and its line in the
    // file reads "key.menu = Esc F10".
    EXPECT_TRUE(s.keys.bind(halvo::KeyAction::Menu, 1, orvel::Key::F10, why));
    return s;
}

}  // namespace

TEST(PlayerSettings, ReadsBackWhatItWroteInAFolderItMakes) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "config" / "halvo" / "settings";
    // The test makes neither "config" nor "halvo", so the write succeeds only if it creates both
    // folders on the way.
    ASSERT_TRUE(halvo::writePlayerSettings(file, unusual()));
    EXPECT_EQ(halvo::readPlayerSettings(file), unusual());
    EXPECT_EQ(halvo::readPlayerSettings(file).multisample, 0u);
    // One entry in the folder means the settings file stands alone: a temporary file left behind
    // by the write would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    const std::string text = slurp(file);
    // Comparing what was read with what was written would still pass if writer and reader changed
    // their format together, so the text of three lines is checked as well.
    EXPECT_NE(text.find("squad-drag = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key.menu = Esc F10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("window = 800x600\n"), std::string::npos) << text;
}

TEST(PlayerSettings, AMissingFileGivesTheDefaultsWithOneLogLineAndNamesLeftOutKeepTheirs) {
    testsupport::TempDir dir;
    testsupport::CapturedLog log;
    const std::filesystem::path file = dir.path() / "settings";
    EXPECT_EQ(halvo::readPlayerSettings(file), PlayerSettings{});
    EXPECT_EQ(log.linesWith({"Settings: there is no", file.string(), "the defaults are used"}).size(), 1u)
        << log.text();
    // Together with the check above, this proves that the expected line is the only one logged.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written until the player changes a setting";
    std::string why;
    // Covers what the parser has to accept: a comment, a blank line, spaces around the name, none
    // after the equals sign, and a carriage return at the end. The last line gives multisampling
    // its default by name, so only squadDrag differs from the defaults.
    const auto read = halvo::parsePlayerSettings("# mine\n\n  squad-drag =true  \r\nmultisampling = auto\n", why);
    ASSERT_TRUE(read) << why;
    PlayerSettings expected;
    expected.squadDrag = true;
    EXPECT_EQ(*read, expected);
    EXPECT_FALSE(PlayerSettings{}.squadDrag) << "a plain drag keeps its own behaviour unless the player asks";
}

// The whole content of a settings file, and the part of the log line that must name what is wrong
// with it.
struct Damaged {
    const char* text;
    const char* why;
};

class DamagedPlayerSettings : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedPlayerSettings, GiveTheDefaultsAndOneLogLineSayingWhy) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "settings";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before it is read.
    std::ofstream(file) << GetParam().text;
    testsupport::CapturedLog log;
    EXPECT_EQ(halvo::readPlayerSettings(file), PlayerSettings{});
    EXPECT_EQ(log.linesWith({"Settings", file.string(), GetParam().why, "the defaults are used"}).size(), 1u)
        << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

// The last two cases are faults of the key table as a whole, so their messages carry no line
// number. Binding stop to Z clashes with the default key of fly-forward, which the file does not
// mention. A window of 32x720 has the right form but is refused for its size.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPlayerSettings,
    testing::Values(Damaged{"squad-drag = true\nfullscreen\n", "line 2 is not \"name = value\""},
                    Damaged{"zoom = 3\n", "line 1 names no setting (\"zoom\")"},
                    Damaged{"key.jump = J\n", "line 1 names no action (\"key.jump\")"},
                    Damaged{"master = 1\nmaster = 0.5\n", "line 2 gives \"master\" again"},
                    Damaged{"effects = 1.5\n", "line 1: effects is a number from 0 to 1"},
                    Damaged{"multisampling = 3\n", "line 1: multisampling is auto, 0, 2, 4 or 8"},
                    Damaged{"window = 1280 by 720\n", "line 1: window is WIDTHxHEIGHT"},
                    Damaged{"window = 32x720\n", "line 1: window is WIDTHxHEIGHT"},
                    Damaged{"camera-speed = 0\n", "line 1: camera-speed is a number from 1 to 50"},
                    Damaged{"edge-scroll-speed = fast\n", "line 1: edge-scroll-speed is a number from 1 to 100"},
                    Damaged{"squad-drag = yes\n", "line 1: squad-drag is true or false"},
                    Damaged{"key.stop = Shift\n", "line 1: \"Shift\" is not a key that can be bound"},
                    Damaged{"key.stop = Z\n", "Z is the key of both \"fly-forward\" and \"stop\""},
                    Damaged{"key.menu = none\n", "\"menu\" has no key"}));

TEST(PlayerSettings, TheSoundsOwnFileOfEarlierGamesIsTakenOverOnce) {
    testsupport::TempDir dir;
    // Only the path of the settings file is passed to the reader, which finds the old file by its
    // name "sound" in the same folder.
    const std::filesystem::path old = dir.path() / "sound", file = dir.path() / "settings";
    orvel::SoundVolumes quiet;
    quiet.master = 0.25f;
    quiet.muted = true;
    ASSERT_TRUE(orvel::writeSoundSettings(old, quiet));
    // This read also writes: with no settings file yet, it takes the volumes from the old file and
    // stores them in a new one.
    EXPECT_EQ(halvo::readPlayerSettings(file).volumes, quiet);
    ASSERT_TRUE(std::filesystem::exists(file)) << "the settings file now holds them";
    EXPECT_EQ(halvo::readPlayerSettings(file).volumes, quiet);
    // From then on the old file is not read: the settings file's volumes are the player's.
    ASSERT_TRUE(orvel::writeSoundSettings(old, orvel::SoundVolumes{}));
    // The old file now holds default volumes, so taking it over a second time would give those
    // instead of the quiet ones.
    EXPECT_EQ(halvo::readPlayerSettings(file).volumes, quiet);
}

TEST(PlayerSettings, AFileThatCannotBeWrittenLeavesTheOldOneAndSaysSo) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "settings";
    ASSERT_TRUE(halvo::writePlayerSettings(file, unusual()));
    // A folder where the file should be cannot be replaced by a file.
    const std::filesystem::path blocked = dir.path() / "blocked";
    // The inner folder keeps "blocked" from being empty, so simply removing it to make room for
    // the file would fail too.
    std::filesystem::create_directories(blocked / "inside");
    testsupport::CapturedLog log;
    EXPECT_FALSE(halvo::writePlayerSettings(blocked, PlayerSettings{}));
    EXPECT_EQ(log.linesWith({"Settings: writing", blocked.string()}).size(), 1u) << log.text();
    EXPECT_EQ(halvo::readPlayerSettings(file), unusual());
}
