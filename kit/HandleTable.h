#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kit::detail {

// A backend's table of one kind of object: an entry for every handle up to the kind's capacity, made
// 64 at a time when a handle in their range is first used. Tables sized for thousands of handles cost
// nothing at start for the handles a game never makes, and entries never move. A const lookup of an
// entry never made sees a default one. Application thread (the backend's).
template <class T, uint32_t Capacity>
class HandleTable {
public:
    T& operator[](size_t handle) {
        std::unique_ptr<T[]>& block = blocks_[handle / kBlockSize];
        if (!block) block = std::make_unique<T[]>(kBlockSize);
        return block[handle % kBlockSize];
    }
    const T& operator[](size_t handle) const {
        static const T kNeverMade{};
        const std::unique_ptr<T[]>& block = blocks_[handle / kBlockSize];
        return block ? block[handle % kBlockSize] : kNeverMade;
    }

private:
    static constexpr uint32_t kBlockSize = 64;
    std::array<std::unique_ptr<T[]>, (Capacity + kBlockSize - 1) / kBlockSize> blocks_;
};

}  // namespace kit::detail
