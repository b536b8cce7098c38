// Mesh loading throughput: a mesh of 1,044,480 vertices (16 groups, each a grid of 255 × 256 = 65,280
// vertices of 32 bytes), read from a file plain and compressed, with the kit's null backend taking the
// buffers. The figure is MB/s of decoded vertex data (bytes_per_second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/MeshFileBuilder.h"
#include "kit/kit.h"
#include "orvel/assets/Mesh.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"

namespace {

constexpr int kGroups = 16;
// Cells, not vertices: a grid has one more vertex than cells each way, so 255 × 256 = 65,280
// vertices, which still fits the 16-bit indices (at most 65,536).
constexpr uint32_t kColumns = 254;  // 255 vertices across
constexpr uint32_t kRows = 255;     // 256 vertices down

// Both files hold the same 16 groups, so the rows differ only in how the data is stored.
struct Files {
    testsupport::TempDir directory;
    std::filesystem::path plain, compressed;
    size_t vertexBytes = 0, vertexCount = 0;
    size_t plainSize = 0, compressedSize = 0;

    Files() {
        std::vector<testsupport::Vertex> vertices;
        std::vector<uint16_t> indices;
        testsupport::grid(kColumns, kRows, -100, 100, 0, vertices, indices);
        for (bool packed : {false, true}) {
            testsupport::MeshFileBuilder b;
            for (int g = 0; g < kGroups; ++g) {
                // The one grid is reused: its heights are overwritten for each group, giving flat
                // layers at 0 to 15. The second pass starts again at 0, so both files get the same
                // positions.
                for (testsupport::Vertex& v : vertices) v.position[1] = float(g);
                b.vertices(vertices, packed).indices(indices, packed, vertices.size()).primitives("ground", {});
            }
            const std::filesystem::path path = directory.path() / (packed ? "compressed.bin" : "plain.bin");
            b.save(path);
            (packed ? compressed : plain) = path;
            (packed ? compressedSize : plainSize) = b.bytes().size();
        }
        // 65,280 × 16 = 1,044,480 vertices; at 32 bytes each that is 33,423,360 bytes.
        vertexCount = vertices.size() * kGroups;
        vertexBytes = vertexCount * sizeof(testsupport::Vertex);
    }
};

// Built at the first call and kept until the program exits. The callers fetch it before their
// timed loop, so writing the files is not measured.
Files& files() {
    static Files instance;
    return instance;
}

struct NullKitScope {
    NullKitScope() {
        kit::Init init;
        init.type = kit::RendererType::Null;
        init.width = 64;
        init.height = 64;
        kit::init(init);
    }
    ~NullKitScope() { kit::shutdown(); }
};

void loadMesh(benchmark::State& state, bool compressed, bool keepCpuCopy) {
    Files& f = files();
    NullKitScope kitScope;
    const std::filesystem::path& path = compressed ? f.compressed : f.plain;
    for (auto _ : state) {
        // A new mesh for each iteration, so its construction and destruction are timed along with
        // the load.
        orvel::Mesh mesh(keepCpuCopy);
        if (!mesh.loadFromFile(path) || mesh.groupCount() != size_t(kGroups)) {
            state.SkipWithError("the mesh did not load");
            break;
        }
        kit::frame();  // the kit consumes the buffers' memory
    }
    // The last mesh is destroyed after the loop's last frame, so one more frame runs before the
    // kit shuts down.
    kit::frame();
    // Counts decoded bytes, not file bytes, so the plain and compressed rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.vertexBytes));
    state.counters["vertices"] = double(f.vertexCount);
    state.counters["file_MB"] = double(compressed ? f.compressedSize : f.plainSize) / 1e6;
}

void BM_MeshLoadPlain(benchmark::State& state) { loadMesh(state, false, true); }
void BM_MeshLoadCompressed(benchmark::State& state) { loadMesh(state, true, true); }
void BM_MeshLoadPlainNoCpuCopy(benchmark::State& state) { loadMesh(state, false, false); }
void BM_MeshLoadCompressedNoCpuCopy(benchmark::State& state) { loadMesh(state, true, false); }

// The reader alone, on a file image already in memory, without the kit.
void readOnly(benchmark::State& state, bool compressed) {
    Files& f = files();
    // Read once, ahead of the loop, so no file access is timed.
    const auto bytes = orvel::readFile(compressed ? f.compressed : f.plain);
    for (auto _ : state) {
        orvel::MeshContents contents;
        benchmark::DoNotOptimize(orvel::readMesh(bytes->data(), bytes->size(), true, contents));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.vertexBytes));
}

void BM_MeshReadPlainInMemory(benchmark::State& state) { readOnly(state, false); }
void BM_MeshReadCompressedInMemory(benchmark::State& state) { readOnly(state, true); }

}  // namespace

// Without UseRealTime the rates are per second of CPU time, so time spent blocked on the disk does
// not lower them.
BENCHMARK(BM_MeshLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoadPlainNoCpuCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoadCompressedNoCpuCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshReadPlainInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshReadCompressedInMemory)->Unit(benchmark::kMillisecond);
