/*
 * Each replaced operator new and both interposed lock functions add to process-wide totals if the
 * calling thread is armed, then hand the work to malloc, aligned_alloc or the next pthread
 * definition. A RealtimeScope arms its thread and remembers the totals at its start, and Seen
 * subtracts these, so the totals are never reset.
 */
#pragma once

// Counts heap allocations and mutex locks made on the current thread while a
// RealtimeScope is alive. It replaces the global operator new/delete and
// interposes pthread_mutex_lock/trylock, so include it in exactly one
// translation unit of a test executable.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace realtime_guard {

// A depth, not a flag: with two nested scopes it runs 0, 1, 2, 1, 0, so the inner one ending
// leaves the outer one counting.
inline thread_local int armed = 0;
inline std::atomic<long> allocations{0};
inline std::atomic<long> locks{0};

struct Counts {
    long allocations, locks;
};

// Arms the counters for this thread; Counts() reports what happened since.
class RealtimeScope {
public:
    RealtimeScope() : startAllocations(allocations.load()), startLocks(locks.load()) { ++armed; }
    ~RealtimeScope() { --armed; }
    // A copy would lower armed in its destructor without having raised it.
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
    Counts Seen() const { return {allocations.load() - startAllocations, locks.load() - startLocks}; }

private:
    long startAllocations, startLocks;
};

inline void* Allocate(std::size_t n) {
    if (armed) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t n, std::align_val_t a) {
    if (armed) allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64
    // = 128.
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}

template <typename Fn>
Fn RealFunction(const char* name) {
    // RTLD_NEXT searches after this object; finding the wrapper itself would recurse without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace realtime_guard

void* operator new(std::size_t n) { return realtime_guard::Allocate(n); }
void* operator new[](std::size_t n) { return realtime_guard::Allocate(n); }
// Allocate reports failure by throwing, which must become null before it reaches noexcept and
// terminates.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return realtime_guard::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return realtime_guard::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return realtime_guard::AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return realtime_guard::AllocateAligned(n, a); }
// free takes memory from both malloc and aligned_alloc. Releases are not counted, so a new/delete
// pair counts as one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    using Fn = int (*)(pthread_mutex_t*);
    static const Fn real = realtime_guard::RealFunction<Fn>("pthread_mutex_lock");
    if (realtime_guard::armed) realtime_guard::locks.fetch_add(1, std::memory_order_relaxed);
    return real(m);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    using Fn = int (*)(pthread_mutex_t*);
    static const Fn real = realtime_guard::RealFunction<Fn>("pthread_mutex_trylock");
    // Counted before the attempt, so a busy mutex counts too.
    if (realtime_guard::armed) realtime_guard::locks.fetch_add(1, std::memory_order_relaxed);
    return real(m);
}
