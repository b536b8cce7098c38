// Time to compile one shader with the shader compiler program, as the shader program manager runs it
// (process start, preprocessing, glslang check, binary written).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvel/assets/ShaderProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Paths and arguments are put together once, and the loop times only the process runs. `program`
// names the shader's directory, which holds both the source and its varying.def.sc: "terrain" with
// "vs_terrain" reads assets/shaders/terrain/vs_terrain.sc.
void compile(benchmark::State& state, const char* program, const char* name, const char* type) {
    const fs::path source = fs::path(ORVEL_SOURCE_DIR) / "assets" / "shaders" / program;
    // The shader's name is part of the file name, so each benchmark here has its own output, which
    // its later iterations write again.
    const fs::path output = fs::temp_directory_path() / (std::string("bench_") + name + ".bin");
    const std::vector<std::string> arguments = {
        "-f",           (source / (std::string(name) + ".sc")).string(),
        "-i",           (fs::path(ORVEL_SOURCE_DIR) / "assets" / "shaders" / "common").string(),
        "-o",           output.string(),
        "--varyingdef", (source / "varying.def.sc").string(),
        "--type",       type,
        "--platform",   "linux",
        "-p",           "120"};
    const fs::path compiler = fs::path(HALVO_GAME_DIR) / "tools" / "shaderc";
    for (auto _ : state) {
        std::string text;
        // Any exit code but 0 ends the benchmark, with the collected text in the error message.
        if (orvel::runProcess(compiler, arguments, text) != 0) {
            state.SkipWithError(("compile failed: " + text).c_str());
            break;
        }
    }
    // With an error_code, remove does not throw, so a file that cannot be deleted does not end the
    // whole benchmark program.
    std::error_code error;
    fs::remove(output, error);
}

void BM_CompileTerrainVertex(benchmark::State& state) { compile(state, "terrain", "vs_terrain", "vertex"); }
void BM_CompileTerrainFragment(benchmark::State& state) { compile(state, "terrain", "fs_terrain", "fragment"); }
void BM_CompileInstancingVertex(benchmark::State& state) {
    compile(state, "debug_fill_instancing", "vs_debug_fill_instancing", "vertex");
}
BENCHMARK(BM_CompileTerrainVertex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileTerrainFragment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileInstancingVertex)->Unit(benchmark::kMillisecond);

}  // namespace
