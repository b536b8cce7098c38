// The user's cache folder from the XDG and HOME variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "orvel/core/CacheFolder.h"

namespace {

// Sets or clears one environment variable while it lives, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied before setenv runs below, since that call may invalidate the
        // pointer getenv returned. A variable that was not set leaves old_ empty, which differs
        // from one set to "": the destructor then unsets it.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, at whatever moment it died.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct FolderCase {
    const char* name;
    // For both variables, std::nullopt means unset and "" means set but empty.
    std::optional<std::string> cacheHome;
    std::optional<std::string> home;
    std::string expected;
};

class CacheFolderCases : public testing::TestWithParam<FolderCase> {};

TEST_P(CacheFolderCases, FollowsTheXdgRules) {
    ScopedVariable cacheHome("XDG_CACHE_HOME", GetParam().cacheHome);
    ScopedVariable home("HOME", GetParam().home);
    EXPECT_EQ(orvel::userCacheFolder(), std::filesystem::path(GetParam().expected));
}

// An absolute XDG_CACHE_HOME is used as it stands. An unset, empty or relative one gives way to
// HOME with "/.cache" added, so "cache" is not resolved against the working directory. With HOME
// unset or empty as well, the result is an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheFolderCases,
    testing::Values(FolderCase{"CacheHomeSet", "/tmp/xdg-cache", "/home/player", "/tmp/xdg-cache"},
                    FolderCase{"CacheHomeUnset", std::nullopt, "/home/player", "/home/player/.cache"},
                    FolderCase{"CacheHomeEmpty", "", "/home/player", "/home/player/.cache"},
                    FolderCase{"CacheHomeRelative", "cache", "/home/player", "/home/player/.cache"},
                    FolderCase{"NeitherKnown", std::nullopt, std::nullopt, ""},
                    FolderCase{"HomeEmpty", std::nullopt, "", ""}),
    [](const testing::TestParamInfo<FolderCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
