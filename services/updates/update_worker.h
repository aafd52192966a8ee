#pragma once

// The plug-in instance's one background thread: it runs its job 4 to 10
// seconds after it starts and then whenever 600 seconds have passed since
// the previous pass ended. Destroying it stops and joins the thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace morvelt::updates {

struct UpdateWorkerTiming {
    // Fixed part of the delay before the first pass.
    std::chrono::milliseconds startDelay{4000};
    // Upper bound of the random part of that delay (drawn uniformly from 0
    // to this, inclusive).
    std::chrono::milliseconds startJitter{6000};
    // Time from the end of one pass to the next.
    std::chrono::milliseconds period{600000};
    // Length of one wait between polls.
    std::chrono::milliseconds slice{5000};
};

class UpdateWorker {
public:
    // Stores the job and starts the thread. `onStop`, when given, is called
    // by the destructor after the stop is set, so that a pass in progress
    // can be cut short (UpdateCheck::RequestStop). Throws std::system_error
    // when no thread can be started.
    explicit UpdateWorker(std::function<void()> job, std::function<void()> onStop = {},
                          UpdateWorkerTiming timing = {});
    // Stops and joins the thread; a pass in progress is waited for. Must not
    // run on the worker thread.
    ~UpdateWorker();
    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;

    // The random part of the start-up delay this worker drew (set by the
    // thread before its first wait; 0 until then).
    std::chrono::milliseconds DrawnJitter() const;

private:
    void Run();

    std::function<void()> job;
    std::function<void()> onStop;
    UpdateWorkerTiming timing;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::chrono::milliseconds jitter{0};
    std::thread thread;
};

}  // namespace morvelt::updates
