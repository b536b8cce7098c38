// Telling Mesa's software rasterisers from a GPU by the GL renderer string, and the window's GL here.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "support/GlKitTest.h"

namespace {

TEST(SoftwareRenderer, IsLlvmpipeOrSoftpipeByName) {
    struct Case {
        const char* name;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Gallium 0.4 on LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::isSoftwareRenderer(c.name), c.software) << c.name;
    EXPECT_FALSE(kit::isSoftwareRenderer(nullptr));
}

// Xvfb draws with llvmpipe.
class SoftwareRendererOnXvfb : public testsupport::GlKitTest<64, 64> {};

TEST_F(SoftwareRendererOnXvfb, TheCapsNameTheRendererAndSayItIsSoftware) {
    const kit::Caps* caps = kit::getCaps();
    ASSERT_NE(caps, nullptr);
    EXPECT_NE(std::string(caps->deviceName).find("llvmpipe"), std::string::npos) << caps->deviceName;
    EXPECT_TRUE(caps->softwareRenderer);
}

}  // namespace
