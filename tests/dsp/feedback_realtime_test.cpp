// The audio-thread operations of the howl detector, the notch banks and the
// feedback reducer make no heap allocation and take no lock, through every
// phase of their work (analysis, decision, engaging, re-measuring, retuning,
// releasing, channel changes).

#include "support/realtime_probe.h"

#include "dsp/feedback_detector.h"
#include "dsp/feedback_reducer.h"
#include "dsp/notch_bank.h"

#include "feedback_reducer_probe.h"
#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

using morvelt::dsp::FeedbackDetector;
using rtprobe::RealtimeProbe;

TEST(FeedbackRealtime, GuardSeesAllocationsAndLocks) {
    std::mutex m;
#if defined(_WIN32)
    // winpthreads sets a mutex up (allocating, and locking its own) on its
    // first lock: done before the count, so the count is of one lock.
    m.lock();
    m.unlock();
#endif
    RealtimeProbe probe;
    ::operator delete(::operator new(16));
    m.lock();
    m.unlock();
    EXPECT_EQ(probe.Allocations(), 1);
    EXPECT_EQ(probe.Locks(), 1);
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
    RealtimeProbe probe;
    for (float s : x) {
        d->PushSample(s);
        confirmed = confirmed || d->IsConfirmed();
    }
    d->Reset();
    d->SetExclusion(0, 80.0f, 90.0f);
    d->Configure(morvelt::dsp::FeedbackDetectorConfig{});  // a valid record throws nothing
    probe.Stop();
    EXPECT_TRUE(confirmed);  // every stage of the decision ran
    EXPECT_EQ(probe.Allocations(), 0);
    EXPECT_EQ(probe.Locks(), 0);
}

TEST(FeedbackRealtime, ReducerAndBanksRunWithoutAllocatingOrLocking) {
    using namespace feedback_signals;
    // Five howls over speech: notches engage, deepen, are taken over and
    // retune; then the amount drops to zero and they are released.
    Signal x = SpeechLike(48000, 4.0, 180.0, 6, 0.05);
    const double howls[] = {1310.0, 2770.0, 4130.0, 6710.0, 8950.0};
    for (int h = 0; h < 5; ++h) {
        const Signal tone = SteadyTone(48000, 4.0, howls[h], 0.1, 0.0, 0.4 * h);
        for (std::size_t n = 0; n < x.size(); ++n) x[n] += tone[n];
    }
    AddNonFiniteBursts(x, 50000, 5, 20000);

    auto r = std::make_unique<morvelt::dsp::FeedbackReducer>();
    const auto config = feedback_reducer::ChainConfig(48000.0f, 3);
    morvelt::dsp::NotchBank bank;
    std::uint64_t mostNotches = 0;
    RealtimeProbe probe;
    r->Configure(config);
    r->SetAmount(1.0f);
    r->SetChannelCount(2);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const float in[2] = {x[n], 0.8f * x[n]};
        float out[2];
        if (n == x.size() / 2) r->SetActiveChannels(1);
        if (n == x.size() / 2 + 9000) r->SetActiveChannels(2);
        if (n == x.size() - 20000) r->SetAmount(0.0f);
        r->ProcessFrame(in, out);
        mostNotches = std::max(mostNotches, r->ActiveNotchCount());
        bank.ProcessSample(x[n]);
        if (n % 4000 == 0) bank.SetTarget(n / 4000 % 4, 300.0f + static_cast<float>(n % 7000), 9.0f);
    }
    static_cast<void>(r->BanksMatch());
    const float readouts = r->DeepestNotchDepthDb() + r->DeepestNotchFrequency() + r->NotchDepthDb(1);
    r->Reset();
    r->SetChannelCount(1);
    probe.Stop();
    EXPECT_EQ(mostNotches, 4u);  // all four slots were in use
    EXPECT_EQ(r->ActiveNotchCount(), 0u);
    EXPECT_TRUE(std::isfinite(readouts));
    EXPECT_EQ(probe.Allocations(), 0);
    EXPECT_EQ(probe.Locks(), 0);
}

}  // namespace
