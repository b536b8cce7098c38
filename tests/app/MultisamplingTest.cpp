// The samples per pixel the game draws with: the player's, else none on a software renderer, else 2.
#include <gtest/gtest.h>

#include "app/Multisampling.h"

namespace {

// Runs a table of requests and renderer kinds through chooseMultisample, checking the sample count
// and whether a reason comes back; a reason is expected only where the software renderer, not the
// player, settled the count.
TEST(Multisampling, ThePlayersChoiceWinsElseASoftwareRendererDrawsWithoutAndSaysWhy) {
    struct Case {
        const char* what;
        std::optional<uint32_t> asked;
        bool software;
        uint32_t samples;
        bool reasoned;
    };
    // An empty optional means nothing was asked, while 0u is a request for no samples: on a GPU
    // the first gives 2, the second 0.
    const Case cases[] = {
        {"a GPU, nothing asked", std::nullopt, false, 2, false},
        {"a GPU, none asked", 0u, false, 0, false},
        {"a software renderer, nothing asked", std::nullopt, true, 0, true},
        {"a software renderer, 2 asked", 2u, true, 2, false},
        {"a software renderer, 8 asked", 8u, true, 8, false},
    };
    for (const Case& c : cases) {
        const MultisampleChoice choice = chooseMultisample(c.asked, "llvmpipe (LLVM 15.0.6, 256 bits)", c.software);
        EXPECT_EQ(choice.samples, c.samples) << c.what;
        EXPECT_EQ(!choice.reason.empty(), c.reasoned) << c.what;
        if (c.reasoned) {
            EXPECT_NE(choice.reason.find("llvmpipe (LLVM 15.0.6, 256 bits) is a software renderer"), std::string::npos)
                << choice.reason;
            EXPECT_NE(choice.reason.find("--msaa"), std::string::npos) << "how to have it anyway: " << choice.reason;
        }
    }
}

}  // namespace
