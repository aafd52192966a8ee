// A tiny shared object that the real-time test loads with dlopen, exactly as
// the host loads a plug-in, to prove that the test's allocation and lock
// counters see what a dlopen-ed module does. Without that proof a count of
// zero from the plug-in could just mean the hooks never fired.
#include <cstdlib>
#include <mutex>

namespace {
std::mutex probeMutex;
}

// Kept visible so the compiler cannot drop the allocations.
extern "C" {
void* volatile rt_probe_sink = nullptr;
}

extern "C" __attribute__((visibility("default"))) void rt_probe_allocate() {
    int* array = new int[16];
    rt_probe_sink = array;
    delete[] static_cast<int*>(rt_probe_sink);
    void* block = std::malloc(64);
    rt_probe_sink = block;
    std::free(rt_probe_sink);
}

extern "C" __attribute__((visibility("default"))) void rt_probe_lock() {
    std::lock_guard<std::mutex> lock(probeMutex);
    rt_probe_sink = &probeMutex;
}
