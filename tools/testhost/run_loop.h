#pragma once
// The host's UI-thread run loop as a Linux VST3 plug-in sees it
// (Steinberg::Linux::IRunLoop): file-descriptor handlers and timers, driven
// here by poll(). A plug-in finds it on the editor's IPlugFrame (and, where
// a host chooses, on its context) and registers its editor's X connection
// and frame timer with it, and its own idle timer.
//
// Everything runs on the thread that calls Run*: handlers are called from
// there only. A handler may register or unregister handlers (its own
// included) while it runs; one that is unregistered before its turn in the
// same pass is not called. Handlers still registered when the loop goes are
// released then.

#include <chrono>
#include <functional>
#include <vector>

#include "host_object.h"
#include "pluginterfaces/gui/iplugview.h"

namespace morvelt::testhost {

class PollRunLoop : public Steinberg::Linux::IRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    PollRunLoop() = default;
    virtual ~PollRunLoop();
    PollRunLoop(const PollRunLoop&) = delete;
    PollRunLoop& operator=(const PollRunLoop&) = delete;

    // One pass: waits at most `waitMs` (less when a timer is due sooner) for a
    // registered descriptor to become readable, then calls the handlers of
    // the readable descriptors and every timer that is due.
    void RunOnce(int waitMs);
    // Passes until `done` answers true (true) or `timeoutMs` has gone by
    // (false).
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Passes for `ms` milliseconds.
    void RunFor(int ms);

    int EventHandlerCount() const { return static_cast<int>(handlers_.size()); }
    int TimerCount() const { return static_cast<int>(timers_.size()); }
    bool Empty() const { return handlers_.empty() && timers_.empty(); }

    // Linux::IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    struct EventEntry {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point last;
    };
    bool HasHandler(const Steinberg::Linux::IEventHandler* h, int fd) const;
    bool HasTimer(const Steinberg::Linux::ITimerHandler* h) const;

    std::vector<EventEntry> handlers_;
    std::vector<TimerEntry> timers_;
    HostRefCount refs_;
};

}  // namespace morvelt::testhost
