/*
 * Bridges a host run loop to a plain callback: Start registers the object as a timer handler,
 * onTimer forwards each tick, and Stop undoes the registration. The run loop pointer doubles as
 * the running flag.
 */
#include "framework/vst3/idle_timer.h"


namespace morvelt::fw {

using namespace Steinberg;

IdleTimer* IdleTimer::Create(std::function<void()> callback) {
    return new IdleTimer(std::move(callback));
}

// Reached from release() at count zero; Stop covers an owner that dropped the timer while it was
// running.
IdleTimer::~IdleTimer() { Stop(); }

bool IdleTimer::Start(Linux::IRunLoop* runLoop, uint32 periodMs) {
    Stop();
    if (runLoop == nullptr) return false;
    if (runLoop->registerTimer(this, periodMs) != kResultOk) return false;
    // Taken only after registration succeeded, so a refusal leaves nothing to undo.
    runLoop->addRef();
    runLoop_ = runLoop;
    return true;
}

void IdleTimer::Stop() {
    if (runLoop_ == nullptr) return;
    Linux::IRunLoop* loop = runLoop_;
    // Cleared before unregistering, so a tick arriving during that call already finds the timer
    // disarmed.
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
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API IdleTimer::addRef() { return ++refCount_; }

uint32 PLUGIN_API IdleTimer::release() {
    const uint32 left = --refCount_;
    if (left == 0) delete this;
    return left;
}

}  // namespace morvelt::fw
