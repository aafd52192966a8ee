// The audio-thread operations of the howl detector make no heap allocation and
// take no lock, through every phase of their work (filling, analysis, slices,
// decision, confirmation).

#include "feedback_realtime_guard.h"

#include "dsp/feedback_detector.h"

#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using morvelt::dsp::FeedbackDetector;
using realtime_guard::RealtimeScope;

TEST(FeedbackRealtime, GuardSeesAllocationsAndLocks) {
    std::mutex m;
    RealtimeScope scope;
    ::operator delete(::operator new(16));
    m.lock();
    m.unlock();
    EXPECT_EQ(scope.Seen().allocations, 1);
    EXPECT_EQ(scope.Seen().locks, 1);
}

TEST(FeedbackRealtime, DetectorPushesDecidesAndResetsWithoutAllocatingOrLocking) {
    using namespace feedback_signals;
    // A howl over speech, then a burst near FLT_MAX and non-finite samples.
    Signal x = SpeechLike(48000, 3.0, 180.0, 4, 0.05);
    const Signal howl = SteadyTone(48000, 3.0, 2000.0, 0.2, 0.0, 0.5);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] += howl[n];
    AddHugeBurst(x, 100000, 300);
    AddNonFiniteBursts(x, 120000, 10, 5000);

    auto d = std::make_unique<FeedbackDetector>();
    bool confirmed = false;
    RealtimeScope scope;
    for (float s : x) {
        d->PushSample(s);
        confirmed = confirmed || d->IsConfirmed();
    }
    d->Reset();
    d->SetExclusion(0, 80.0f, 90.0f);
    d->Configure(morvelt::dsp::FeedbackDetectorConfig{});  // a valid record throws nothing
    const auto seen = scope.Seen();
    EXPECT_TRUE(confirmed);  // every stage of the decision ran
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

}  // namespace
