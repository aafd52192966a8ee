#pragma once

// Counts operator new calls and pthread mutex locks made while an
// AudioThreadWatch is alive on the calling thread. It replaces the global
// operator new/delete and interposes pthread_mutex_lock/trylock, so it belongs
// in exactly one translation unit of a test executable.

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace filter_rt {

inline thread_local bool watching = false;
inline thread_local long allocations = 0;
inline thread_local long locks = 0;

class AudioThreadWatch {
public:
    AudioThreadWatch() {
        allocations = locks = 0;
        watching = true;
    }
    ~AudioThreadWatch() { watching = false; }
    AudioThreadWatch(const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator=(const AudioThreadWatch&) = delete;
    long Allocations() const { return allocations; }
    long Locks() const { return locks; }
};

inline void* Allocate(std::size_t n) {
    if (watching) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

using MutexFn = int (*)(pthread_mutex_t*);

inline MutexFn Next(const char* name) { return reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, name)); }

}  // namespace filter_rt

void* operator new(std::size_t n) { return filter_rt::Allocate(n); }
void* operator new[](std::size_t n) { return filter_rt::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (filter_rt::watching) ++filter_rt::allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    static const filter_rt::MutexFn real = filter_rt::Next("pthread_mutex_lock");
    if (filter_rt::watching) ++filter_rt::locks;
    return real(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    static const filter_rt::MutexFn real = filter_rt::Next("pthread_mutex_trylock");
    if (filter_rt::watching) ++filter_rt::locks;
    return real(m);
}
