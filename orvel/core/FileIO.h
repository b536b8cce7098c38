#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// Sequential binary reader over a file. Reads past the end return fewer bytes, never garbage.
class FileReader {
public:
    FileReader() = default;
    ~FileReader() { close(); }
    // Two copies would both close the same stream. Deleting the copies also leaves the class
    // without moves.
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Returns the number of bytes read.
    size_t read(void* data, size_t size);
    // Fills value with raw bytes in the machine's own layout, so T must be trivially copyable. On
    // false, value may be partly overwritten.
    template <typename T>
    bool read(T& value) {
        return read(&value, sizeof(T)) == sizeof(T);
    }

    bool seek(int64_t offset, int whence = SEEK_SET);
    int64_t tell() const;
    int64_t size() const;

private:
    std::FILE* file_ = nullptr;
};

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool open(const std::filesystem::path& path, bool append = false);
    // Creates the file, and fails where it exists already: of two processes that pick one new name at
    // once, one gets the file and the other tries another name.
    bool openNew(const std::filesystem::path& path);
    // False when the bytes still buffered could not be written (a full disk often shows only here).
    bool close();
    // Hands what is buffered to the system, so that a process that dies next keeps it in the file.
    bool flush();
    bool isOpen() const { return file_ != nullptr; }

    // Returns the number of bytes stdio accepted; they may stay in its buffer until close().
    size_t write(const void* data, size_t size);
    template <typename T>
    bool write(const T& value) {
        return write(&value, sizeof(T)) == sizeof(T);
    }

private:
    std::FILE* file_ = nullptr;
};

// Whole-file helpers. readFile refuses files larger than maxSize.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, uint64_t maxSize = uint64_t(1) << 31);
std::optional<std::string> readTextFile(const std::filesystem::path& path, uint64_t maxSize = uint64_t(1) << 31);
// True only when every byte was written and the file closed. It writes `path` in place: a file that must
// stay whole when the write fails goes through writeFileReplacing (ReplacingFile.h).
bool writeFile(const std::filesystem::path& path, const void* data, size_t size);

}  // namespace orvel
