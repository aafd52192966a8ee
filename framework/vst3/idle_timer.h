#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/vst3/com_object.h"
#include "pluginterfaces/gui/iplugview.h"

namespace morvelt::fw {

// A periodic callback on the host's UI thread, driven by the host's Linux run
// loop (Steinberg::Linux::IRunLoop). It is a reference-counted host-visible
// object because the run loop holds it while it is registered; Stop()
// unregisters it and disarms the callback, so a late call from the host
// after Stop() does nothing.
//
// Start, Stop and the callback all run on the UI thread.
#if defined(_WIN32)
// On Windows the timer is a thread timer of the UI thread (SetTimer): the
// callback runs from that thread's message loop, which the host pumps.
class IdleTimer final {
public:
    // Created with one reference, owned by the caller.
    static IdleTimer* Create(std::function<void()> callback);

    // Starts a timer of the calling thread at `periodMs`, replacing an
    // earlier one. False when the system refused.
    bool Start(Steinberg::uint32 periodMs);
    // Stops the timer; safe to call when not running.
    void Stop();
    bool Running() const noexcept { return timerId_ != 0; }

    Steinberg::uint32 addRef();
    Steinberg::uint32 release();

    // Called by the timer procedure while running.
    void Fire();

private:
    explicit IdleTimer(std::function<void()> callback) : callback_(std::move(callback)) {}
    ~IdleTimer();

    std::atomic<Steinberg::uint32> refCount_{1};
    std::function<void()> callback_;
    std::uintptr_t timerId_ = 0;
};
#else
class IdleTimer final : public Steinberg::Linux::ITimerHandler {
public:
    // Created with one reference, owned by the caller.
    static IdleTimer* Create(std::function<void()> callback);

    // Registers with `runLoop` (keeps a reference to it) at `periodMs`,
    // replacing an earlier registration. False when the run loop refused.
    bool Start(Steinberg::Linux::IRunLoop* runLoop, Steinberg::uint32 periodMs);
    // Unregisters; safe to call when not running.
    void Stop();
    bool Running() const noexcept { return runLoop_ != nullptr; }
    Steinberg::Linux::IRunLoop* RunLoop() const noexcept { return runLoop_; }

    // ITimerHandler
    void PLUGIN_API onTimer() override;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    explicit IdleTimer(std::function<void()> callback) : callback_(std::move(callback)) {}
    ~IdleTimer();
    friend class ReferenceCount;

    ReferenceCount refCount_;
    std::function<void()> callback_;
    Steinberg::Linux::IRunLoop* runLoop_ = nullptr;
};
#endif

}  // namespace morvelt::fw
