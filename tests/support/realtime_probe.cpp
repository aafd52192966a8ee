// The counting allocator and lock entry points behind realtime_probe.h.
#include "support/realtime_probe.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace rtprobe {
namespace {

// Constant-initialised: reading it never allocates, even inside malloc.
struct ThreadState {
    int armed;  // nesting depth of the armed probes
    // Running totals that nothing here resets, so the cost of a stretch of code is the difference
    // between two snapshots.
    Counts counts;
};
// One per thread, so the work of other threads never shows in a probe and the counters need no
// atomics.
thread_local ThreadState tState{};

inline void CountAllocation(std::size_t bytes) noexcept {
    if (tState.armed > 0) {
        ++tState.counts.allocations;
        tState.counts.allocatedBytes += bytes;
    }
}
inline void CountFree() noexcept {
    if (tState.armed > 0) ++tState.counts.frees;
}
inline void CountLock() noexcept {
    if (tState.armed > 0) ++tState.counts.locks;
}

// The real entry point behind an interposed one, looked up through a plain
// atomic slot (a function-local static would itself take the guard lock).
template <typename Fn>
Fn Real(std::atomic<void*>& slot, const char* name) noexcept {
    void* p = slot.load(std::memory_order_acquire);
    if (p == nullptr) {
        // RTLD_NEXT skips the definition in this object and finds the one behind it; a plain
        // lookup could return the wrapper itself and recurse. Two threads may both get here, but
        // they store the same address.
        p = dlsym(RTLD_NEXT, name);
        slot.store(p, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(p);
}

}  // namespace

Counts ThreadCounts() noexcept { return tState.counts; }

// Calls must pair up on the same thread. After two true and one false the depth is 1 and counting
// goes on; a surplus false leaves -1, and the next true then only reaches 0 and counts nothing.
void Arm(bool armed) noexcept { tState.armed += armed ? 1 : -1; }

}  // namespace rtprobe

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime owns the allocator; it calls these (weak in the
// runtime) on every allocation and release, operator new included.
extern "C" {
void __sanitizer_malloc_hook(const volatile void*, std::size_t size) { rtprobe::CountAllocation(size); }
void __sanitizer_free_hook(const volatile void*) { rtprobe::CountFree(); }
}
#else
extern "C" {
// The C library's own names for its allocator. Calling them directly avoids dlsym here, which may
// itself allocate and so re-enter malloc.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    // Counted before the call, so a request that fails counts as well.
    rtprobe::CountAllocation(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    rtprobe::CountAllocation(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    // Counts as one allocation of the full new size and no free, whether or not the block moves:
    // growing 64 bytes to 256 adds 256.
    rtprobe::CountAllocation(n);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    rtprobe::CountAllocation(n);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    rtprobe::CountAllocation(n);
    return __libc_memalign(alignment, n);
}
void* valloc(std::size_t n) {
    rtprobe::CountAllocation(n);
    return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
    rtprobe::CountAllocation(n);
    return __libc_pvalloc(n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    rtprobe::CountAllocation(n);
    // Accepts powers of two no smaller than a pointer: 24 & 23 is 16, so 24 is refused, while 32 &
    // 31 is 0. Errors are returned, and the caller's pointer is left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    // Releasing null does nothing, so it is not counted.
    if (p != nullptr) rtprobe::CountFree();
    __libc_free(p);
}
}

namespace {

void* NewBytes(std::size_t n) {
    rtprobe::CountAllocation(n);
    // Goes past the malloc above, which would count the request a second time. A size of zero asks
    // for one byte, because operator new must return a non-null pointer, but it is counted as zero
    // bytes.
    if (void* p = __libc_malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
void* NewAligned(std::size_t n, std::align_val_t a) {
    rtprobe::CountAllocation(n);
    if (void* p = __libc_memalign(static_cast<std::size_t>(a), n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// Serves plain, array, sized and aligned deletes alike, since blocks from memalign are released by
// the same free.
void DeleteBytes(void* p) noexcept {
    if (p != nullptr) rtprobe::CountFree();
    __libc_free(p);
}

}  // namespace

void* operator new(std::size_t n) { return NewBytes(n); }
void* operator new[](std::size_t n) { return NewBytes(n); }
// Does not use NewBytes: its bad_alloc would leave a noexcept function and end the process, where
// callers expect null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    rtprobe::CountAllocation(n);
    return __libc_malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    rtprobe::CountAllocation(n);
    return __libc_malloc(n != 0 ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void operator delete(void* p) noexcept { DeleteBytes(p); }
void operator delete[](void* p) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { DeleteBytes(p); }
#endif

// Lock entry points: counted, then passed on to the C library's own.
extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    rtprobe::CountLock();
    // Constant-initialised, so the compiler needs no guard for it. Each wrapper has a slot of its
    // own, as a slot caches one function's address.
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_lock")(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    // Counts the attempt, whether or not the lock is obtained.
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_trylock")(m);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    // Shared locks count like exclusive ones; all the wrappers feed one total.
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(pthread_rwlock_t*)>(slot, "pthread_rwlock_rdlock")(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(pthread_rwlock_t*)>(slot, "pthread_rwlock_wrlock")(l);
}

int pthread_spin_lock(pthread_spinlock_t* l) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(pthread_spinlock_t*)>(slot, "pthread_spin_lock")(l);
}

// The first pass through a function-local static takes a lock.
int __cxa_guard_acquire(__cxxabiv1::__guard* g) {
    // Later passes normally see the variable initialised and do not call this, so only early ones
    // count.
    rtprobe::CountLock();
    // A slot needing run-time initialisation would call this very function again, without end.
    static std::atomic<void*> slot{nullptr};
    return rtprobe::Real<int (*)(__cxxabiv1::__guard*)>(slot, "__cxa_guard_acquire")(g);
}

}  // extern "C"
