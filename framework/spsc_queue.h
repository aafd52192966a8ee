#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace morvelt::fw {

// A fixed-size single-producer, single-consumer queue of trivially copyable
// items. One thread may Push, one other thread may Pop; neither blocks,
// allocates or locks. Holds Capacity - 1 items (one slot always stays empty).
template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Capacity >= 2);

public:
    // Producer side. False (item dropped) when the queue is full.
    bool Push(const T& item) noexcept {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t next = (w + 1) % Capacity;
        if (next == read_.load(std::memory_order_acquire)) return false;
        slots_[w] = item;
        write_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side. False when the queue is empty.
    bool Pop(T& item) noexcept {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        item = slots_[r];
        read_.store((r + 1) % Capacity, std::memory_order_release);
        return true;
    }

    bool Empty() const noexcept {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

private:
    std::array<T, Capacity> slots_{};
    alignas(64) std::atomic<std::size_t> write_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace morvelt::fw
