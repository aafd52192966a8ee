// The counting allocator and lock entry points behind realtime_probe.h, on
// Windows. A statically linked executable resolves the C library's calls at
// link time, so they are redirected there (--wrap: each call of malloc
// reaches __wrap_malloc, which passes on to __real_malloc); operator new and
// delete are replaced as on Linux.
//
// The counts live behind a Win32 thread-local slot: MinGW's thread_local is
// emulated and allocates and locks on first use, which from inside the
// redirected malloc or lock would recurse.
#include "support/realtime_probe.h"

#include <windows.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace rtprobe {
namespace {

struct ThreadState {
    int armed;  // nesting depth of the armed probes
    Counts counts;
};

std::atomic<DWORD> gSlotPlusOne{0};

// The calling thread's state; made (outside any count) when `create`.
ThreadState* State(bool create) noexcept {
    DWORD slot = gSlotPlusOne.load(std::memory_order_acquire);
    if (slot == 0) {
        if (!create) return nullptr;
        const DWORD made = TlsAlloc();
        if (made == TLS_OUT_OF_INDEXES) return nullptr;
        DWORD expected = 0;
        if (gSlotPlusOne.compare_exchange_strong(expected, made + 1)) {
            slot = made + 1;
        } else {
            TlsFree(made);
            slot = expected;
        }
    }
    auto* state = static_cast<ThreadState*>(TlsGetValue(slot - 1));
    if (state == nullptr && create) {
        state = static_cast<ThreadState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadState)));
        if (state != nullptr) TlsSetValue(slot - 1, state);
    }
    return state;
}

inline ThreadState* Armed() noexcept {
    ThreadState* state = State(false);
    return state != nullptr && state->armed > 0 ? state : nullptr;
}

inline void CountAllocation(std::size_t bytes) noexcept {
    if (ThreadState* s = Armed()) {
        ++s->counts.allocations;
        s->counts.allocatedBytes += bytes;
    }
}
inline void CountFree() noexcept {
    if (ThreadState* s = Armed()) ++s->counts.frees;
}
inline void CountLock() noexcept {
    if (ThreadState* s = Armed()) ++s->counts.locks;
}

}  // namespace

Counts ThreadCounts() noexcept {
    const ThreadState* state = State(false);
    return state != nullptr ? state->counts : Counts{};
}

void Arm(bool armed) noexcept {
    if (ThreadState* state = State(true)) state->armed += armed ? 1 : -1;
}

}  // namespace rtprobe

extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void __real_free(void*);
int __real_pthread_mutex_lock(pthread_mutex_t*);
int __real_pthread_mutex_trylock(pthread_mutex_t*);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t*);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t*);
int __real_pthread_spin_lock(pthread_spinlock_t*);
int __real___cxa_guard_acquire(std::int64_t*);

void* __wrap_malloc(std::size_t n) {
    rtprobe::CountAllocation(n);
    return __real_malloc(n);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
    rtprobe::CountAllocation(n * size);
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, std::size_t n) {
    rtprobe::CountAllocation(n);
    return __real_realloc(p, n);
}
void __wrap_free(void* p) {
    if (p != nullptr) rtprobe::CountFree();
    __real_free(p);
}
int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
    rtprobe::CountLock();
    return __real_pthread_mutex_lock(m);
}
int __wrap_pthread_mutex_trylock(pthread_mutex_t* m) {
    rtprobe::CountLock();
    return __real_pthread_mutex_trylock(m);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    rtprobe::CountLock();
    return __real_pthread_rwlock_rdlock(l);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    rtprobe::CountLock();
    return __real_pthread_rwlock_wrlock(l);
}
int __wrap_pthread_spin_lock(pthread_spinlock_t* l) {
    rtprobe::CountLock();
    return __real_pthread_spin_lock(l);
}
// The first pass through a function-local static takes a lock.
int __wrap___cxa_guard_acquire(std::int64_t* g) {
    rtprobe::CountLock();
    return __real___cxa_guard_acquire(g);
}
}

namespace {

void* NewBytes(std::size_t n) {
    rtprobe::CountAllocation(n);
    if (void* p = __real_malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// The C run time's aligned blocks, which only _aligned_free releases.
void* NewAligned(std::size_t n, std::align_val_t a) {
    rtprobe::CountAllocation(n);
    if (void* p = _aligned_malloc(n != 0 ? n : 1, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void DeleteBytes(void* p) noexcept {
    if (p != nullptr) rtprobe::CountFree();
    __real_free(p);
}
void DeleteAligned(void* p) noexcept {
    if (p != nullptr) rtprobe::CountFree();
    _aligned_free(p);
}

}  // namespace

void* operator new(std::size_t n) { return NewBytes(n); }
void* operator new[](std::size_t n) { return NewBytes(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    rtprobe::CountAllocation(n);
    return __real_malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    rtprobe::CountAllocation(n);
    return __real_malloc(n != 0 ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void operator delete(void* p) noexcept { DeleteBytes(p); }
void operator delete[](void* p) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::align_val_t) noexcept { DeleteAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { DeleteAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { DeleteAligned(p); }
