#pragma once

// Counts the heap allocations, releases and lock acquisitions the calling
// thread makes while a RealtimeProbe is armed on it, to show that
// audio-thread code does none. Other threads (the test framework's, the
// plug-in's background work) are not counted.
//
// Link the realtime_probe object library into the test executable: it
// replaces the allocator (malloc and its family, operator new and delete;
// under AddressSanitizer the sanitizer's allocation hooks stand in) and
// interposes the pthread lock entry points and the guard of function-local
// statics, forwarding to the real ones. An executable that loads a module
// with dlopen exports them (ENABLE_EXPORTS) so the module's calls are
// counted too.

#include <cstddef>

namespace rtprobe {

struct Counts {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t allocatedBytes = 0;
    std::size_t locks = 0;
};

// What the calling thread has done while armed, ever.
Counts ThreadCounts() noexcept;
void Arm(bool armed) noexcept;

// Counts what the calling thread does between construction and Stop() (or
// destruction).
class RealtimeProbe {
public:
    RealtimeProbe() noexcept : start_(ThreadCounts()) { Arm(true); }
    ~RealtimeProbe() { Stop(); }
    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    void Stop() noexcept {
        if (stopped_) return;
        Arm(false);
        end_ = ThreadCounts();
        stopped_ = true;
    }
    std::size_t Allocations() const noexcept { return Now().allocations - start_.allocations; }
    std::size_t Frees() const noexcept { return Now().frees - start_.frees; }
    std::size_t AllocatedBytes() const noexcept { return Now().allocatedBytes - start_.allocatedBytes; }
    std::size_t Locks() const noexcept { return Now().locks - start_.locks; }

private:
    Counts Now() const noexcept { return stopped_ ? end_ : ThreadCounts(); }
    Counts start_;
    Counts end_;
    bool stopped_ = false;
};

// What the calling thread does inside `f`.
template <typename F>
Counts Measure(F&& f) {
    RealtimeProbe probe;
    f();
    probe.Stop();
    return {probe.Allocations(), probe.Frees(), probe.AllocatedBytes(), probe.Locks()};
}

}  // namespace rtprobe
