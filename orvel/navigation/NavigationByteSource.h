#pragma once

// Where a navigation mesh file's reader takes its bytes from: the file itself, read as it goes, or its
// bytes already in memory. Both readers go through the same steps, so they agree down to the reason a
// file is refused. Internal to orvel/navigation.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "orvel/core/FileIO.h"

namespace orvel {

class NavigationByteSource {
public:
    virtual ~NavigationByteSource() = default;
    // Reads exactly `size` bytes into `out`; false, having read what there was, when fewer are left.
    virtual bool read(void* out, size_t size) = 0;
    // The bytes not read yet.
    virtual uint64_t remaining() const = 0;
};

class NavigationMemorySource final : public NavigationByteSource {
public:
    explicit NavigationMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool read(void* out, size_t size) override {
        if (size > remaining()) return false;
        std::memcpy(out, bytes_.data() + offset_, size);
        offset_ += size;
        return true;
    }
    uint64_t remaining() const override { return bytes_.size() - offset_; }

private:
    std::span<const uint8_t> bytes_;
    size_t offset_ = 0;
};

class NavigationFileSource final : public NavigationByteSource {
public:
    // `reader` stands `remaining` bytes before the file's end.
    NavigationFileSource(FileReader& reader, uint64_t remaining) : reader_(reader), remaining_(remaining) {}
    bool read(void* out, size_t size) override {
        if (size > remaining_) return false;
        const size_t got = reader_.read(out, size);
        remaining_ -= got;
        return got == size;
    }
    uint64_t remaining() const override { return remaining_; }

private:
    FileReader& reader_;
    uint64_t remaining_;
};

}  // namespace orvel
