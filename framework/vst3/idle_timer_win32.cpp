#include "framework/vst3/idle_timer.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace morvelt::fw {

using namespace Steinberg;

namespace {

// A thread timer (SetTimer without a window) carries no user data: its
// procedure finds the running timer by the identifier the system chose.
std::mutex gTimersMutex;
std::map<UINT_PTR, IdleTimer*>& Timers() {
    static std::map<UINT_PTR, IdleTimer*> timers;
    return timers;
}

void CALLBACK OnIdleTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    IdleTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(gTimersMutex);
        const auto it = Timers().find(id);
        if (it != Timers().end()) timer = it->second;
    }
    if (timer == nullptr) return;
    // The callback may stop or release the timer: hold it for the call.
    timer->addRef();
    timer->Fire();
    timer->release();
}

}  // namespace

IdleTimer* IdleTimer::Create(std::function<void()> callback) { return new IdleTimer(std::move(callback)); }

IdleTimer::~IdleTimer() { Stop(); }

bool IdleTimer::Start(uint32 periodMs) {
    Stop();
    const UINT_PTR id = SetTimer(nullptr, 0, periodMs, &OnIdleTimer);
    if (id == 0) return false;
    std::lock_guard<std::mutex> lock(gTimersMutex);
    Timers()[id] = this;
    timerId_ = id;
    return true;
}

void IdleTimer::Stop() {
    if (timerId_ == 0) return;
    const UINT_PTR id = timerId_;
    timerId_ = 0;
    KillTimer(nullptr, id);
    // A WM_TIMER already queued finds no entry and does nothing.
    std::lock_guard<std::mutex> lock(gTimersMutex);
    Timers().erase(id);
}

void IdleTimer::Fire() {
    // Called from the host's message loop: nothing may escape into it.
    try {
        if (timerId_ != 0 && callback_) callback_();
    } catch (...) {
    }
}

uint32 IdleTimer::addRef() { return ++refCount_; }

uint32 IdleTimer::release() {
    const uint32 left = --refCount_;
    if (left == 0) delete this;
    return left;
}

}  // namespace morvelt::fw
