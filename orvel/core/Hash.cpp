/*
 * Computes MurmurHash2A over input that arrives in pieces. Full 4-byte words are mixed straight
 * into the hash, while leftover bytes wait in the tail for the next add(). end() folds in the tail
 * and the total length, then scrambles the result.
 */
#include "orvel/core/Hash.h"

#include <cstring>

namespace orvel {

namespace {

inline void mmix(uint32_t& h, uint32_t k) {
    constexpr uint32_t m = 0x5bd1e995;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
}

}  // namespace

void MurmurHash2A::begin(uint32_t seed) {
    hash_ = seed;
    tail_ = 0;
    count_ = 0;
    size_ = 0;
}

void MurmurHash2A::mixTail(const uint8_t*& data, size_t& size) {
    // Takes bytes while a word is pending or fewer than 4 remain. Adding 3 bytes and then 6
    // completes the pending word with 1, leaves 4 for the main loop and keeps 1 in the tail.
    while (size != 0 && (size < 4 || count_ != 0)) {
        tail_ |= uint32_t(*data++) << (count_ * 8);
        ++count_;
        --size;
        if (count_ == 4) {
            mmix(hash_, tail_);
            tail_ = 0;
            count_ = 0;
        }
    }
}

void MurmurHash2A::add(const void* input, size_t size) {
    if (size == 0) {
        return;
    }
    const auto* data = static_cast<const uint8_t*>(input);
    size_ += static_cast<uint32_t>(size);
    mixTail(data, size);
    while (size >= 4) {
        uint32_t k;
        // The input may be unaligned, so the word is copied rather than read through a cast
        // pointer.
        std::memcpy(&k, data, 4);
        mmix(hash_, k);
        data += 4;
        size -= 4;
    }
    mixTail(data, size);
}

uint32_t MurmurHash2A::end() {
    mmix(hash_, tail_);
    mmix(hash_, size_);
    hash_ ^= hash_ >> 13;
    hash_ *= kM;
    hash_ ^= hash_ >> 15;
    return hash_;
}

uint32_t murmurHash2A(const void* data, size_t size, uint32_t seed) {
    MurmurHash2A hasher(seed);
    hasher.add(data, size);
    return hasher.end();
}

}  // namespace orvel
