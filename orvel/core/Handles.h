#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace orvel {

constexpr uint16_t kInvalidHandle = 0xFFFF;

// Fixed-capacity allocator of 16-bit handles 0 … Capacity − 1. Live handles are kept densely in
// positions 0 … count − 1; freeing swaps the last live handle into the freed position, and the
// freed handle is the next one handed out. Positions from `touched` on have never been used and hold
// their own handle implicitly, so an allocator costs nothing until its handles are handed out.
template <uint16_t Capacity>
class HandleAlloc {
    static_assert(Capacity > 0 && Capacity < kInvalidHandle, "handles are 16-bit with 0xFFFF reserved");

public:
    HandleAlloc() { reset(); }

    void reset() {
        count_ = 0;
        touched_ = 0;
    }

    // Returns kInvalidHandle when every handle is in use.
    uint16_t alloc() {
        if (count_ >= Capacity) {
            return kInvalidHandle;
        }
        const uint16_t position = count_++;
        if (position == touched_) {
            dense_[position] = position;
            ++touched_;
        }
        const uint16_t handle = dense_[position];
        sparse_[handle] = position;
        return handle;
    }

    void free(uint16_t handle) {
        const uint16_t position = sparse_[handle];
        --count_;
        const uint16_t last = dense_[count_];
        dense_[count_] = handle;
        sparse_[last] = position;
        dense_[position] = last;
    }

    bool isValid(uint16_t handle) const {
        if (handle >= touched_) {
            return false;
        }
        const uint16_t position = sparse_[handle];
        return position < count_ && dense_[position] == handle;
    }

    uint16_t count() const { return count_; }
    static constexpr uint16_t capacity() { return Capacity; }
    const uint16_t* handles() const { return dense_.data(); }
    uint16_t handleAt(uint16_t position) const { return dense_[position]; }

private:
    uint16_t count_ = 0;
    uint16_t touched_ = 0;  // positions below hold a handle; so do the sparse entries of those handles
    std::array<uint16_t, Capacity> dense_;
    std::array<uint16_t, Capacity> sparse_;
};

namespace detail {

inline uint32_t handleHashMix(uint32_t key) {
    uint32_t k = key * 2246822519u;
    k = (k << 13) | (k >> 19);
    return k * 2654435761u;
}

inline uint64_t handleHashMix(uint64_t key) {
    uint64_t k = key * 0xC2B2AE3D27D4EB4Full;
    k = (k << 31) | (k >> 33);
    return k * 0x9E3779B185EBCA87ull;
}

}  // namespace detail

// Open-addressing map from a 32- or 64-bit key to a 16-bit handle with SlotCount slots and linear
// probing. An empty slot holds kInvalidHandle, and its key is never read: only the handles are set when
// the map is made or reset, which keeps a large map's keys untouched until used. Removal empties the
// slot and re-inserts the rest of its probe run, so lookups never need tombstones.
template <uint32_t SlotCount, typename Key = uint32_t>
class HandleHashMap {
    static_assert(std::is_same_v<Key, uint32_t> || std::is_same_v<Key, uint64_t>);

public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    HandleHashMap() { reset(); }

    void reset() {
        handles_.fill(kInvalidHandle);
        count_ = 0;
    }

    // Refused when the handle is invalid, the key is already present or the table is full.
    bool insert(Key key, uint16_t handle) {
        if (handle == kInvalidHandle) {
            return false;
        }
        const uint32_t first = slotOf(key);
        uint32_t slot = first;
        do {
            if (handles_[slot] == kInvalidHandle) {
                keys_[slot] = key;
                handles_[slot] = handle;
                ++count_;
                return true;
            }
            if (keys_[slot] == key) {
                return false;
            }
            slot = next(slot);
        } while (slot != first);
        return false;
    }

    uint16_t find(Key key) const {
        const uint32_t slot = findSlot(key);
        return slot == kNotFound ? kInvalidHandle : handles_[slot];
    }

    bool removeByKey(Key key) {
        const uint32_t slot = findSlot(key);
        if (slot == kNotFound) {
            return false;
        }
        removeSlot(slot);
        return true;
    }

    // Removes the entry of `key` only if it maps to `handle`; the usual way to drop the entry of a
    // record that knows its own key.
    bool removeIfMapped(Key key, uint16_t handle) {
        const uint32_t slot = findSlot(key);
        if (slot == kNotFound || handles_[slot] != handle) {
            return false;
        }
        removeSlot(slot);
        return true;
    }

    // Linear scan over every slot; kept for callers that know only the handle.
    bool removeByHandle(uint16_t handle) {
        if (handle == kInvalidHandle) {
            return false;
        }
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            if (handles_[slot] == handle) {
                removeSlot(slot);
                return true;
            }
        }
        return false;
    }

    uint32_t size() const { return count_; }
    static constexpr uint32_t slotCount() { return SlotCount; }
    uint16_t handleAtSlot(uint32_t slot) const { return handles_[slot]; }
    // Meaningful only for a slot that holds a handle.
    Key keyAtSlot(uint32_t slot) const { return keys_[slot]; }

    static uint32_t slotOf(Key key) { return static_cast<uint32_t>(detail::handleHashMix(key) % SlotCount); }

private:
    static uint32_t next(uint32_t slot) { return slot + 1 == SlotCount ? 0 : slot + 1; }

    uint32_t findSlot(Key key) const {
        const uint32_t first = slotOf(key);
        uint32_t slot = first;
        do {
            if (handles_[slot] == kInvalidHandle) {
                return kNotFound;
            }
            if (keys_[slot] == key) {
                return slot;
            }
            slot = next(slot);
        } while (slot != first);
        return kNotFound;
    }

    void removeSlot(uint32_t slot) {
        handles_[slot] = kInvalidHandle;
        --count_;
        for (uint32_t s = next(slot); handles_[s] != kInvalidHandle && s != slot; s = next(s)) {
            const Key key = keys_[s];
            const uint16_t handle = handles_[s];
            handles_[s] = kInvalidHandle;
            --count_;
            insert(key, handle);
        }
    }

    uint32_t count_ = 0;
    std::array<Key, SlotCount> keys_;
    std::array<uint16_t, SlotCount> handles_;
};

}  // namespace orvel
