#pragma once

// Counts heap allocations and lock acquisitions made while a RealtimeProbe is
// armed, to show that audio-thread code does neither.
//
// Include in exactly one translation unit of a test executable: it replaces
// the global operator new/delete and interposes the pthread lock entry points
// (and the guard of function-local statics), forwarding to the real ones.

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace rtprobe {

inline std::atomic<bool> armed{false};
inline std::atomic<std::size_t> allocations{0};
inline std::atomic<std::size_t> allocatedBytes{0};
inline std::atomic<std::size_t> locks{0};

inline void* Allocate(std::size_t n, std::size_t align = 0) {
    if (armed.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(n, std::memory_order_relaxed);
    }
    void* p = nullptr;
    if (align > alignof(std::max_align_t)) {
        if (posix_memalign(&p, align, n == 0 ? align : n) != 0) p = nullptr;
    } else {
        p = std::malloc(n == 0 ? 1 : n);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

inline void CountLock() {
    if (armed.load(std::memory_order_relaxed)) locks.fetch_add(1, std::memory_order_relaxed);
}

// The real entry point behind an interposed one. Looked up through a plain
// atomic slot: a function-local static would itself take the guard lock.
template <typename Fn>
Fn Real(std::atomic<void*>& slot, const char* name) {
    void* p = slot.load(std::memory_order_acquire);
    if (p == nullptr) {
        p = dlsym(RTLD_NEXT, name);
        slot.store(p, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(p);
}

// Counts what happens between construction and Stop() (or destruction).
class RealtimeProbe {
public:
    RealtimeProbe() {
        allocations = 0;
        allocatedBytes = 0;
        locks = 0;
        armed = true;
    }
    ~RealtimeProbe() { Stop(); }
    void Stop() { armed = false; }
    std::size_t Allocations() const { return allocations; }
    std::size_t AllocatedBytes() const { return allocatedBytes; }
    std::size_t Locks() const { return locks; }
};

}  // namespace rtprobe

void* operator new(std::size_t n) { return rtprobe::Allocate(n); }
void* operator new[](std::size_t n) { return rtprobe::Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    return rtprobe::Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return rtprobe::Allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return rtprobe::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return rtprobe::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_lock");
    return real(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(pthread_mutex_t*)>(slot, "pthread_mutex_trylock");
    return real(m);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(pthread_rwlock_t*)>(slot, "pthread_rwlock_rdlock");
    return real(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(pthread_rwlock_t*)>(slot, "pthread_rwlock_wrlock");
    return real(l);
}

int pthread_spin_lock(pthread_spinlock_t* l) noexcept {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(pthread_spinlock_t*)>(slot, "pthread_spin_lock");
    return real(l);
}

// The first pass through a function-local static takes a lock.
int __cxa_guard_acquire(__cxxabiv1::__guard* g) {
    rtprobe::CountLock();
    static std::atomic<void*> slot{nullptr};
    auto real = rtprobe::Real<int (*)(__cxxabiv1::__guard*)>(slot, "__cxa_guard_acquire");
    return real(g);
}

}  // extern "C"
