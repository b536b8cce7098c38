// A caching stand-in for the shader compiler, for tests that reload shaders hundreds of times: it runs
// the real compiler (REAL_SHADER_COMPILER) once per distinct command line and afterwards writes the
// output it kept for that command line. The kept outputs live in "cache" next to this program. The
// sources must not change while it is in use; the tests that use it never change them.
//
// Built without the sanitizers: it starts once per shader load, and the point is to be quick.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

constexpr int kCannotRun = 127;

uint64_t commandKey(int argc, char** argv) {
    uint64_t hash = 14695981039346656037ull;
    for (int i = 1; i < argc; ++i) {
        for (const char* c = argv[i];; ++c) {
            hash = (hash ^ uint8_t(*c)) * 1099511628211ull;
            if (*c == '\0') break;
        }
    }
    return hash;
}

int runRealCompiler(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    const std::string real = REAL_SHADER_COMPILER;
    arguments[0] = const_cast<char*>(real.c_str());
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, real.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) return kCannotRun;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return kCannotRun;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string output;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-o") output = argv[i + 1];
    }
    if (output.empty()) return runRealCompiler(argc, argv);

    std::error_code error;
    const fs::path cache = fs::absolute(fs::path(argv[0]), error).parent_path() / "cache";
    fs::create_directories(cache, error);
    const fs::path kept = cache / std::to_string(commandKey(argc, argv));
    if (fs::exists(kept, error)) {
        fs::copy_file(kept, output, fs::copy_options::overwrite_existing, error);
        return error ? 1 : 0;
    }
    const int status = runRealCompiler(argc, argv);
    if (status == 0) {
        // Through a file of its own, so that a concurrent hit never reads half of it.
        const fs::path partial = kept.string() + "." + std::to_string(getpid());
        fs::copy_file(output, partial, fs::copy_options::overwrite_existing, error);
        if (!error) fs::rename(partial, kept, error);
    }
    return status;
}
