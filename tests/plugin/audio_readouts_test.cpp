// The readouts and meter data the block routine publishes for the editor:
// their scalings, rest values, what a fully bypassed block leaves, long
// blocks, and the output meter after the guard replaced a block.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "framework/meter_sender.h"
#include "plugin/audio_readouts.h"
#include "support/chain_fixture.h"
#include "support/vst3_fakes.h"
#include "tests/dsp/feedback_signals.h"

namespace morvelt {
namespace {

using testing::Channels;
using testing::ChainHarness;
using testing::Signal;
using P = ParameterIndex;

TEST(ReadoutScaling, FractionsOfTheirFullScales) {
    struct Case {
        float pre, post, meter;
    };
    const float k9 = 1e-9f;
    for (const Case& c : {Case{1.0f, 0.25118864f, 0.25f},  // 6 dB removed
                          Case{1.0f, 0.001f, 1.0f},        // 30 dB: full scale
                          Case{0.1f, 0.2f, 0.0f},          // louder after de-bleed
                          Case{k9, 0.5f * k9, 0.0f},       // too quiet to tell
                          Case{1.0f, 0.0f, 0.0f}}) {
        EXPECT_NEAR(BleedReductionMeter(BleedReductionDb(c.pre, c.post)), c.meter, 1e-5f) << c.pre << " " << c.post;
    }
    EXPECT_EQ(BleedReductionDb(1.0f, 1e-6f), -24.0f);
    EXPECT_EQ(BleedReductionDb(std::numeric_limits<float>::infinity(), 1.0f), 0.0f);
    EXPECT_EQ(NotchDepthMeter(9.0f), 0.5f);
    EXPECT_EQ(NotchDepthMeter(30.0f), 1.0f);
    EXPECT_EQ(RideMeter(6.0f), 0.75f);
    EXPECT_EQ(RideMeter(-15.0f), 0.0f);
    EXPECT_EQ(RideMeter(0.0f), 0.5f);
    EXPECT_EQ(RideMeter(std::nanf("")), 0.0f);
}

// Peaks of the meter records a sender has queued (and hands out now).
std::vector<float> MeterPeaks(fw::PeakAvgMeterSender& sender, int tag) {
    testing::FakeEditorLink editor;
    sender.TransmitData(&editor, tag);
    std::vector<float> peaks;
    for (const auto& m : editor.messages) {
        fw::PeakAvgMeterSender::Data d;
        std::memcpy(&d, m.bytes.data(), std::min(m.bytes.size(), sizeof d));
        peaks.push_back(d.vals[0]);
    }
    return peaks;
}

float Loudest(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v) m = std::max(m, x);
    return m;
}

TEST(Readouts, AreFiniteAndInRangeBlockByBlockAndRestInSilence) {
    ChainHarness h(2, 512);
    h.InstallRandomModel();
    h.ActivateEveryStage();
    h.plugin->PrepareProcessing();
    const std::size_t n = 48000 * 3;
    Signal voice = testing::Add(testing::VoiceLike(0.3, n, 5), testing::DrumBleed(n, 7));
    const auto howl = feedback_signals::SteadyTone(48000.0, 3.0, 2000.0, 0.2, 0.0, 0.5);
    for (std::size_t i = 0; i < n; ++i) voice[i] += howl[i];
    bool inRange = true, sawNotch = false, sawReduction = false, sawRide = false;
    h.Render({voice, voice}, 512, [&](std::size_t start) {
        if (start == 0) return;
        const AudioReadoutValues r = h.plugin->readouts.Snapshot();
        inRange = inRange && r.inputLevelDb >= -96.0f && r.inputLevelDb <= 0.0f && r.bleedReductionMeter >= 0.0f &&
                  r.bleedReductionMeter <= 1.0f && r.notchDepthMeter >= 0.0f && r.notchDepthMeter <= 1.0f &&
                  r.rideMeter >= 0.0f && r.rideMeter <= 1.0f && std::isfinite(r.strongestNotchHz) &&
                  r.activeNotchCount >= 0 && r.activeNotchCount <= 4;
        // Within a bin of the detector's 2048-point transform.
        sawNotch = sawNotch || (r.activeNotchCount > 0 && std::fabs(r.strongestNotchHz - 2000.0f) < 24.0f);
        sawReduction = sawReduction || r.bleedReductionMeter > 0.0f;
        sawRide = sawRide || r.rideMeter != 0.5f;
    });
    EXPECT_TRUE(inRange);
    EXPECT_TRUE(sawNotch);
    EXPECT_TRUE(sawReduction);
    EXPECT_TRUE(sawRide);

    // Silence, from reset: the rest values.
    h.plugin->ResetDspState();
    h.Render({Signal(2048, 0.0)}, 512);
    const AudioReadoutValues r = h.plugin->readouts.Snapshot();
    EXPECT_EQ(r.inputLevelDb, -96.0f);
    EXPECT_EQ(r.bleedReductionMeter, 0.0f);
    EXPECT_EQ(r.notchDepthMeter, 0.0f);
    EXPECT_EQ(r.rideMeter, 0.5f);
}

TEST(Readouts, FullyBypassedKeepsTheRestValuesWhileTheMetersMove) {
    ChainHarness h(1, 512);
    h.ActivateEveryStage();
    h.Set(P::RideStrength, 0.0);
    // De-bleed light enough that the shipped model leaves the steady howl
    // for the feedback reducer.
    h.Set(P::BleedReduction, 30.0);
    // A voice with a howl (not one of its harmonics) that the reducer notches.
    const auto voice = feedback_signals::SpeechLike(48000.0, 2.0, 160.0, 8, 0.05);
    const auto howl = feedback_signals::SteadyTone(48000.0, 2.0, 2000.0, 0.2, 0.0, 0.3);
    const Signal in = testing::Add(Signal(voice.begin(), voice.end()), Signal(howl.begin(), howl.end()));
    h.Render({in}, 512);
    const AudioReadoutValues before = h.plugin->readouts.Snapshot();
    ASSERT_GT(before.activeNotchCount, 0);
    ASSERT_GT(before.inputLevelDb, -96.0f);

    // The fade's blocks are normal ones (with the notches winding down); the
    // first to start with the fade complete bypasses fully.
    h.Set(P::SoftBypass, 1.0);
    AudioReadoutValues lastNormal;
    h.Render({Signal(in.begin(), in.begin() + 2048)}, 512, [&](std::size_t) {
        if (!h.plugin->fullyBypassed) lastNormal = h.plugin->readouts.Snapshot();
    });
    ASSERT_TRUE(h.plugin->fullyBypassed);
    // Drop what the senders queued so far (their queues hold 64 records).
    MeterPeaks(h.plugin->meterInputSender, MorveltDeFeedback::kInputMeterTag);
    MeterPeaks(h.plugin->meterOutputSender, MorveltDeFeedback::kOutputMeterTag);
    h.Render({Signal(in.begin() + 48000, in.begin() + 52096)}, 512);  // voice and howl
    const AudioReadoutValues r = h.plugin->readouts.Snapshot();
    EXPECT_EQ(r.inputLevelDb, -96.0f);
    EXPECT_EQ(r.bleedReductionMeter, 0.0f);
    EXPECT_EQ(r.notchDepthMeter, 0.0f);
    EXPECT_EQ(r.rideMeter, 0.5f);
    EXPECT_EQ(r.activeNotchCount, lastNormal.activeNotchCount);
    EXPECT_EQ(r.strongestNotchHz, lastNormal.strongestNotchHz);
    EXPECT_GT(Loudest(MeterPeaks(h.plugin->meterInputSender, MorveltDeFeedback::kInputMeterTag)), 0.2f);
    EXPECT_GT(Loudest(MeterPeaks(h.plugin->meterOutputSender, MorveltDeFeedback::kOutputMeterTag)), 0.2f);
}

TEST(Readouts, BlocksLongerThanTheTracesMeterTheHostBuffers) {
    // The input trace is the mean of the processed channels after input gain
    // and high-pass: here half of 4 x channel 0. A block too long for the
    // trace meters channel 0 of the host's input as it came.
    for (int block : {8192, 10000}) {
        SCOPED_TRACE(block);
        ChainHarness h(2, 16384);
        h.Set(P::Input, 20.0 * std::log10(4.0));
        h.plugin->PrepareProcessing();
        const Signal left = testing::Sine(0.1, 440.0, static_cast<std::size_t>(block));
        h.Render({left, Signal(left.size(), 0.0)}, block);
        const float peak = Loudest(MeterPeaks(h.plugin->meterInputSender, MorveltDeFeedback::kInputMeterTag));
        EXPECT_NEAR(peak, block <= 8192 ? 0.2f : 0.1f, 0.01f);
    }
}

TEST(Readouts, AfterTheGuardReplacedABlockTheOutputMeterShowsWhatWasSent) {
    ChainHarness h(1, 512);
    h.Set(P::SoftBypass, 1.0);  // the dry input fades in: huge samples reach the mix
    Signal in = testing::Sine(0.2, 440.0, 512);
    in[300] = 1e300;
    const Channels out = h.Render({in}, 512);
    ASSERT_EQ(out[0][300], 0.0);  // replaced by the sanitised dry input
    const float peak = Loudest(MeterPeaks(h.plugin->meterOutputSender, MorveltDeFeedback::kOutputMeterTag));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 0.2f);
}

}  // namespace
}  // namespace morvelt
