/*
 * Runs real worker threads against the steady clock to pin down when passes start, how they are
 * spaced, what exceptions do and how destruction behaves. Apart from the jitter test, the state
 * that the callbacks touch is declared outside an inner block, so it outlives the worker, and the
 * closing brace of that block is the stop being tested. The checks after it rely on the destructor
 * having ended the worker's thread. Time limits are loose upwards, because a busy machine may wake
 * threads late.
 */
#include "services/updates/update_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morvelt::updates {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short timing for the tests: the same schedule, in milliseconds.
UpdateWorkerTiming Fast(std::chrono::milliseconds period = 300ms) {
    // The first value is the delay before the first pass and the third is the gap between passes.
    return UpdateWorkerTiming{50ms, 0ms, period, 10ms};
}

TEST(UpdateWorker, StoppingDuringTheStartUpWaitRunsNoPass) {
    std::atomic<int> calls{0};
    const auto start = Clock::now();
    {
        UpdateWorker worker([&] { ++calls; });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(Clock::now() - start, 2s);  // not the 4 s start-up delay
    EXPECT_EQ(calls.load(), 0);
}

TEST(UpdateWorker, RunsAfterTheDelayAndThenOncePerPeriodAfterEachPassEnds) {
    std::mutex m;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> passes;
    const auto start = Clock::now();
    {
        UpdateWorker worker(
            [&] {
                const auto begin = Clock::now();
                // Tells a period counted from the end of a pass from one counted from its start:
                // the latter would leave a gap of only about 270 ms and fail below.
                std::this_thread::sleep_for(30ms);  // a pass takes a while
                const std::lock_guard<std::mutex> lock(m);
                passes.emplace_back(begin, Clock::now());
            },
            {}, Fast());
        std::this_thread::sleep_for(1200ms);
    }
    ASSERT_GE(passes.size(), 2u);
    // Passes start at about 50, 380, 710 and 1040 ms; a fifth would be due near 1370 ms, after the
    // stop.
    EXPECT_LE(passes.size(), 4u);
    EXPECT_GE(passes[0].first - start, 50ms);
    for (std::size_t i = 1; i < passes.size(); ++i) {
        EXPECT_GE(passes[i].first - passes[i - 1].second, 300ms) << i;
    }
}

TEST(UpdateWorker, DrawsItsOwnStartUpDelayWithinTheRange) {
    std::vector<std::unique_ptr<UpdateWorker>> workers;
    for (int i = 0; i < 8; ++i) workers.push_back(std::make_unique<UpdateWorker>([] {}));
    std::this_thread::sleep_for(100ms);
    std::set<long long> drawn;
    for (const auto& w : workers) {
        const auto j = w->DrawnJitter().count();
        EXPECT_GE(j, 0);
        EXPECT_LE(j, 6000);
        drawn.insert(j);
    }
    // Two different values among the eight are enough, so chance duplicates do no harm.
    EXPECT_GT(drawn.size(), 1u);  // independent draws, not one fixed delay
}

TEST(UpdateWorker, AThrowingPassDoesNotEndTheWorker) {
    std::atomic<int> calls{0};
    {
        UpdateWorker worker(
            [&] {
                const int n = ++calls;
                if (n == 1) throw std::bad_alloc();
                if (n == 2) throw std::runtime_error("disk");
                // An int is not a std::exception, so only a catch-all handler survives this one;
                // an exception leaving a thread's function would end the whole process.
                if (n == 3) throw 42;
            },
            {}, Fast(20ms));
        const auto deadline = Clock::now() + 3s;
        while (calls.load() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(calls.load(), 4);
}

TEST(UpdateWorker, DestructionWaitsForAPassInProgress) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    {
        UpdateWorker worker(
            [&] {
                started = true;
                std::this_thread::sleep_for(200ms);
                finished = true;
            },
            {}, Fast());
        while (!started.load()) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(finished.load());
}

TEST(UpdateWorker, TheStopHookCutsALongPassShort) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    Clock::time_point asked;
    {
        UpdateWorker worker(
            [&] {
                started = true;
                const auto deadline = Clock::now() + 20s;  // a download that would take long
                while (!cancel.load() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
            },
            [&] { cancel = true; }, Fast());
        while (!started.load()) std::this_thread::sleep_for(2ms);
        // Taken last in the block, so the measured time is that of the destructor alone. Without
        // the hook it would wait out the 20 s pass.
        asked = Clock::now();
    }
    EXPECT_LT(Clock::now() - asked, 2s);
}

}  // namespace
}  // namespace morvelt::updates
