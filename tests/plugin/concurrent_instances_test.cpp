// Runs alone in its process: the instance counter is process-wide.
#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/quelmar_instance.h"

namespace morvelt {
namespace {

// Eight plug-in instances are built on eight threads, and their sorted numbers must be exactly 0
// to 7, so a duplicate or a skipped number fails at its index.
TEST(ConcurrentInstances, ThreadsCreatingAtOnceGetDistinctNumbersStartingAtZero) {
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<testing::QuelmarInstance>> instances(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The vector is sized beforehand and t is captured by value, so each thread writes its own
        // slot without a lock.
        threads.emplace_back([&instances, t] { instances[t] = std::make_unique<testing::QuelmarInstance>(); });
    }
    for (auto& th : threads) th.join();
    std::vector<std::uint64_t> numbers;
    for (const auto& i : instances) numbers.push_back(i->plugin->instanceNumber);
    std::sort(numbers.begin(), numbers.end());
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(numbers[t], static_cast<std::uint64_t>(t));
}

}  // namespace
}  // namespace morvelt
