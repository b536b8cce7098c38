#include "orvel/assets/ShaderCache.h"

#include <cstring>
#include <system_error>

#include "kit/ShaderBinary.h"
#include "orvel/assets/ShaderIncludes.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/Hash.h"
#include "orvel/core/Log.h"
#include "orvel/core/ReplacingFile.h"

namespace orvel {

namespace {

// Entry file layout (native byte order; an entry is only ever read on the machine that wrote it):
//   char[4] kEntryMagic, u32 kEntryVersion, u64 key name, u32 key check, u32 binary size,
//   u64 FNV-1a of the binary, then the binary.
constexpr char kEntryMagic[4] = {'O', 'S', 'C', 'E'};
constexpr uint32_t kEntryVersion = 1;
constexpr size_t kEntryHeaderSize = 4 + 4 + 8 + 4 + 4 + 8;
// What the key material starts with: a change to how keys are made invalidates every entry.
constexpr const char* kKeyMaterialTag = "orvel shader cache key 1";
// No compiled shader comes near this; a larger entry is damaged.
constexpr uint64_t kMaxEntrySize = uint64_t(64) << 20;
// The compiler's digest from the last run: its path, size and time, one to a line, then the digest.
constexpr const char* kCompilerMemoFile = "compiler.digest";
constexpr uint64_t kMaxCompilerMemoSize = 1u << 16;
constexpr size_t kDigestHexDigits = 16;

// Feeds both hashes of a key with length-prefixed fields, so that "ab"+"c" and "a"+"bc" differ.
class KeyDigest {
public:
    void field(const void* data, size_t size) {
        const uint64_t length = size;
        raw(&length, sizeof(length));
        raw(data, size);
    }
    void field(const std::string& text) { field(text.data(), text.size()); }
    void field(uint64_t value) { field(&value, sizeof(value)); }
    ShaderCache::Key key() { return {name_, check_.end()}; }

private:
    void raw(const void* data, size_t size) {
        name_ = fnv1a64(data, size, name_);
        check_.add(data, size);
    }
    uint64_t name_ = kFnv1aOffsetBasis;
    MurmurHash2A check_;
};

// Adds `file` and, depth first in the compiler's order, every file it includes; false when one of them
// cannot be read or found.
bool addSourceFile(KeyDigest& digest, const std::filesystem::path& file, int depth,
                   const std::vector<std::filesystem::path>& includeFolders,
                   const std::filesystem::path& sourceFolder) {
    if (depth > kMaxShaderIncludeDepth) return false;
    const std::optional<std::string> text = readTextFile(file);
    if (!text) return false;
    digest.field(file.string());
    digest.field(*text);
    size_t begin = 0;
    while (begin < text->size()) {
        size_t end = text->find('\n', begin);
        if (end == std::string::npos) end = text->size();
        if (const std::optional<ShaderInclude> include = parseShaderInclude(text->substr(begin, end - begin))) {
            const std::filesystem::path found =
                findShaderInclude(*include, file.parent_path(), includeFolders, sourceFolder);
            if (found.empty() || !addSourceFile(digest, found, depth + 1, includeFolders, sourceFolder)) {
                return false;
            }
        }
        begin = end + 1;
    }
    return true;
}

template <typename T>
void put(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <typename T>
T take(const std::vector<uint8_t>& in, size_t& offset) {
    T value;
    std::memcpy(&value, in.data() + offset, sizeof(T));
    offset += sizeof(T);
    return value;
}

std::string hexName(uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kDigestHexDigits, '0');
    for (int i = int(kDigestHexDigits) - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 0xf];
    return text;
}

// The value of hexName's text; none for anything else.
std::optional<uint64_t> parseHexName(const std::string& text) {
    if (text.size() != kDigestHexDigits) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | uint64_t(digit);
    }
    return value;
}

}  // namespace

ShaderCache::ShaderCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ShaderCache::entryPath(const Key& key) const { return folder_ / (hexName(key.name) + ".bin"); }

std::optional<uint64_t> ShaderCache::compilerDigest(const std::filesystem::path& compiler) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(compiler, error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(compiler, error);
    if (error) return std::nullopt;
    std::lock_guard<std::mutex> lock(compilerMutex_);
    if (compilerKnown_ && compilerPath_ == compiler && compilerSize_ == size && compilerTime_ == time) {
        return compilerDigest_;
    }
    // The last run's digest, kept with the compiler's path, size and time: reading a compiler of
    // megabytes costs every start tens of milliseconds.
    const std::string stamp = std::filesystem::absolute(compiler, error).string() + "\n" + std::to_string(size) + "\n" +
                              std::to_string(time.time_since_epoch().count()) + "\n";
    const std::filesystem::path memoPath = folder_ / kCompilerMemoFile;
    if (const std::optional<std::string> memo = readTextFile(memoPath, kMaxCompilerMemoSize);
        memo && memo->size() == stamp.size() + kDigestHexDigits + 1 && memo->compare(0, stamp.size(), stamp) == 0) {
        const std::optional<uint64_t> digest = parseHexName(memo->substr(stamp.size(), kDigestHexDigits));
        if (digest && (*memo)[memo->size() - 1] == '\n') {
            compilerDigest_ = *digest;
            compilerPath_ = compiler;
            compilerSize_ = size;
            compilerTime_ = time;
            compilerKnown_ = true;
            return compilerDigest_;
        }
    }
    const std::optional<std::vector<uint8_t>> bytes = readFile(compiler);
    if (!bytes) return std::nullopt;
    compilerDigest_ = fnv1a64(bytes->data(), bytes->size());
    const std::string memo = stamp + hexName(compilerDigest_) + "\n";
    // Unwritten, it costs the next start one more read of the compiler.
    std::filesystem::create_directories(folder_, error);
    writeFileReplacing(memoPath, std::span(reinterpret_cast<const uint8_t*>(memo.data()), memo.size()), FileSync::Lazy);
    compilerPath_ = compiler;
    compilerSize_ = size;
    compilerTime_ = time;
    compilerKnown_ = true;
    return compilerDigest_;
}

std::optional<ShaderCache::Key> ShaderCache::keyOf(const std::filesystem::path& compiler,
                                                   const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& source,
                                                   const std::filesystem::path& varyingDef,
                                                   const std::vector<std::filesystem::path>& includeFolders) {
    const std::optional<uint64_t> compilerBytes = compilerDigest(compiler);
    if (!compilerBytes) return std::nullopt;
    KeyDigest digest;
    digest.field(std::string(kKeyMaterialTag));
    digest.field(uint64_t(kit::kShaderBinaryVersion));
    digest.field(*compilerBytes);
    digest.field(uint64_t(arguments.size()));
    for (const std::string& argument : arguments) digest.field(argument);
    if (!addSourceFile(digest, source, 0, includeFolders, source.parent_path())) return std::nullopt;
    // The compiler reads the varying definitions beside the source when it is given none.
    const std::filesystem::path varyings = varyingDef.empty() ? source.parent_path() / "varying.def.sc" : varyingDef;
    digest.field(varyings.string());
    std::error_code error;
    if (std::filesystem::exists(varyings, error)) {
        const std::optional<std::string> text = readTextFile(varyings);
        if (!text) return std::nullopt;
        digest.field(uint64_t(1));
        digest.field(*text);
    } else {
        digest.field(uint64_t(0));
    }
    return digest.key();
}

std::optional<std::vector<uint8_t>> ShaderCache::find(const Key& key) const {
    const std::filesystem::path path = entryPath(key);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    const std::optional<std::vector<uint8_t>> entry = readFile(path, kMaxEntrySize);
    const auto ignore = [&](const char* reason) -> std::optional<std::vector<uint8_t>> {
        logf(LogLevel::Warning, "ShaderCache: ignoring %s: %s", path.string().c_str(), reason);
        return std::nullopt;
    };
    if (!entry) return ignore("unreadable");
    if (entry->size() < kEntryHeaderSize || std::memcmp(entry->data(), kEntryMagic, sizeof(kEntryMagic)) != 0) {
        return ignore("not a cache entry");
    }
    size_t offset = sizeof(kEntryMagic);
    if (take<uint32_t>(*entry, offset) != kEntryVersion) return ignore("unknown version");
    Key stored;
    stored.name = take<uint64_t>(*entry, offset);
    stored.check = take<uint32_t>(*entry, offset);
    if (stored != key) return ignore("entry of another key");
    const uint32_t size = take<uint32_t>(*entry, offset);
    const uint64_t checksum = take<uint64_t>(*entry, offset);
    if (entry->size() - kEntryHeaderSize != size) return ignore("truncated");
    std::vector<uint8_t> binary(entry->begin() + std::ptrdiff_t(kEntryHeaderSize), entry->end());
    if (fnv1a64(binary.data(), binary.size()) != checksum) return ignore("checksum mismatch");
    if (!kit::readShaderBinary(binary.data(), binary.size())) return ignore("not a shader binary");
    return binary;
}

bool ShaderCache::store(const Key& key, const std::vector<uint8_t>& binary) const {
    const std::filesystem::path path = entryPath(key);
    // Sized first and filled by copies: GCC's optimiser takes inserts into a reserved empty vector for
    // writes past its end (a false -Wstringop-overflow at -O2).
    std::vector<uint8_t> entry(sizeof(kEntryMagic));
    std::memcpy(entry.data(), kEntryMagic, sizeof(kEntryMagic));
    entry.reserve(kEntryHeaderSize + binary.size());
    put(entry, kEntryVersion);
    put(entry, key.name);
    put(entry, key.check);
    put(entry, uint32_t(binary.size()));
    put(entry, fnv1a64(binary.data(), binary.size()));
    entry.insert(entry.end(), binary.begin(), binary.end());
    // Threads and processes storing one entry at once each write a temporary of their own.
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (const WriteStatus written = writeFileReplacing(path, entry, FileSync::Lazy); !written) {
        logf(LogLevel::Warning, "ShaderCache: storing %s failed: %s", path.string().c_str(), written.reason());
        return false;
    }
    return true;
}

}  // namespace orvel
