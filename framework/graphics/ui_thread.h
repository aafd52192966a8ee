#pragma once

namespace morvelt::fw {

// Which thread is the host's UI thread. The editor marks it when it opens;
// code that may be called on other threads (a state recall on the host's
// loader thread) asks before it touches the editor, and defers its work to
// the UI thread otherwise.
void MarkUiThread() noexcept;
// True on the thread last marked; false on every other thread and before
// any thread was marked.
bool OnUiThread() noexcept;
// True once some thread was marked: before that no editor ever opened.
bool UiThreadKnown() noexcept;

}  // namespace morvelt::fw

#include <atomic>

namespace morvelt::fw {

// Work for the UI thread that may be asked for on any thread: the asker
// acts at once when it is on the UI thread, else leaves a flag that the
// UI thread takes later (from its idle routine or the next frame).
class DeferredUiRequest {
public:
    // True when the caller is on the UI thread and should do the work now;
    // otherwise the request is remembered and false returned.
    bool ActNowOrDefer() noexcept {
        if (OnUiThread()) return true;
        pending_.store(true, std::memory_order_release);
        return false;
    }
    // UI thread: true once when a request was deferred since the last call.
    bool TakeDeferred() noexcept { return pending_.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> pending_{false};
};

}  // namespace morvelt::fw
