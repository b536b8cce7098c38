/*
 * Offers two hashes over raw bytes: a 64-bit FNV-1a in plain functions and a 32-bit MurmurHash2A
 * as an object or a single call.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel {

// 64-bit FNV-1a over raw bytes.
constexpr uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnv1aPrime = 0x100000001b3ull;

// Passing an earlier result as hash continues it: "b" started from the hash of "a" equals the hash
// of "ab".
constexpr uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = kFnv1aOffsetBasis) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnv1aPrime;
    }
    return hash;
}

constexpr uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = kFnv1aOffsetBasis;
    for (char c : text) {
        // Without the cast a signed char of 0xFF would widen to 64 set bits and disagree with the
        // byte version.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv1aPrime;
    }
    return hash;
}

// Incremental MurmurHash2A (32-bit), fed with add() and closed with end().
class MurmurHash2A {
public:
    explicit MurmurHash2A(uint32_t seed = 0) { begin(seed); }

    void begin(uint32_t seed = 0);
    void add(const void* data, size_t size);
    // Hashes the object's bytes as they lie in memory, padding included.
    template <typename T>
    void add(const T& value) {
        add(&value, sizeof(T));
    }
    // Changes the running state, so call begin() before hashing another message.
    uint32_t end();

private:
    static constexpr uint32_t kM = 0x5bd1e995;
    void mixTail(const uint8_t*& data, size_t& size);

    uint32_t hash_ = 0;
    uint32_t tail_ = 0;
    uint32_t count_ = 0;
    uint32_t size_ = 0;
};

uint32_t murmurHash2A(const void* data, size_t size, uint32_t seed = 0);

}  // namespace orvel
