#include "orvel/physics/BulletShapeFile.h"

#include <BulletFileLoader/btBulletFile.h>
#include <LinearMath/btSerializer.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <btBulletWorldImporter.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "orvel/core/FileIO.h"

// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace orvel {

namespace {

constexpr auto kChildTimeout = std::chrono::seconds(10);
constexpr size_t kMaxLaunderedSize = size_t(256) << 20;
// The child's exit codes: the shape was sent, the file did not parse, it holds no shape that is read.
constexpr int kChildSentShape = 0;
constexpr int kChildMalformed = 1;
constexpr int kChildUnsupported = 2;

// Gives access to the single-shape conversion and lets the caller keep the converted shape while
// everything else the importer made is freed.
class SingleShapeImporter final : public btBulletWorldImporter {
public:
    SingleShapeImporter() : btBulletWorldImporter(nullptr) { setVerboseMode(0); }
    ~SingleShapeImporter() override { deleteAllData(); }

    btCollisionShape* convertAndTake(btCollisionShapeData* data) {
        btCollisionShape* shape = convertCollisionShape(data);
        if (shape != nullptr) {
            m_allocatedCollisionShapes.remove(shape);
        }
        return shape;
    }
};

bool isSupportedShapeType(int type) {
    switch (type) {
        case BOX_SHAPE_PROXYTYPE:
        case CONVEX_HULL_SHAPE_PROXYTYPE:
        case SPHERE_SHAPE_PROXYTYPE:
        case MULTI_SPHERE_SHAPE_PROXYTYPE:
        case CONE_SHAPE_PROXYTYPE:
        case CYLINDER_SHAPE_PROXYTYPE:
        case CAPSULE_SHAPE_PROXYTYPE:
        case STATIC_PLANE_PROXYTYPE: return true;
        default: return false;
    }
}

// Parses a Bullet file and converts its first collision shape; `why` says why there is none. Bullet's
// parser trusts its input, so this runs on untrusted bytes only inside a child process (see
// readBulletShape).
btCollisionShape* convertFirstShape(const char* data, size_t size, LoadFailure& why) {
    std::vector<char> buffer(data, data + size);
    bParse::btBulletFile file(buffer.data(), static_cast<int>(buffer.size()));
    why = LoadFailure::Malformed;
    if ((file.getFlags() & bParse::FD_OK) == 0) {
        return nullptr;
    }
    file.parse(0);
    if ((file.getFlags() & bParse::FD_OK) == 0) {
        return nullptr;
    }
    why = LoadFailure::Unsupported;
    if (file.m_collisionShapes.size() == 0) {
        return nullptr;
    }
    auto* shapeData = reinterpret_cast<btCollisionShapeData*>(file.m_collisionShapes[0]);
    if (shapeData == nullptr || !isSupportedShapeType(shapeData->m_shapeType)) {
        return nullptr;
    }
    SingleShapeImporter importer;
    btCollisionShape* shape = importer.convertAndTake(shapeData);
    why = shape != nullptr ? LoadFailure::None : LoadFailure::Malformed;
    return shape;
}

// The header names the format ("BULLET", '_' or '-' for 4- or 8-byte pointers, 'v' or 'V' for
// little or big endian, three version digits); the chunks that follow must all lie inside the file
// and include the type description ("DNA1"), ending with the end chunk ("ENDB") or exactly at the end
// of the last chunk. Anything else is not a complete Bullet file.
LoadStatus isCompleteBulletFile(const char* data, size_t size) {
    if (size < 12 || std::memcmp(data, "BULLET", 6) != 0) {
        return LoadFailure::WrongFormat;
    }
    if (size > size_t(INT_MAX)) {
        return LoadFailure::TooLarge;
    }
    const char pointerSize = data[7], byteOrder = data[8];
    if ((pointerSize != '_' && pointerSize != '-') || (byteOrder != 'v' && byteOrder != 'V')) {
        return LoadFailure::WrongFormat;
    }
    // Chunk header: code, length, old pointer, DNA index, count.
    const size_t headerSize = pointerSize == '-' ? 24 : 20;
    size_t position = 12;
    bool described = false;
    while (position + headerSize <= size) {
        const auto* length = reinterpret_cast<const uint8_t*>(data + position + 4);
        const uint32_t raw = byteOrder == 'v' ? uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                                                    uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24
                                              : uint32_t(length[3]) | uint32_t(length[2]) << 8 |
                                                    uint32_t(length[1]) << 16 | uint32_t(length[0]) << 24;
        if (std::memcmp(data + position, "ENDB", 4) == 0) {
            return described ? LoadStatus() : LoadFailure::Malformed;
        }
        if (raw > uint32_t(INT_MAX) || size - position - headerSize < raw) {
            return LoadFailure::Truncated;
        }
        described = described || std::memcmp(data + position, "DNA1", 4) == 0;
        position += headerSize + raw;
    }
    if (position != size) {
        return LoadFailure::Truncated;
    }
    return described ? LoadStatus() : LoadFailure::Malformed;
}

// Runs the conversion in a child process, which sends the shape back re-serialised by Bullet itself.
// A file that crashes or hangs the parser only ends the child. `why` says why nothing came back.
std::optional<std::vector<char>> launderInChild(const char* data, size_t size, LoadFailure& why) {
    why = LoadFailure::OutOfMemory;
    int fds[2];
    // Close-on-exec: a process started meanwhile by another thread (the shader compiler) must not
    // inherit the write end and hold the read back from its end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        // A crash here must end only this process, quietly: no handlers inherited from the parent
        // (a fuzzer's or a sanitizer's) may treat it as the parent's crash.
        if (__sanitizer_set_death_callback != nullptr) {
            __sanitizer_set_death_callback(nullptr);
        }
        for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
            signal(signalNumber, SIG_DFL);
        }
        LoadFailure failure = LoadFailure::None;
        btCollisionShape* shape = convertFirstShape(data, size, failure);
        int status = failure == LoadFailure::Unsupported ? kChildUnsupported : kChildMalformed;
        if (shape != nullptr) {
            btDefaultSerializer serializer;
            serializer.startSerialization();
            shape->serializeSingleShape(&serializer);
            serializer.finishSerialization();
            const auto* bytes = reinterpret_cast<const char*>(serializer.getBufferPointer());
            size_t left = size_t(serializer.getCurrentBufferSize());
            status = kChildSentShape;
            while (left > 0) {
                const ssize_t written = write(fds[1], bytes, left);
                if (written <= 0) {
                    status = kChildMalformed;
                    break;
                }
                bytes += written;
                left -= size_t(written);
            }
        }
        close(fds[1]);
        _exit(status);
    }
    close(fds[1]);
    std::vector<char> result;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    char chunk[65536];
    for (;;) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller{fds[0], POLLIN, 0};
        const int ready = remaining.count() > 0 ? poll(&poller, 1, int(remaining.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t got = read(fds[0], chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (result.size() + size_t(got) > kMaxLaunderedSize) {
            timedOut = true;
            break;
        }
        result.insert(result.end(), chunk, chunk + got);
    }
    close(fds[0]);
    if (timedOut) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A crash or a hang of the parser means the file is broken.
    why = WIFEXITED(status) && WEXITSTATUS(status) == kChildUnsupported ? LoadFailure::Unsupported
                                                                        : LoadFailure::Malformed;
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != kChildSentShape || result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::shared_ptr<btCollisionShape> readBulletShape(const void* data, size_t size, LoadStatus* status) {
    // Says why, for a caller that asks, and gives nothing.
    auto fail = [status](LoadStatus why) {
        if (status != nullptr) *status = why;
        return nullptr;
    };
    if (status != nullptr) *status = LoadStatus();
    const auto* bytes = static_cast<const char*>(data);
    if (data == nullptr) {
        return fail(LoadFailure::WrongFormat);
    }
    if (const LoadStatus complete = isCompleteBulletFile(bytes, size); !complete) {
        return fail(complete);
    }
    LoadFailure why = LoadFailure::None;
    auto laundered = launderInChild(bytes, size, why);
    if (!laundered) {
        return fail(why);
    }
    // Written by Bullet's own serialiser from a valid shape: safe to parse here.
    btCollisionShape* shape = convertFirstShape(laundered->data(), laundered->size(), why);
    if (shape == nullptr) {
        return fail(why);
    }
    return std::shared_ptr<btCollisionShape>(shape);
}

std::shared_ptr<btCollisionShape> readBulletShapeFile(const std::filesystem::path& path, LoadStatus* status) {
    auto bytes = readFile(path, uint64_t(INT_MAX));
    if (!bytes) {
        if (status != nullptr) *status = fileReadFailure(path, uint64_t(INT_MAX));
        return nullptr;
    }
    return readBulletShape(bytes->data(), bytes->size(), status);
}

}  // namespace orvel
