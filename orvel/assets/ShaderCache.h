#pragma once

// Compiled shader binaries kept between runs, so that a start whose shaders have not changed loads them
// instead of running the compiler. An entry is found by a key made of everything that decides the
// compiler's output: the compiler program's own bytes, its arguments (the defines among them), the
// source, the varying definitions and the contents of every file the source includes, followed with
// the compiler's own include rules. An entry that is damaged, or that belongs to another key, is never
// handed out: its shader is compiled again and the entry replaced.
//
// Threading: every member may be called from any thread, and several processes may share one folder.
// An entry is written to a file of its own and renamed into place, so a reader sees a whole entry or
// none, and so is the compiler's digest; in memory that digest is kept under a lock.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class ShaderCache {
public:
    // Two independent hashes of the same key material: the first names the entry's file, the second
    // tells an entry of this key from one of another key that landed under the same name.
    struct Key {
        uint64_t name = 0;
        uint32_t check = 0;
        bool operator==(const Key& other) const { return name == other.name && check == other.check; }
        bool operator!=(const Key& other) const { return !(*this == other); }
    };

    // The folder is made when the first entry is stored.
    explicit ShaderCache(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // The key of one compile, or none when a file it reads cannot be read (the compile then runs and
    // reports the fault itself). A missing varying definitions file is part of the key as missing.
    std::optional<Key> keyOf(const std::filesystem::path& compiler, const std::vector<std::string>& arguments,
                             const std::filesystem::path& source, const std::filesystem::path& varyingDef,
                             const std::vector<std::filesystem::path>& includeFolders);

    // The binary stored under `key`; none when there is no entry, or when the entry is damaged or
    // foreign (logged as a warning with the file and the reason).
    std::optional<std::vector<uint8_t>> find(const Key& key) const;

    // Stores `binary` under `key`, replacing any entry there. False (and logged) when it cannot be
    // written; the game runs on without the entry.
    bool store(const Key& key, const std::vector<uint8_t>& binary) const;

    // The file an entry of `key` is kept in.
    std::filesystem::path entryPath(const Key& key) const;

private:
    // The digest of the compiler program's bytes, read again only when its path, size or time changes;
    // kept in the folder's "compiler.digest" between runs.
    std::optional<uint64_t> compilerDigest(const std::filesystem::path& compiler);

    std::filesystem::path folder_;
    std::mutex compilerMutex_;
    std::filesystem::path compilerPath_;
    uintmax_t compilerSize_ = 0;
    std::filesystem::file_time_type compilerTime_;
    uint64_t compilerDigest_ = 0;
    bool compilerKnown_ = false;
};

}  // namespace orvel
