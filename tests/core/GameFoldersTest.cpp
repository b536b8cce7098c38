// Where the game writes: the user's folder from the environment, a data folder made read-only, whether
// the data folder is the one written to, and names of made files that sort by time.
#include "orvel/core/GameFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets or removes an environment variable while it lives.
class EnvironmentVariable {
public:
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer getenv returned. An empty optional removes the variable, while an
    // empty string sets it to nothing; the two are separate cases below.
    EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back what the constructor found, and removes the variable again if it was not set
    // before, so that later tests in the process see the environment unchanged.
    ~EnvironmentVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// One environment and the folder expected from it. UserConfigFolder uses the same type and puts
// dataHome into XDG_CONFIG_HOME. An empty `want` is the answer when neither variable gives a
// folder.
struct UserFolderCase {
    std::optional<std::string> dataHome, home;
    std::string want;
};

class UserDataFolder : public testing::TestWithParam<UserFolderCase> {};

TEST_P(UserDataFolder, FollowsTheXdgBaseDirectoryRules) {
    // Both objects must be named locals: they hold the environment until the end of the test, past
    // the call below.
    EnvironmentVariable dataHome("XDG_DATA_HOME", GetParam().dataHome), home("HOME", GetParam().home);
    EXPECT_EQ(orvel::userDataFolder("halvo"), fs::path(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(Environment, UserDataFolder,
                         testing::Values(UserFolderCase{"/x/data", "/home/p", "/x/data/halvo"},
                                         UserFolderCase{std::nullopt, "/home/p", "/home/p/.local/share/halvo"},
                                         UserFolderCase{"", "/home/p", "/home/p/.local/share/halvo"},
                                         UserFolderCase{"relative/data", "/home/p", "/home/p/.local/share/halvo"},
                                         UserFolderCase{std::nullopt, std::nullopt, ""},
                                         UserFolderCase{"/x/data", std::nullopt, "/x/data/halvo"}));

class UserConfigFolder : public testing::TestWithParam<UserFolderCase> {};

TEST_P(UserConfigFolder, FollowsTheXdgBaseDirectoryRules) {
    EnvironmentVariable configHome("XDG_CONFIG_HOME", GetParam().dataHome), home("HOME", GetParam().home);
    EXPECT_EQ(orvel::userConfigFolder("halvo"), fs::path(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(Environment, UserConfigFolder,
                         testing::Values(UserFolderCase{"/x/config", "/home/p", "/x/config/halvo"},
                                         UserFolderCase{std::nullopt, "/home/p", "/home/p/.config/halvo"},
                                         UserFolderCase{"", "/home/p", "/home/p/.config/halvo"},
                                         UserFolderCase{"relative/config", "/home/p", "/home/p/.config/halvo"},
                                         UserFolderCase{std::nullopt, std::nullopt, ""},
                                         UserFolderCase{"/x/config", std::nullopt, "/x/config/halvo"}));

// The permission bits themselves must decide: a process running as root may write into a folder
// that has none of them set, so trying a write would give another answer there.
TEST(GameFolders, AFolderWithoutWriteBitsIsNotWrittenEvenWhereTheKernelWouldAllowIt) {
    testsupport::TempDir folder;
    EXPECT_TRUE(orvel::folderWritable(folder.path()));
    fs::permissions(folder.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(orvel::folderWritable(folder.path()));
    // One write bit, the owner's, is enough to count as writable again. It also lets an ordinary
    // user create the file further down.
    fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(orvel::folderWritable(folder.path()));

    EXPECT_FALSE(orvel::folderWritable(folder.path() / "missing"));
    std::ofstream(folder.path() / "file") << "x";
    EXPECT_FALSE(orvel::folderWritable(folder.path() / "file")) << "a file is no folder";
}

TEST(GameFolders, SameFolderSeesThroughOtherSpellingsOfAPath) {
    testsupport::TempDir folder;
    fs::create_directory(folder.path() / "a");
    // The two paths differ as text, so comparing them as strings would fail here.
    EXPECT_TRUE(orvel::sameFolder(folder.path() / "a", folder.path() / "a" / ".." / "a"));
    EXPECT_FALSE(orvel::sameFolder(folder.path() / "a", folder.path()));
    // A folder that does not exist is not the same as any other, not even when both paths are
    // spelled alike.
    EXPECT_FALSE(orvel::sameFolder(folder.path() / "missing", folder.path() / "missing"));
}

TEST(GameFolders, TheGameWritesIntoItsDataFolderOnlyWhenItIsTheFolderItWritesTo) {
    testsupport::TempDir data, user;
    // The first folder holds the data, the second is the one written to. Here the second is the
    // data folder spelled with a trailing "/./".
    orvel::setGameFolders({data.path(), data.path() / "." / ""});
    EXPECT_TRUE(orvel::writesIntoDataFolder());
    orvel::setGameFolders({data.path(), user.path()});
    EXPECT_FALSE(orvel::writesIntoDataFolder());
    // The folders are shared by the whole process, so this also keeps later tests from seeing
    // temporary folders that are about to be deleted.
    orvel::setGameFolders({});
    EXPECT_TRUE(orvel::writesIntoDataFolder()) << "by default both are the working directory";
}

TEST(GameFolders, TimeStampedNamesSortAsTheirMoments) {
    using namespace std::chrono;
    // This is 7 ms into the last second of 15 June 2026 in UTC; the expected name is in UTC too,
    // so the machine's time zone must not matter.
    const system_clock::time_point moment = system_clock::time_point(seconds(1781567999)) + milliseconds(7);
    EXPECT_EQ(orvel::timeStampedName("screenshot", moment, ".png"), "screenshot-20260615-235959-007.png");
    // Adding 993 ms carries through every field up to the day and gives 20260616-000000-000. The
    // later steps cross a month (25 July) and a year (20 July 2027). Fixed widths with leading
    // zeros, the year first, are what make text order follow time.
    const system_clock::time_point times[] = {moment, moment + milliseconds(993), moment + seconds(1),
                                              moment + hours(24 * 40), moment + hours(24 * 400)};
    for (size_t i = 1; i < std::size(times); ++i) {
        EXPECT_LT(orvel::timeStampedName("t", times[i - 1], ".json"), orvel::timeStampedName("t", times[i], ".json"))
            << i;
    }
}

}  // namespace
