/*
 * Keeps the marked UI thread's id in one atomic; a default-constructed id stands for "none marked
 * yet", and a later mark replaces the earlier one.
 */
#include "framework/graphics/ui_thread.h"

#include <atomic>
#include <thread>

namespace morvelt::fw {
namespace {

std::atomic<std::thread::id> gUiThread{};

}  // namespace

void MarkUiThread() noexcept { gUiThread.store(std::this_thread::get_id(), std::memory_order_release); }

bool UiThreadKnown() noexcept { return gUiThread.load(std::memory_order_acquire) != std::thread::id(); }

bool OnUiThread() noexcept {
    // Loaded once so that both comparisons use the same mark.
    const std::thread::id marked = gUiThread.load(std::memory_order_acquire);
    return marked != std::thread::id() && marked == std::this_thread::get_id();
}

}  // namespace morvelt::fw
