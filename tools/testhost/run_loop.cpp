/*
 * Drives a plug-in's descriptor handlers and timers from a single thread, with poll() as the only
 * place it sleeps. Registration stores raw pointers and takes one reference per entry, which
 * unregistering or the destructor gives back. RunOnce does a single pass, descriptors first and
 * timers second; RunUntil repeats it and RunFor builds on RunUntil. Because callbacks may change
 * the lists, each pass works on copies and looks every entry up again before calling it.
 */
#include "run_loop.h"

#include <poll.h>

#include <algorithm>

namespace morvelt::testhost {

using namespace Steinberg;

PollRunLoop::~PollRunLoop() {
    for (const EventEntry& e : handlers_) e.handler->release();
    for (const TimerEntry& t : timers_) t.handler->release();
}

tresult PLUGIN_API PollRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    // The same handler with another descriptor is a new entry with its own reference; only an
    // identical pair is refused, and no reference is taken for it.
    if (HasHandler(handler, fd)) return kResultFalse;
    handler->addRef();
    handlers_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API PollRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    // A handler may be registered for several descriptors: all of them go.
    bool found = false;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->handler == handler) {
            it->handler->release();
            it = handlers_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API PollRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (!handler || milliseconds == 0) return kInvalidArgument;
    // One timer per handler: a second registration is refused even with a different interval, and
    // the first interval stays in force.
    if (HasTimer(handler)) return kResultFalse;
    handler->addRef();
    // The interval starts counting now, so the first call comes one full interval after
    // registration.
    timers_.push_back({handler, std::chrono::milliseconds(milliseconds), Clock::now()});
    return kResultOk;
}

tresult PLUGIN_API PollRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [handler](const TimerEntry& t) { return t.handler == handler; });
    if (it == timers_.end()) return kInvalidArgument;
    it->handler->release();
    timers_.erase(it);
    return kResultOk;
}

bool PollRunLoop::HasHandler(const Linux::IEventHandler* h, int fd) const {
    return std::any_of(handlers_.begin(), handlers_.end(),
                       [&](const EventEntry& e) { return e.handler == h && e.fd == fd; });
}

bool PollRunLoop::HasTimer(const Linux::ITimerHandler* h) const {
    return std::any_of(timers_.begin(), timers_.end(), [h](const TimerEntry& t) { return t.handler == h; });
}

void PollRunLoop::RunOnce(int waitMs) {
    Clock::time_point now = Clock::now();
    for (const TimerEntry& t : timers_) {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(t.last + t.interval - now).count();
        // Shortens the wait to the earliest timer. With waitMs 20 and a 16 ms timer last run 10 ms
        // ago, the wait becomes 6; an overdue timer makes it 0.
        waitMs = static_cast<int>(std::clamp<long long>(untilDue, 0, waitMs));
    }
    // The handlers of this pass, held while they run: a handler may
    // unregister itself or others.
    std::vector<EventEntry> ready;
    {
        std::vector<pollfd> fds;
        for (const EventEntry& e : handlers_) fds.push_back({e.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), std::max(0, waitMs)) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                // Index i fits both lists, since fds was built in the order of handlers_ and no
                // callback has run yet.
                if (fds[i].revents & POLLIN) ready.push_back(handlers_[i]);
            }
        }
    }
    // All references are taken before the first callback; otherwise one handler could destroy
    // another that is still waiting in this list.
    for (const EventEntry& e : ready) e.handler->addRef();
    for (const EventEntry& e : ready) {
        if (HasHandler(e.handler, e.fd)) e.handler->onFDIsSet(e.fd);
    }
    for (const EventEntry& e : ready) e.handler->release();

    std::vector<Linux::ITimerHandler*> due;
    // Read again, because the wait and the descriptor handlers took time and may have made more
    // timers due.
    now = Clock::now();
    for (TimerEntry& t : timers_) {
        if (now - t.last >= t.interval) {
            // Restarts from now instead of adding the interval, so missed ticks are not made up: a
            // 16 ms timer that is 50 ms late runs once.
            t.last = now;
            due.push_back(t.handler);
        }
    }
    for (Linux::ITimerHandler* h : due) h->addRef();
    for (Linux::ITimerHandler* h : due) {
        if (HasTimer(h)) h->onTimer();
    }
    for (Linux::ITimerHandler* h : due) h->release();
}

bool PollRunLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. The deadline is only looked at between passes, and a slow handler can overrun
    // it.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        RunOnce(5);
    }
    return true;
}

void PollRunLoop::RunFor(int ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    // The extra second keeps the timeout from ending the run before the condition does.
    RunUntil([&] { return Clock::now() >= until; }, ms + 1000);
}

tresult PLUGIN_API PollRunLoop::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (AnswerInterface<Linux::IRunLoop>(iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace morvelt::testhost
