/*
 * Registers a periodic callback with the host's run loop and takes it off again; the stored run
 * loop pointer is both the reference held and the armed state that onTimer checks.
 */
#include "framework/vst3/idle_timer.h"


namespace morvelt::fw {

using namespace Steinberg;

IdleTimer* IdleTimer::Create(std::function<void()> callback) {
    return new IdleTimer(std::move(callback));
}

IdleTimer::~IdleTimer() { Stop(); }

bool IdleTimer::Start(Linux::IRunLoop* runLoop, uint32 periodMs) {
    Stop();
    if (runLoop == nullptr) return false;
    if (runLoop->registerTimer(this, periodMs) != kResultOk) return false;
    // The reference is taken only after registration succeeded, so a refusal leaves nothing to
    // release.
    runLoop->addRef();
    runLoop_ = runLoop;
    return true;
}

void IdleTimer::Stop() {
    if (runLoop_ == nullptr) return;
    Linux::IRunLoop* loop = runLoop_;
    // Cleared before unregistering: a tick arriving during unregisterTimer then runs no callback.
    runLoop_ = nullptr;
    loop->unregisterTimer(this);
    loop->release();
}

void PLUGIN_API IdleTimer::onTimer() {
    // Called by the host: nothing may escape into its run loop.
    try {
        if (runLoop_ != nullptr && callback_) callback_();
    } catch (...) {
    }
}

tresult PLUGIN_API IdleTimer::queryInterface(const TUID iid, void** obj) {
    return QueryInterfaces<Offer<FUnknown, Linux::ITimerHandler>, Offer<Linux::ITimerHandler>>(this, iid, obj);
}

uint32 PLUGIN_API IdleTimer::addRef() { return refCount_.AddRef(); }

uint32 PLUGIN_API IdleTimer::release() { return refCount_.Release(this); }

}  // namespace morvelt::fw
