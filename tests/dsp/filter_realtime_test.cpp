// The audio-thread calls of the filter cascades, saturators, voice activity
// detector, level followers and air processor allocate nothing and take no
// lock, across the parameter changes the plug-in makes per block.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/air_processor.h"
#include "dsp/high_low_pass_channel.h"
#include "dsp/level_follower.h"
#include "dsp/saturator.h"
#include "dsp/voice_activity_detector.h"
#include "filter_measure.h"
#include "support/realtime_probe.h"

namespace {

using namespace morvelt::dsp;
using rtprobe::RealtimeProbe;

// The counters must see what they are meant to see, or a zero proves nothing.
TEST(FilterBlocksRealtime, WatchSeesAllocationsAndLocks) {
    // The mutex is locked once with no contention while the probe is armed, so exactly one lock
    // must be counted; unlocking is not counted.
    std::mutex m;
    RealtimeProbe watch;
    // Two allocations at least: the vector object itself and its buffer of 100 ints.
    auto v = std::make_unique<std::vector<int>>(100);
    { std::lock_guard<std::mutex> lock(m); }
    EXPECT_GE(watch.Allocations(), 2);
    EXPECT_EQ(watch.Locks(), 1);
}

// Holds one instance of the whole chain, so state carries over from block to block as it would in
// a running plug-in. The constructor does all the configuring; Block then makes the calls that
// must stay free of allocations and locks.
struct Blocks {
    HighLowPassChannel channels[2];
    Saturator saturators[2];
    VoiceActivityDetector detector;
    LevelFollower followers[3];
    AirProcessor air;

    explicit Blocks(float fs) {
        for (HighLowPassChannel& ch : channels) {
            ch.settings.sampleRate = fs;
            // The step spreads a crossfade over 20 ms: at 48 kHz that is 960 samples, a step of
            // 1/960.
            ch.highPass.crossfadeStep = ch.lowPass.crossfadeStep = 1.0f / (fs * 0.02f);
            ch.currentHighPassHz = 80.0f;
            ch.currentLowPassHz = 12000.0f;
            ch.Design();
            ch.Clear();
        }
        saturators[0].Configure(SaturatorConfig{fs, 0.02f, 10.0f, 0});
        saturators[1].Configure(SaturatorConfig{fs, 0.02f, 10.0f, 1});
        detector.Configure(fs, 0.0f, 0.005f, 0.12f, 0.002f, 0.5f, 0.25f, 16.0f, 2.0f);
        followers[0].Configure(LevelFollowerConfig{fs, 0.4f, 0.5f, 0.3f, -96.0f, 0.001f, 0.15f});
        followers[1].Configure(LevelFollowerConfig{fs, 0.15f, 0.5f, 0.15f, -96.0f, 0.001f, 0.15f});
        // The threshold of -1 lies below the constant activity of 1 that Block passes, so this
        // follower updates on every sample.
        followers[2].Configure(LevelFollowerConfig{fs, 0.05f, -1.0f, 0.02f, -96.0f, 0.001f, 0.15f});
        air.Configure(AirConfig{fs, 0.02f, 0.02f, 1.0f / 6000.0f, 0.03f});
    }

    // One block as the plug-in drives it: per-block pushes, then the chain.
    void Block(int index, std::size_t start, int frames, std::size_t active) {
        const int slopes[] = {6, 12, 18, 24, 36, 48};
        for (Saturator& s : saturators) {
            s.SetChannels(2);
            // Must follow SetChannels, which can raise the active count to 2; this call narrows it
            // to 1 for a mono block.
            s.SpreadChannelZero(active);
        }
        air.SetChannels(2);
        air.SetActiveChannels(active);
        for (std::size_t c = 0; c < active; ++c) {
            HighLowPassChannel& ch = channels[c];
            // Blocks 3, 10, 17 and so on change the slopes, and six such changes visit all six.
            // Block 10 picks 36 for the high pass and 6 for the low pass. BeginCrossfade has to
            // run before Design replaces the sections it fades from.
            if (index % 7 == 3) {
                ch.highPass.BeginCrossfade();
                ch.currentHighPassSlope = slopes[index % 6];
                ch.lowPass.BeginCrossfade();
                ch.currentLowPassSlope = slopes[(index + 2) % 6];
            }
            ch.currentHighPassHz = 80.0f + 40.0f * static_cast<float>(index % 10);
            ch.currentLowPassHz = 12000.0f - 900.0f * static_cast<float>(index % 10);
            ch.Design();
        }
        // Blocks 10, 21 and so on pass 0, so the processor is also driven through switching off
        // and on again.
        air.BeginBlock(index % 11 == 10 ? 0.0 : 0.9, 6500.0f + 100.0f * (index % 70), frames);
        saturators[0].SetAmount(0.8f);
        saturators[0].SetFocus(1000.0f + 10.0f * (index % 50));
        saturators[0].SetDrive(std::pow(10.0f, 30.0f / 20.0f));
        saturators[1].SetAmount(1.0f);
        saturators[1].SetFocus(3000.0f);
        saturators[1].SetDrive(80.0f);
        detector.aboveFloor = index % 5 != 0;

        for (std::size_t n = start; n < start + frames; ++n) {
            float x[2] = {filtertest::Sine(0.5, 220.0, 48000.0, n), filtertest::Sine(0.4, 3300.0, 48000.0, n)};
            float mono = 0.0f;
            for (std::size_t c = 0; c < active; ++c) {
                x[c] = channels[c].lowPass.ProcessSample(channels[c].highPass.ProcessSample(x[c]));
                mono += x[c] / static_cast<float>(active);
            }
            // Runs before the air processor and the followers, so that they read the activity of
            // this very sample.
            detector.ProcessSample(mono);
            float a[2] = {0.0f, 0.0f};
            air.ProcessFrame(x, a, detector.activity);
            for (std::size_t c = 0; c < active; ++c) x[c] += a[c];
            followers[0].Step(mono, 1.0f);
            followers[1].Step(mono, detector.activity);
            followers[2].Step(mono, 1.0f);
            float t[2], w[2];
            saturators[0].ProcessFrame(x, t);
            saturators[1].ProcessFrame(t, w);
        }
        // A NaN stays in the running sum, so one finiteness check after the last block covers
        // every block's readings.
        sink += followers[0].LevelDb() + followers[1].PeakDb() + (followers[2].IsReady() ? 1.0f : 0.0f);
        matched += channels[0].MatchesBitwise(channels[1]) + air.ChannelStatesMatch() +
                   saturators[0].ChannelsMatch() + saturators[1].ChannelsMatch();
        // Resetting also happens on the audio thread, so it runs under the probe too, after blocks
        // 12, 25 and so on.
        if (index % 13 == 12) {
            for (HighLowPassChannel& ch : channels) ch.Clear();
            for (Saturator& s : saturators) s.Reset();
            air.Reset();
            detector.Restart();
            for (LevelFollower& f : followers) f.Clear();
        }
    }

    float sink = 0.0f;
    int matched = 0;
};

TEST(FilterBlocksRealtime, NoAllocationOrLockOnTheAudioThread) {
    // Built before the probe is armed, because this allocation and the configuring are not
    // audio-thread work.
    auto blocks = std::make_unique<Blocks>(48000.0f);
    RealtimeProbe watch;
    std::size_t start = 0;
    for (int index = 0; index < 400; ++index) {
        // Lengths cycle through 32, 63, 94, 125 and 156 frames. Six stereo blocks alternate with
        // three mono ones, so the chain enters and leaves the mono path repeatedly.
        const int frames = 32 + 31 * (index % 5);
        blocks->Block(index, start, frames, index % 9 < 6 ? 2 : 1);
        start += static_cast<std::size_t>(frames);
    }
    EXPECT_EQ(watch.Allocations(), 0);
    EXPECT_EQ(watch.Locks(), 0);
    EXPECT_TRUE(std::isfinite(blocks->sink));
}

}  // namespace
