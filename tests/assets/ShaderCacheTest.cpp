// The shader cache: a compile whose inputs are unchanged takes the stored binary, any change to what
// decides the compiler's output compiles again, and a damaged or foreign entry is never used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/ShaderCache.h"
#include "support/CapturedLog.h"
#include "support/ShaderTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The counting compiler in the working directory's tools/: it logs each run and hands it to the real
// compiler. `extraArguments` stand for another build of the compiler, one that writes different output.
void installCompiler(const std::string& extraArguments) {
    writeText("tools/shaderc",
              "#!/bin/sh\necho run >> compiler.log\nexec '" + kCompiler.string() + "' \"$@\" " + extraArguments + "\n");
    chmod("tools/shaderc", 0755);
}

// The working directory holds a counting compiler in tools/ (it logs each run and hands it to the real
// compiler); "src/" holds a vertex shader that includes the standard header and a header of its own from
// the include folder "common/", and that header includes another beside it.
class ShaderCacheTest : public testing::Test {
protected:
    void SetUp() override {
        kit::Init init;
        init.type = kit::RendererType::Null;
        ASSERT_TRUE(kit::init(init));
        writeText("common/bgfx_shader.sh", readText(kCommonDir / "bgfx_shader.sh"));
        writeText("src/varying.def.sc", kVaryingDef);
        writeText("src/vs_cached.sc",
                  "$input a_position\n"
                  "$output v_color0\n"
                  "#include <bgfx_shader.sh>\n"
                  "#include \"local.sh\"\n"
                  "void main()\n"
                  "{\n"
                  "    gl_Position = mul(u_modelViewProj, vec4(a_position, 1.0));\n"
                  "    v_color0 = localColor();\n"
                  "}\n");
        writeText("common/local.sh",
                  "#include \"inner/deeper.sh\"\n"
                  "vec4 localColor() { return vec4(kRed, 0.0, 0.0, 1.0); }\n");
        writeText("common/inner/deeper.sh", "#define kRed 1.0\n");
        installCompiler("");
    }

    void TearDown() override {
        kit::frame();
        kit::shutdown();
    }

    static int compilerRuns() {
        const std::string log = readText("compiler.log");
        return int(std::count(log.begin(), log.end(), '\n'));
    }

    // A shader made as a fresh start makes it: a cache object of its own on the shared folder.
    std::unique_ptr<orvel::Shader> makeShader(const std::vector<std::string>& defines = {}) {
        return std::make_unique<orvel::Shader>("vs_cached", kit::ShaderStage::Vertex, "src/vs_cached.sc",
                                               "src/varying.def.sc", std::vector<fs::path>{"common"}, defines,
                                               std::make_shared<orvel::ShaderCache>(cacheFolder_));
    }

    // The binary the shader wrote (removed, so that the next one must come from the compiler or cache).
    static std::string takeBinary(const orvel::Shader& shader) {
        std::string bytes = readText(shader.binaryPath());
        fs::remove(shader.binaryPath());
        return bytes;
    }

    TempDir game_{true};
    TempDir cache_;
    fs::path cacheFolder_ = cache_.path() / "shaders";
};

TEST_F(ShaderCacheTest, AnUnchangedShaderIsTakenFromTheCacheWithoutCompiling) {
    const std::string compiled = takeBinary(*makeShader());
    ASSERT_EQ(compilerRuns(), 1);
    ASSERT_NE(compiled.find("localColor"), std::string::npos);

    auto second = makeShader();
    EXPECT_EQ(compilerRuns(), 1);
    EXPECT_TRUE(kit::isValid(second->handle()));
    EXPECT_EQ(takeBinary(*second), compiled);
}

TEST_F(ShaderCacheTest, TheCompilerIsDigestedAgainOnlyWhenItChanges) {
    const auto keyOfAFreshStart = [&] {
        orvel::ShaderCache cache(cacheFolder_);
        return cache.keyOf("tools/shaderc", {"--platform", "linux"}, "src/vs_cached.sc", "src/varying.def.sc",
                           {"common"});
    };
    const auto digested = keyOfAFreshStart();
    ASSERT_TRUE(digested);
    const fs::path memo = cacheFolder_ / "compiler.digest";
    const std::string kept = readText(memo);
    ASSERT_GT(kept.size(), 17u);
    const std::string otherDigest = kept.substr(0, kept.size() - 17) + "0123456789abcdef\n";

    writeText(memo, otherDigest);
    EXPECT_NE(keyOfAFreshStart(), digested) << "an unchanged compiler is not read again";
    for (const char* damaged : {"", "not a digest\n", "0123456789abcdef\n"}) {
        SCOPED_TRACE(damaged);
        writeText(memo, damaged);
        EXPECT_EQ(keyOfAFreshStart(), digested);
    }
    writeText(memo, otherDigest);
    fs::last_write_time("tools/shaderc", fs::last_write_time("tools/shaderc") + std::chrono::seconds(2));
    EXPECT_EQ(keyOfAFreshStart(), digested) << "a compiler with another time is read again";
    EXPECT_EQ(keyOfAFreshStart(), digested);
}

struct InputChange {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> defines;
};

class ShaderCacheInputs : public ShaderCacheTest, public testing::WithParamInterface<InputChange> {};

TEST_P(ShaderCacheInputs, AChangeToAnythingThatDecidesTheOutputCompilesAgain) {
    const std::string before = takeBinary(*makeShader());
    ASSERT_EQ(compilerRuns(), 1);
    GetParam().change();

    auto changed = makeShader(GetParam().defines);
    EXPECT_EQ(compilerRuns(), 2);
    EXPECT_TRUE(kit::isValid(changed->handle()));
    // What the compiler makes of the new inputs, not the stored binary of the old ones.
    const std::string after = takeBinary(*changed);
    EXPECT_NE(after, before);
    fs::remove("compiler.log");
    auto again = makeShader(GetParam().defines);
    EXPECT_EQ(compilerRuns(), 0) << "the new inputs' binary is stored";
    EXPECT_EQ(takeBinary(*again), after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderCacheInputs,
    testing::Values(
        InputChange{"Source", [] { writeText("src/vs_cached.sc", readText("src/vs_cached.sc") + "// edited\n"); }, {}},
        InputChange{"NestedInclude", [] { writeText("common/inner/deeper.sh", "#define kRed 0.5\n"); }, {}},
        InputChange{"IncludeFolderHeader",
                    [] { writeText("common/bgfx_shader.sh", readText("common/bgfx_shader.sh") + "\n// edited\n"); },
                    {}},
        // A quoted include is looked for beside the including file before the include folders: a new
        // file there hides the one read so far, which is itself unchanged.
        InputChange{
            "ShadowingInclude", [] { writeText("src/local.sh", "vec4 localColor() { return vec4(0.5); }\n"); }, {}},
        InputChange{
            "VaryingDefinitions",
            [] { writeText("src/varying.def.sc", "vec3 a_position : POSITION;\nsmooth vec4 v_color0 : COLOR0;\n"); },
            {}},
        InputChange{"Defines", [] {}, {"EXTRA=2"}},
        InputChange{"Compiler", [] { installCompiler("--define COMPILER_BUILD=2"); }, {}}),
    [](const testing::TestParamInfo<InputChange>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ShaderCacheTest, ReloadCompilesAnEditedSourceAndTakesBackAnUnchangedOne) {
    auto shader = makeShader();
    const std::string first = readText(shader->binaryPath());
    ASSERT_EQ(compilerRuns(), 1);
    writeText("common/inner/deeper.sh", "#define kRed 0.25\n");
    ASSERT_TRUE(shader->reload());
    EXPECT_EQ(compilerRuns(), 2);
    EXPECT_NE(readText(shader->binaryPath()).find("0.25"), std::string::npos);
    writeText("common/inner/deeper.sh", "#define kRed 1.0\n");
    ASSERT_TRUE(shader->reload());
    EXPECT_EQ(compilerRuns(), 2);
    EXPECT_EQ(readText(shader->binaryPath()), first);
}

struct EntryDamage {
    const char* name;
    // Gets the entry's bytes and the bytes of another key's entry; returns what the entry file holds then.
    std::function<std::string(const std::string& entry, const std::string& otherEntry)> damage;
};

class ShaderCacheEntries : public ShaderCacheTest, public testing::WithParamInterface<EntryDamage> {};

TEST_P(ShaderCacheEntries, ADamagedOrForeignEntryIsCompiledAgainAndReplaced) {
    orvel::ShaderCache cache(cacheFolder_);
    const std::string compiled = takeBinary(*makeShader());
    const std::string otherCompiled = takeBinary(*makeShader({"OTHER=1"}));
    ASSERT_EQ(compilerRuns(), 2);
    ASSERT_NE(otherCompiled, compiled);
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(cacheFolder_)) {
        if (entry.path().extension() == ".bin") entries.push_back(entry.path());
    }
    ASSERT_EQ(entries.size(), 2u);
    auto shader = makeShader();
    ASSERT_EQ(compilerRuns(), 2);
    ASSERT_EQ(takeBinary(*shader), compiled);
    const auto key = cache.keyOf("tools/shaderc", shader->compilerArguments(shader->binaryPath()), "src/vs_cached.sc",
                                 "src/varying.def.sc", {"common"});
    ASSERT_TRUE(key);
    const fs::path entry = cache.entryPath(*key);
    const fs::path other = entries[0] == entry ? entries[1] : entries[0];
    writeText(entry, GetParam().damage(readText(entry), readText(other)));

    CapturedLog log;
    auto recompiled = makeShader();
    EXPECT_EQ(compilerRuns(), 3);
    EXPECT_EQ(takeBinary(*recompiled), compiled);
    EXPECT_EQ(log.linesWith({"warning", "ShaderCache", entry.string()}).size(), 1u) << log.text();
    auto repaired = makeShader();
    EXPECT_EQ(compilerRuns(), 3);
    EXPECT_EQ(takeBinary(*repaired), compiled);
}

std::string flipped(std::string bytes, size_t fromEnd) {
    bytes[bytes.size() - fromEnd] ^= 0x20;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderCacheEntries,
    testing::Values(
        EntryDamage{"Truncated", [](const std::string& e, const std::string&) { return e.substr(0, e.size() - 1); }},
        EntryDamage{"ByteOfTheBinaryChanged", [](const std::string& e, const std::string&) { return flipped(e, 3); }},
        EntryDamage{"Empty", [](const std::string&, const std::string&) { return std::string(); }},
        EntryDamage{"NotAnEntry", [](const std::string&, const std::string&) { return std::string(64, 'x'); }},
        EntryDamage{"HeaderOnly", [](const std::string& e, const std::string&) { return e.substr(0, 32); }},
        EntryDamage{"AnotherKeysEntry", [](const std::string&, const std::string& other) { return other; }}),
    [](const testing::TestParamInfo<EntryDamage>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
