/*
 * Wraps C stdio streams in owners that close them, and builds whole-file reading and writing on
 * top. Each object holds at most one stream, and opening again closes the previous one first.
 * Calls on a closed object fail quietly with false, 0 or -1, except that closing a closed writer
 * succeeds. The whole-file helpers use a local reader or writer, so every early return still
 * closes the file.
 */
#include "orvel/core/FileIO.h"

namespace orvel {

bool FileReader::open(const std::filesystem::path& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

void FileReader::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

size_t FileReader::read(void* data, size_t size) {
    if (file_ == nullptr || size == 0) {
        return 0;
    }
    return std::fread(data, 1, size, file_);
}

bool FileReader::seek(int64_t offset, int whence) { return file_ != nullptr && fseeko(file_, offset, whence) == 0; }

int64_t FileReader::tell() const { return file_ != nullptr ? ftello(file_) : -1; }

int64_t FileReader::size() const {
    if (file_ == nullptr) {
        return -1;
    }
    // Finds the size by seeking to the end, then puts the position back so that a read in progress
    // is not disturbed.
    const int64_t current = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    const int64_t end = ftello(file_);
    fseeko(file_, current, SEEK_SET);
    return end;
}

bool FileWriter::open(const std::filesystem::path& path, bool append) {
    close();
    file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    return file_ != nullptr;
}

bool FileWriter::openNew(const std::filesystem::path& path) {
    close();
    // The "x" makes creation exclusive: fopen fails if the file exists, with no gap between check
    // and creation.
    file_ = std::fopen(path.c_str(), "wbx");
    return file_ != nullptr;
}

bool FileWriter::close() {
    if (file_ == nullptr) return true;
    // The stream is closed even when the flush fails, and either failure is reported. The
    // destructor discards this result, so callers who need it must close explicitly.
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

bool FileWriter::flush() { return file_ != nullptr && std::fflush(file_) == 0; }

size_t FileWriter::write(const void* data, size_t size) {
    if (file_ == nullptr || size == 0) {
        return 0;
    }
    return std::fwrite(data, 1, size, file_);
}

std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, uint64_t maxSize) {
    FileReader reader;
    if (!reader.open(path)) {
        return std::nullopt;
    }
    const int64_t size = reader.size();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size < 0 || uint64_t(size) > maxSize) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A file that yields fewer bytes than its measured size counts as a failure; an empty file
    // gives an empty vector.
    if (reader.read(bytes.data(), bytes.size()) != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readTextFile(const std::filesystem::path& path, uint64_t maxSize) {
    auto bytes = readFile(path, maxSize);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    FileWriter writer;
    if (!writer.open(path)) {
        return false;
    }
    const bool written = size == 0 || writer.write(data, size) == size;
    // close() stands first so that it runs, and its result counts, even after a short write.
    return writer.close() && written;
}

}  // namespace orvel
