// The audio thread's side of the diagnostic log: Push neither allocates nor
// locks, on the normal path and when the ring is full.

#include "support/realtime_probe.h"

#include <gtest/gtest.h>

#include "services/diagnostic_log.h"

namespace morvelt {
namespace {

TEST(DiagnosticLogRealtime, ProbeSeesAllocationsAndLocks) {
    static void* volatile sink;
    rtprobe::RealtimeProbe probe;
    sink = new int(1);
    delete static_cast<int*>(sink);
    static std::mutex mutex;
    { std::lock_guard<std::mutex> lock(mutex); }
    probe.Stop();
    EXPECT_GE(probe.Allocations(), 1u);
    EXPECT_GE(probe.Locks(), 1u);
}

TEST(DiagnosticLogRealtime, PushNeitherAllocatesNorLocks) {
    auto log = std::make_unique<DiagnosticLog>();  // no writer thread
    DiagnosticEvent e;
    DiagnosticEvent taken;
    rtprobe::RealtimeProbe probe;
    for (std::uint64_t i = 0; i < 2000; ++i) {  // fills the ring and overflows it
        e.block = i;
        e.dropped = log->Dropped();
        log->Push(e);
        if (i % 700 == 699) {
            while (log->TakeNext(taken)) {
            }
        }
    }
    probe.Stop();
    EXPECT_EQ(probe.Allocations(), 0u);
    EXPECT_EQ(probe.Locks(), 0u);
    EXPECT_GT(log->Dropped(), 0u);
}

}  // namespace
}  // namespace morvelt
