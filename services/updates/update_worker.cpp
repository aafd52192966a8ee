#include "services/updates/update_worker.h"

#include <algorithm>
#include <optional>
#include <random>

namespace morvelt::updates {

UpdateWorker::UpdateWorker(std::function<void()> jobToRun, std::function<void()> stopHook, UpdateWorkerTiming t)
    : job(std::move(jobToRun)), onStop(std::move(stopHook)), timing(t), thread(&UpdateWorker::Run, this) {}

UpdateWorker::~UpdateWorker() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (onStop) {
        try {
            onStop();
        } catch (...) {
        }
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // never join itself; the body returns at its next look at stop
    } else {
        thread.join();
    }
}

std::chrono::milliseconds UpdateWorker::DrawnJitter() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return jitter;
}

void UpdateWorker::Run() {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds drawn{0};
    try {
        std::random_device source;
        std::mt19937 rng(source());
        std::uniform_int_distribution<std::int64_t> spread(0, std::max<std::int64_t>(0, timing.startJitter.count()));
        drawn = std::chrono::milliseconds(spread(rng));
    } catch (...) {
        drawn = timing.startJitter / 2;  // no random source: a fixed middle delay
    }

    {
        std::unique_lock<std::mutex> lock(mutex);
        jitter = drawn;
        if (wake.wait_for(lock, timing.startDelay + drawn, [this] { return stop; })) return;
    }

    std::optional<Clock::time_point> lastRun;  // none yet: the first pass runs at once
    for (;;) {
        if (!lastRun || Clock::now() - *lastRun >= timing.period) {
            try {
                job();
            } catch (...) {
                // A failed pass is like any other: the next one comes a period later.
            }
            lastRun = Clock::now();
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, timing.slice, [this] { return stop; })) return;
    }
}

}  // namespace morvelt::updates
