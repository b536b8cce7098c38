/*
 * Tests how shader programs are compiled from source, loaded, reloaded and kept when something
 * fails. Each test runs in its own working directory, where a shell script stands in the
 * compiler's place, and takes its sources from a separate root. A load goes from the sources
 * through that script to binaries on disk, and from these to shaders and a linked program. Tests
 * steer it by rewriting a source, replacing or removing the script, or damaging a binary, and then
 * look at the handles, the files and the script's log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "halvo/resources/ShaderProgramManager.h"
#include "kit/Recording.h"
#include "kit/kit.h"
#include "orvel/assets/Program.h"
#include "orvel/assets/Shader.h"
#include "support/ShaderTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A game working directory (entered for the test) with a shader compiler in tools/ that logs its
// arguments and hands them to the real compiler, and an asset root with one program "test_prog".
class ShaderPrograms : public testing::Test {
protected:
    void SetUp() override {
        // The Null renderer needs no window or graphics device, yet it gives out handles and
        // records frames that the tests can examine.
        kit::Init init;
        init.type = kit::RendererType::Null;
        ASSERT_TRUE(kit::init(init));
        folder_ = root_.path() / "assets" / "shaders" / "test_prog";
        writeText(root_.path() / "assets" / "shaders" / "common" / "bgfx_shader.sh",
                  readText(kCommonDir / "bgfx_shader.sh"));
        writeText(folder_ / "varying.def.sc", kVaryingDef);
        writeText(folder_ / "vs_test_prog.sc", vertexSource());
        writeText(folder_ / "fs_test_prog.sc", fragmentSource());
        // "$*" logs all arguments of a call as one line, so the number of lines is the number of
        // calls. "$@" passes them on one by one with spaces intact, and exec makes the real
        // compiler's exit status the script's own.
        installCompiler("printf '%s\\n' \"$*\" >> compiler.log\nexec '" + kCompiler.string() + "' \"$@\"\n");
        manager_ = std::make_shared<halvo::ShaderProgramManager>(nullptr, root_.path());
    }

    // The resource and the manager are released while the kit still runs, because the shaders and
    // programs they own are kit handles. The frame lets their destruction take place before the
    // shutdown.
    void TearDown() override {
        resource_.reset();
        manager_.reset();
        kit::frame();
        kit::shutdown();
    }

    // Replaces the script of an earlier call. The path is relative, so it lands in the working
    // directory of the test, and the mode makes it executable.
    static void installCompiler(const std::string& body) {
        writeText("tools/shaderc", "#!/bin/sh\n" + body);
        chmod("tools/shaderc", 0755);
    }

    // Keeps the resource in the fixture, so the program stays alive between calls. A test that
    // wants a real second load must reset resource_ first, or the program from the first load is
    // still held.
    std::shared_ptr<orvel::Program> load() {
        resource_ = manager_->get("vs_test_prog", "fs_test_prog");
        kit::frame();
        return resource_->value();
    }

    // The folder depends on the active renderer, so this works only after the kit was initialised.
    static fs::path binary(const char* name) { return orvel::Shader::binaryFolder(kit::getRendererType()) / name; }

    testsupport::TempDir game_{true};
    testsupport::TempDir root_;
    fs::path folder_;
    std::shared_ptr<halvo::ShaderProgramManager> manager_;
    halvo::ShaderProgramManager::ResourcePtr resource_;
};

// Checks the whole command line of the vertex call. The fragment call comes first in the log and
// is checked only for its type.
TEST_F(ShaderPrograms, LoadCompilesFragmentThenVertexWithTheArgumentVector) {
    const std::shared_ptr<orvel::Program> program = load();
    ASSERT_TRUE(program);
    EXPECT_TRUE(kit::isValid(program->handle()));
    const std::vector<std::string> log = [] {
        std::vector<std::string> lines;
        std::istringstream in(readText("compiler.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("--type fragment"), std::string::npos);
    // The output is a temporary of this process's own beside the binary, "<binary>.<pid>.<count>.tmp".
    const std::string before = "-f " + (folder_ / "vs_test_prog.sc").string() + " -i " +
                               (root_.path() / "assets" / "shaders" / "common").string() + " -o " +
                               binary("vs_test_prog.bin").string() + "." + std::to_string(getpid()) + ".";
    const std::string after =
        ".tmp --varyingdef " + (folder_ / "varying.def.sc").string() + " --type vertex --platform linux -p 120";
    // The line must be longer than both fixed ends together. This keeps the subtraction below from
    // wrapping around and ensures that at least one character is left for the count.
    ASSERT_GT(log[1].size(), before.size() + after.size());
    EXPECT_EQ(log[1].substr(0, before.size()), before);
    EXPECT_EQ(log[1].substr(log[1].size() - after.size()), after);
    const std::string count = log[1].substr(before.size(), log[1].size() - before.size() - after.size());
    // Finding no character outside the digits means that the part between the two ends is a plain
    // number.
    EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
    EXPECT_TRUE(fs::exists(binary("vs_test_prog.bin")));
    EXPECT_TRUE(fs::exists(binary("fs_test_prog.bin")));
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary is left: " << entry.path();
    }
    EXPECT_EQ(program->vertexShader()->stage(), kit::ShaderStage::Vertex);
    EXPECT_EQ(program->fragmentShader()->stage(), kit::ShaderStage::Fragment);
}

// A failed compile must change nothing: not the handle, not the binary on disk, not the resource's
// value. The later good source then shows that the same program object can still be reloaded and
// gets a new handle.
TEST_F(ShaderPrograms, ReloadKeepsTheOldProgramWhenTheNewSourceFails) {
    const std::shared_ptr<orvel::Program> program = load();
    const kit::ProgramHandle before = program->handle();
    ASSERT_TRUE(kit::isValid(before));
    const std::string fragmentBinary = readText(binary("fs_test_prog.bin"));

    writeText(folder_ / "fs_test_prog.sc", fragmentSource("v_color0 * broken"));
    // A second pointer to the same program is handed over, so the checks below still look at the
    // original object.
    std::shared_ptr<orvel::Program> held = program;
    EXPECT_FALSE(manager_->reload(held, {}));
    EXPECT_EQ(program->handle(), before);
    EXPECT_EQ(readText(binary("fs_test_prog.bin")), fragmentBinary);
    EXPECT_EQ(resource_->value(), program);
    kit::frame();

    // The old program is still the one drawn with.
    kit::submit(2, program->handle());
    kit::frame();
    ASSERT_NE(kit::lastRecordedFrame(), nullptr);
    EXPECT_EQ(kit::lastRecordedFrame()->findView(2)->draws[0].program, before);

    writeText(folder_ / "fs_test_prog.sc", fragmentSource("vec4(1.0, 1.0, 0.0, 1.0)"));
    manager_->reloadAll();
    kit::frame();
    EXPECT_TRUE(kit::isValid(program->handle()));
    EXPECT_NE(program->handle(), before);
    // The new source gives another colour, so a binary equal to the old one would mean that it was
    // not compiled again.
    EXPECT_NE(readText(binary("fs_test_prog.bin")), fragmentBinary);
}

// The two shaders are replaced independently. The good fragment source gives its shader a new
// handle, but since the vertex source fails, reload returns false and the program keeps its
// earlier link.
TEST_F(ShaderPrograms, OnlyTheFragmentShaderCompilingReloadsItButDoesNotRelink) {
    std::shared_ptr<orvel::Program> program = load();
    const kit::ProgramHandle before = program->handle();
    const kit::ShaderHandle fragmentBefore = program->fragmentShader()->handle();
    writeText(folder_ / "vs_test_prog.sc", vertexSource(" * nonsense"));
    writeText(folder_ / "fs_test_prog.sc", fragmentSource("vec4(0.0, 0.0, 1.0, 1.0)"));
    EXPECT_FALSE(program->reload(true));
    EXPECT_EQ(program->handle(), before);
    EXPECT_NE(program->fragmentShader()->handle(), fragmentBefore);
    EXPECT_TRUE(kit::isValid(program->fragmentShader()->handle()));
}

TEST_F(ShaderPrograms, MissingCompilerAndBinariesLeaveAnInvalidHandleSilently) {
    // Removed before the first load, so there is no binary from an earlier compile to fall back
    // on.
    fs::remove("tools/shaderc");
    const std::shared_ptr<orvel::Program> program = load();
    ASSERT_TRUE(program);  // the load completes with a program
    EXPECT_FALSE(kit::isValid(program->handle()));
    EXPECT_FALSE(program->reload(true));
}

// The first load leaves good binaries on disk. After the reset the second load starts over with a
// compiler that always fails, so a valid handle can come only from those files.
TEST_F(ShaderPrograms, FailingCompilerFallsBackToThePreviousBinary) {
    ASSERT_TRUE(kit::isValid(load()->handle()));
    resource_.reset();
    kit::frame();
    installCompiler("echo 'broken compiler' >&2\nexit 3\n");
    const std::shared_ptr<orvel::Program> program = load();
    ASSERT_TRUE(program);
    EXPECT_TRUE(kit::isValid(program->handle()));
}

TEST_F(ShaderPrograms, TruncatedOrForeignBinariesAreRefused) {
    ASSERT_TRUE(kit::isValid(load()->handle()));
    resource_.reset();
    kit::frame();
    // The compiler must fail here, or it would replace the damaged binaries with good ones before
    // they are read.
    installCompiler("exit 1\n");
    const std::string full = readText(binary("vs_test_prog.bin"));
    // Cutting the file in half leaves its beginning intact, so a look at the first bytes alone
    // would not reveal the damage.
    writeText(binary("vs_test_prog.bin"), full.substr(0, full.size() / 2));
    writeText(binary("fs_test_prog.bin"), "F not a shader");
    const std::shared_ptr<orvel::Program> program = load();
    ASSERT_TRUE(program);
    EXPECT_FALSE(kit::isValid(program->handle()));
    EXPECT_FALSE(kit::isValid(program->vertexShader()->handle()));
}

// A fragment binary copied to a name starting with "vs_" still loads as a fragment shader, so the
// name has no say in the stage.
TEST_F(ShaderPrograms, TheFirstByteOfTheBinaryDecidesTheStage) {
    ASSERT_TRUE(load());
    fs::copy_file(binary("fs_test_prog.bin"), binary("vs_fake.bin"));
    orvel::Shader shader("vs_fake");
    EXPECT_EQ(shader.stage(), kit::ShaderStage::Fragment);
    EXPECT_TRUE(kit::isValid(shader.handle()));
    orvel::Shader missing("vs_missing");
    // Without a file there is no first byte to go by; the stage then reads as Compute, and only
    // the invalid handle shows that nothing was loaded.
    EXPECT_EQ(missing.stage(), kit::ShaderStage::Compute);
    EXPECT_FALSE(kit::isValid(missing.handle()));
}

// The program's folder is the vertex name without its "vs_" prefix, as "vs_test_prog" belongs to
// "test_prog". "vs" has two characters and the prefix three, so no folder follows from it. The
// resource stays empty, unlike with a missing compiler, where it holds a program with an invalid
// handle.
TEST_F(ShaderPrograms, AVertexNameShorterThanThePrefixLeavesTheResourceEmpty) {
    auto resource = manager_->get("vs", "fs_test_prog");
    EXPECT_EQ(resource->value(), nullptr);
}

TEST_F(ShaderPrograms, EmptyRootLoadsBinariesOnly) {
    ASSERT_TRUE(kit::isValid(load()->handle()));
    auto binaryOnly = std::make_shared<halvo::ShaderProgramManager>(nullptr, fs::path());
    EXPECT_TRUE(binaryOnly->shaderSourceDirectory().empty());
    EXPECT_TRUE(binaryOnly->shaderIncludeDirectories().empty());
    // Clears the log of the first load, so that its absence at the end shows that the second
    // manager never started the compiler.
    fs::remove("compiler.log");
    auto resource = binaryOnly->get("vs_test_prog", "fs_test_prog");
    ASSERT_TRUE(resource->value());
    EXPECT_TRUE(kit::isValid(resource->value()->handle()));
    EXPECT_FALSE(fs::exists("compiler.log"));
}

}  // namespace
