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

}  // namespace morvelt::fw
