// The signal chain inside the block routine, driven on the plug-in class:
// each parameter's effect measured on the output, idle stages, de-bleed
// warm-up, the mono path and the channel modes, soft bypass and the ceiling
// with every stage active.

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/chain_fixture.h"
#include "tests/dsp/feedback_signals.h"

namespace morvelt {
namespace {

using testing::Channels;
using testing::ChainHarness;
using testing::RmsDb;
using testing::Signal;
using testing::ToneDb;
using P = ParameterIndex;

constexpr double kRate = 48000.0;
// The exponent -0.015 is -0.3 dB, a peak of about 0.966. The trip through float gives the value a
// float sample can actually hold, so a sample exactly at the ceiling still passes a <= comparison
// made in double.
const double kCeiling = static_cast<double>(static_cast<float>(std::pow(10.0, -0.015)));

// Also used to turn a time into a frame index for the measuring windows; Frames(1.5) is 72,000. A
// fraction of a frame is dropped.
std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

Signal FromFloats(const std::vector<float>& x) { return Signal(x.begin(), x.end()); }

// A voice with a 2 kHz howl building on it, the way a stage monitor rings.
Signal VoiceWithHowl(double seconds) {
    using namespace feedback_signals;
    Signal voice = FromFloats(SpeechLike(kRate, seconds, 160.0, 8, 0.05));
    const Signal howl = FromFloats(SteadyTone(kRate, seconds, 2000.0, 0.2, 0.0, 0.3));
    return testing::Add(voice, howl);
}

// At the defaults the chain has to be transparent to the last bit of a float, not merely
// inaudible, so the samples are compared for equality and not within a tolerance.
TEST(SignalChain, AtDefaultsEveryStageIsIdleAndTheOutputIsTheInput) {
    for (int channels : {1, 2}) {
        // The sizes run from a single frame to the announced maximum. The last three do not divide
        // 9,000 evenly, so those runs end on a shorter block: with 777 there are 11 full blocks
        // and 453 frames left.
        for (int block : {1, 32, 777, 4096}) {
            SCOPED_TRACE(::testing::Message() << channels << " ch, blocks of " << block);
            ChainHarness h(channels, 4096);
            const Signal a = testing::Add(testing::Sine(0.4, 440.0, 9000), testing::WhiteNoise(0.05, 9000, 1));
            const Signal b = testing::Add(testing::Sine(0.3, 97.0, 9000), testing::WhiteNoise(0.05, 9000, 2));
            const Channels out = h.Render({a, b}, block);
            // Two signals are passed in even for one channel; the comparison covers just the
            // channels the harness was made with.
            for (int c = 0; c < channels; ++c) {
                const Signal& in = c == 0 ? a : b;
                for (std::size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(out[c][i], static_cast<double>(static_cast<float>(in[i]))) << c << ":" << i;
            }
            const StageIdleFlags& idle = h.plugin->chain.stageIdle;
            EXPECT_TRUE(idle.bleedIdle && idle.feedbackIdle && idle.airIdle && idle.saturationIdle &&
                        idle.topSaturationIdle && idle.rideIdle && idle.airAndRideIdle);
        }
    }
}

TEST(SignalChain, BleedReductionWaitsForTheSixteenthHopThenRampsInAndCuts) {
    // Raised right after the set-up (which reset de-bleed).
    ChainHarness h(1, 256);
    // With all weights at zero the model asks for a known, equal reduction in every bin, so the
    // cut can be predicted.
    h.InstallZeroModel();
    h.Set(P::BleedReduction, 100.0);
    const Signal noise = testing::WhiteNoise(0.1, Frames(2.0), 5);
    // 0 doubles as the mark for not found yet. Once a ramping block is noted, the callback returns
    // early and keeps that first one.
    std::size_t firstRampBlock = 0;
    bool heldAtZero = true;
    const Channels out = h.Render({noise}, 256, [&](std::size_t start) {
        // What the previous block, starting at start - 256, was given.
        if (start == 0 || firstRampBlock != 0) return;
        // The callback runs before a block, so it sees what the previous one left behind. At start
        // 3,328 it finds the target raised by the block that began at 3,072.
        if (h.plugin->bleedAmountRamp.target > 0.0f)
            firstRampBlock = start - 256;
        else
            heldAtZero = heldAtZero && h.plugin->bleedAmountRamp.current == 0.0f;
    });
    // Hop 16 falls on frame 2,945: the block starting at 2,816 still holds the
    // amount at 0, the one starting at 3,072 is the first to ramp (over 20 ms).
    EXPECT_TRUE(heldAtZero);
    // The first hop needs 1,024 frames and each later one 128 more, so the sixteenth needs 1,024 +
    // 15 × 128 = 2,944 frames to have gone by, which happens inside the block at 2,816.
    EXPECT_EQ(firstRampBlock, 3072u);
    EXPECT_EQ(h.plugin->bleedAmountRamp.current, 1.0f);
    // All-zero weights ask for half the -40 dB floor in every bin.
    const double cut = RmsDb(out[0], Frames(1.0)) - RmsDb(noise, Frames(1.0));
    // Half of -40 dB is -20 dB. Both levels are taken from one second on, long after the warm-up
    // and the ramp are over.
    EXPECT_NEAR(cut, -20.0, 1.0);
    // The meter shows the reduction as a share of 24 dB, so 20 dB reads about 0.83.
    EXPECT_NEAR(h.plugin->readouts.bleedReductionMeter.load(), 20.0 / 24.0, 0.05);

    // Back to 0 %: the stage winds down, falls idle and is reset.
    h.Set(P::BleedReduction, 0.0);
    // Sixteen silent blocks last about 85 ms, well beyond the 20 ms ramp down to 0.
    h.Render({Signal(4096, 0.0)}, 256);
    EXPECT_TRUE(h.plugin->chain.stageIdle.bleedIdle);
    // A count of 0 shows that the stage was reset and not just skipped, so the next use has to
    // warm up again.
    EXPECT_EQ(h.plugin->chain.bleed.HopCount(), 0u);
}

TEST(SignalChain, FeedbackReductionNotchesAHowlAtItsFrequency) {
    const Signal in = VoiceWithHowl(3.0);
    // The run at 0 is the control: the same input must keep its tone and show no notch, so the
    // drop at 100 can be put down to this stage.
    for (double amount : {0.0, 100.0}) {
        SCOPED_TRACE(amount);
        ChainHarness h(1, 512);
        h.Set(P::FeedbackReduction, amount);
        const Channels out = h.Render({in}, 512);
        const AudioReadoutValues r = h.plugin->readouts.Snapshot();
        // Output minus input at the howl's frequency, so a cut is negative. Only the third second
        // is measured, which gives the detector two seconds to find the howl.
        const double drop = ToneDb(out[0], 2000.0, Frames(2.0), Frames(3.0)) - ToneDb(in, 2000.0, Frames(2.0), Frames(3.0));
        if (amount == 0.0) {
            EXPECT_EQ(r.activeNotchCount, 0);
            EXPECT_NEAR(drop, 0.0, 0.1);
        } else {
            EXPECT_GE(r.activeNotchCount, 1);
            EXPECT_NEAR(r.strongestNotchHz, 2000.0, 15.0);
            EXPECT_GT(r.notchDepthMeter, 0.5f);
            EXPECT_LT(drop, -15.0);
        }
    }
}

// The rider must not turn a ringing stage up: while a notch holds a howl
// down, the applied ride gain does not rise (it may fall).
TEST(SignalChain, TheRiderDoesNotRaiseTheGainWhileANotchIsEngaged) {
    using namespace feedback_signals;
    const Signal voice = FromFloats(SpeechLike(kRate, 8.0, 160.0, 8, 0.01));
    const Signal in = testing::Add(voice, FromFloats(SteadyTone(kRate, 8.0, 2500.0, 0.1, 0.0, 1.0)));
    ChainHarness h(1, 256);
    h.Set(P::FeedbackReduction, 100.0);
    h.Set(P::RideStrength, 12.0);
    h.Set(P::VocalTarget, -12.0);
    bool notchBefore = false;
    float appliedBefore = 0.0f;
    int heldBlocks = 0;
    int risingBlocks = 0;
    std::vector<std::size_t> raisedUnderANotch;
    // The rendered audio is not needed; the test watches the chain's state between blocks.
    h.Render({in}, 256, [&](std::size_t start) {
        const float applied = h.plugin->chain.ride.appliedDb;
        if (start > 0) {
            // Both values kept from the previous call describe the state at the start of the block
            // just finished. At start 1,024 that is the block at 768: if it began with a notch on,
            // its gain must not end higher than it began.
            if (notchBefore) {
                ++heldBlocks;
                if (applied > appliedBefore) raisedUnderANotch.push_back(start - 256);
            } else if (applied > appliedBefore) {
                ++risingBlocks;
            }
        }
        notchBefore = h.plugin->chain.feedback.ActiveNotchCount() > 0;
        appliedBefore = applied;
    });
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(raisedUnderANotch.empty()) << raisedUnderANotch.size() << " blocks, the first at frame "
                                           << raisedUnderANotch.front();
    // Out of about 1,500 blocks. Without these two minimums the check above would also pass if no
    // notch had come on or the rider had stood still.
    EXPECT_GT(heldBlocks, 100);   // the howl was caught
    EXPECT_GT(risingBlocks, 10);  // and the rider did ride when no notch was on
}

TEST(SignalChain, FiltersAndSlopesShapeTheResponse) {
    struct Case {
        const char* name;
        bool highPassOn;
        double highPass;
        double highSlope;  // list index: 0 = 6 dB/oct .. 5 = 48 dB/oct
        bool lowPassOn;
        double lowPass;
        double lowSlope;
        double probeHz;
        // A minimum of -200 simply leaves the lower side open; such cases test that the cut is
        // deep enough.
        double minDb, maxDb;  // change of the probe tone
    };
    // The limits follow from slope and distance. Two octaves above a 24 dB/oct low-pass is about
    // 48 dB down, which has to be below -40, and one octave below a 6 dB/oct high-pass is about 7
    // dB down, inside -9 to -4. The switched-off cases keep the cutoff and slope that would cut
    // the probe, so a tone left alone shows that the switch works.
    const Case cases[] = {
        {"high-pass 1 kHz, 48 dB/oct, 100 Hz", true, 1000.0, 5, true, 20000.0, 3, 100.0, -200.0, -60.0},
        {"high-pass 1 kHz, 48 dB/oct, 5 kHz", true, 1000.0, 5, true, 20000.0, 3, 5000.0, -0.5, 0.5},
        {"high-pass 500 Hz, 6 dB/oct, 250 Hz", true, 500.0, 0, true, 20000.0, 3, 250.0, -9.0, -4.0},
        {"high-pass 500 Hz, 48 dB/oct, 250 Hz", true, 500.0, 5, true, 20000.0, 3, 250.0, -200.0, -30.0},
        {"high-pass switched off", false, 1000.0, 5, true, 20000.0, 3, 100.0, -0.05, 0.05},
        {"low-pass 1 kHz, 24 dB/oct, 4 kHz", true, 20.0, 1, true, 1000.0, 3, 4000.0, -200.0, -40.0},
        {"low-pass 1 kHz, 24 dB/oct, 300 Hz", true, 20.0, 1, true, 1000.0, 3, 300.0, -0.5, 0.5},
        {"low-pass switched off", true, 20.0, 1, false, 1000.0, 3, 4000.0, -0.05, 0.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ChainHarness h(1, 480);
        h.Set(P::HighPassOn, k.highPassOn ? 1.0 : 0.0);
        h.Set(P::HighPass, k.highPass);
        h.Set(P::HighPassSlope, k.highSlope);
        h.Set(P::LowPassOn, k.lowPassOn ? 1.0 : 0.0);
        h.Set(P::LowPass, k.lowPass);
        h.Set(P::LowPassSlope, k.lowSlope);
        const Signal in = testing::Sine(0.25, k.probeHz, Frames(1.0));
        const Channels out = h.Render({in}, 480);
        // Comparing the second half of the signal keeps the glide of the cutoff from its starting
        // value out of the measurement.
        const double change = ToneDb(out[0], k.probeHz, Frames(0.5), Frames(1.0)) - ToneDb(in, k.probeHz, Frames(0.5), Frames(1.0));
        EXPECT_GE(change, k.minDb);
        EXPECT_LE(change, k.maxDb);
    }
}

TEST(SignalChain, CutoffGlidesGeometricallyAndSlopeChangesCrossfade) {
    ChainHarness h(1, 48);
    h.Set(P::HighPass, 1000.0);
    const Signal in = testing::WhiteNoise(0.1, 960, 3);
    h.Render({in}, 48);  // 20 blocks: 20 ms
    // A reference into the live chain, so each read below sees the state after the latest Render.
    const dsp::HighLowPassChannel& f = h.plugin->chain.filters[0];
    // 63 % of the way on a logarithmic scale after 20 ms.
    const double expected = std::exp(std::log(20.0) + (std::log(1000.0) - std::log(20.0)) * (1.0 - std::exp(-1.0)));
    // The expected value is about 237 Hz. A glide that was linear in hertz would already be near
    // 640 Hz, so the 1 % tolerance clearly tells the two apart.
    EXPECT_NEAR(f.currentHighPassHz, expected, expected * 0.01);
    h.Render({testing::WhiteNoise(0.1, 9600, 4)}, 48);
    // Another 200 ms is ten time constants. An exponential approach alone would still be a trace
    // short, and the exact comparison holds because the end value is set outright.
    EXPECT_EQ(f.currentHighPassHz, 1000.0f);  // snapped

    h.Set(P::HighPassSlope, 4.0);
    h.Render({Signal(48, 0.0)}, 48);
    // List index 4 stands for 36 dB/oct.
    EXPECT_EQ(f.currentHighPassSlope, 36);
    // One block of 1 ms is too short to finish the crossfade, while the 20 ms rendered next must
    // complete it.
    EXPECT_GT(f.highPass.crossfadeLevel, 0.0f);
    h.Render({Signal(960, 0.0)}, 48);
    EXPECT_EQ(f.highPass.crossfadeLevel, 0.0f);
}

TEST(SignalChain, AirAndBothSaturatorsAddTheirEnergy) {
    struct Case {
        const char* name;
        P amount;
        Signal in;
        double probeHz;  // where the energy appears
        double minRiseDb;
    };
    const Signal voice = testing::VoiceLike(0.3, Frames(2.0), 1);
    // The saturation cases probe the third harmonic: 3 kHz for a 1 kHz tone and 9 kHz for a 3 kHz
    // tone. The input has next to nothing there, which is why a rise of 40 dB can be asked for.
    // Air lifts a tone that is already present, so its limit is just 3 dB.
    const Case cases[] = {
        {"Air lifts the quiet top", P::Air, testing::Add(voice, testing::Sine(0.003, 11000.0, Frames(2.0))), 11000.0,
         3.0},
        {"Saturation adds harmonics", P::Saturation, testing::Sine(0.5, 1000.0, Frames(2.0)), 3000.0, 40.0},
        {"Top Saturation adds harmonics above its focus", P::TopSaturation, testing::Sine(0.5, 3000.0, Frames(2.0)),
         9000.0, 40.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ChainHarness h(1, 256);
        h.Set(P::VoiceFloor, -80.0);
        h.Set(P::SaturationFocus, 20000.0);
        // This lies below the 3 kHz test tone, which puts the tone within the range the top
        // saturator works on.
        h.Set(P::TopSaturationFocus, 2000.0);
        const Channels dry = h.Render({k.in}, 256);
        // The second instance gets the same settings apart from the amount under test, so any rise
        // comes from that stage alone. A new instance also keeps the dry run's state out of it.
        ChainHarness w(1, 256);
        w.Set(P::VoiceFloor, -80.0);
        w.Set(P::SaturationFocus, 20000.0);
        w.Set(P::TopSaturationFocus, 2000.0);
        w.Set(k.amount, 100.0);
        const Channels wet = w.Render({k.in}, 256);
        const double rise = ToneDb(wet[0], k.probeHz, Frames(1.0), Frames(2.0)) -
                            ToneDb(dry[0], k.probeHz, Frames(1.0), Frames(2.0));
        EXPECT_GT(rise, k.minRiseDb);
    }
}

// Two instances with every stage active on numerically identical stereo
// input: `mono` gets identical bytes and takes the mono path; `stereo` gets a
// -0.0 against a 0.0 at the start of every block, which keeps it processing
// both channels while every value it computes is the same.
struct MonoAgainstStereo {
    static constexpr int kBlock = 256;
    MonoAgainstStereo() {
        // Both instances go through the same calls in the same order, so the input is all that
        // tells them apart.
        for (ChainHarness* h : {&mono, &stereo}) {
            h->InstallRandomModel();
            h->ActivateEveryStage();
            h->plugin->PrepareProcessing();
        }
    }
    static Signal Input(std::size_t n) {
        Signal x = testing::Add(testing::VoiceLike(0.3, n, 4), testing::DrumBleed(n, 6));
        x = testing::Add(x, FromFloats(feedback_signals::SteadyTone(kRate, static_cast<double>(n) / kRate, 2000.0, 0.1, 0.0)));
        // The first sample of each block is set to 0.0 here so that NegativeZeros can flip its
        // sign without changing any value. This works when rendering uses the same kBlock; other
        // sizes would put the zeros elsewhere in the blocks.
        for (std::size_t i = 0; i < n; i += kBlock) x[i] = 0.0;
        return x;
    }
    static Signal NegativeZeros(Signal x) {
        // -0.0 equals 0.0 in arithmetic but differs in its sign bit, which is enough for inputs
        // compared by their bytes to count as different.
        for (std::size_t i = 0; i < x.size(); i += kBlock) x[i] = -0.0;
        return x;
    }
    ChainHarness mono{2, kBlock};
    ChainHarness stereo{2, kBlock};
};

TEST(SignalChain, MonoPathEqualsStereoProcessingOfIdenticalInputs) {
    MonoAgainstStereo m;
    const Signal x = MonoAgainstStereo::Input(Frames(3.0));
    int monoBlocks = 0, stereoBlocks = 0;
    const Channels a = m.mono.Render({x, x}, MonoAgainstStereo::kBlock, [&](std::size_t start) {
        // The mode read here was set by the previous block, so the first call has nothing to
        // count. The comparison adds 1 or 0.
        if (start > 0) monoBlocks += m.mono.plugin->channelMode.load() == static_cast<int>(ChannelMode::MonoPath);
    });
    const Channels b = m.stereo.Render({x, MonoAgainstStereo::NegativeZeros(x)}, MonoAgainstStereo::kBlock,
                                       [&](std::size_t start) {
                                           if (start > 0)
                                               stereoBlocks += m.stereo.plugin->channelMode.load() ==
                                                               static_cast<int>(ChannelMode::Stereo);
                                       });
    // Counted before each block but the first: every block but the last.
    const int counted = static_cast<int>((x.size() + MonoAgainstStereo::kBlock - 1) / MonoAgainstStereo::kBlock) - 1;
    // Three seconds are 144,000 frames or 562.5 blocks, so 563 are rendered and 562 counted.
    // Equality means that neither instance changed path even once.
    EXPECT_EQ(monoBlocks, counted);
    EXPECT_EQ(stereoBlocks, counted);
    // Comparing bytes is stricter than ==, which would let a 0.0 pass for a -0.0. The check
    // against the stereo instance uses plain equality, since its input differs in just those
    // signs.
    EXPECT_EQ(0, std::memcmp(a[0].data(), a[1].data(), a[0].size() * sizeof(double)));  // bit for bit
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(a[c][i], b[c][i]) << c << ":" << i;
    // These last two checks make sure that the comparison included a warmed-up de-bleed and an
    // active rider.
    EXPECT_GT(m.mono.plugin->chain.bleed.HopCount(), 16u);
    EXPECT_FALSE(m.mono.plugin->chain.stageIdle.rideIdle);
}

TEST(SignalChain, LeavingTheMonoPathContinuesChannelOneWithoutAJump) {
    // The right input departs from the left after one second; channel 1 must
    // carry on exactly as if it had been processed on its own all along.
    MonoAgainstStereo m;
    // Frame 48,000 is in the middle of a block, 128 frames into the one at 47,872, so that block
    // is the first whose two inputs differ.
    const std::size_t n = Frames(2.0), split = Frames(1.0);
    const Signal left = MonoAgainstStereo::Input(n);
    Signal right = left;
    const Signal other = testing::WhiteNoise(0.05, n, 9);
    for (std::size_t i = split; i < n; ++i)
        if (i % MonoAgainstStereo::kBlock != 0) right[i] += other[i];  // block starts stay the zeros
    const Channels a = m.mono.Render({left, right}, MonoAgainstStereo::kBlock);
    EXPECT_EQ(m.mono.plugin->channelMode.load(), static_cast<int>(ChannelMode::Stereo));
    Signal rightNeg = MonoAgainstStereo::NegativeZeros(right);
    const Channels b = m.stereo.Render({left, rightNeg}, MonoAgainstStereo::kBlock);
    // The reference instance processed both channels from the start. Equality in channel 1
    // therefore needs the filter, detector and gain states gathered on the mono path to be carried
    // over when the second channel joins in.
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(a[c][i], b[c][i]) << c << ":" << i;
}

TEST(SignalChain, LeftChannelOnlyProcessesTheLeftInputForBothOutputs) {
    ChainHarness h(2, 512);
    h.InstallRandomModel();
    h.ActivateEveryStage();
    h.plugin->PrepareProcessing();
    // Despite its name this holds an InputMode value and not a yes or no.
    h.plugin->leftChannelOnly = static_cast<int>(InputMode::LeftChannelOnly);
    const Signal l = MonoAgainstStereo::Input(Frames(1.5));
    const Signal r = testing::WhiteNoise(0.3, Frames(1.5), 2);
    const Channels out = h.Render({l, r}, 512);
    EXPECT_EQ(h.plugin->channelMode.load(), static_cast<int>(ChannelMode::LeftChannelOnly));
    // The right input is loud noise unrelated to the left, so a trace of it in the second output
    // would break the equality.
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(out[0][i], out[1][i]) << i;
    // De-bleed worked on one channel, so the second output is a copy and not a second computation.
    EXPECT_EQ(h.plugin->chain.bleed.channelCount, 1u);

    // Back to auto: the right channel starts from the left's states.
    h.plugin->leftChannelOnly = static_cast<int>(InputMode::Auto);
    const Channels next = h.Render({l, r}, 512);
    EXPECT_EQ(h.plugin->channelMode.load(), static_cast<int>(ChannelMode::Stereo));
    // The right channel's input changes abruptly at this point, and the output must stay within
    // the ceiling through the switch.
    EXPECT_TRUE(testing::Peak(next) <= kCeiling);
}

TEST(SignalChain, SoftBypassWindsTheStagesDownAndTheyRestartFromRest) {
    ChainHarness h(1, 512);
    h.InstallZeroModel();
    h.ActivateEveryStage();
    h.plugin->PrepareProcessing();
    const Signal in = VoiceWithHowl(2.0);
    h.Render({in}, 512);
    SignalChain& chain = h.plugin->chain;
    // These are preconditions: unless de-bleed and a notch were really running, the zeros expected
    // after the bypass would prove nothing.
    ASSERT_GT(chain.bleed.HopCount(), 16u);
    ASSERT_GT(chain.feedback.ActiveNotchCount(), 0u);

    h.Set(P::SoftBypass, 1.0);
    // Eight blocks, about 85 ms, give the bypass time to fade in completely, after which the
    // stages may be reset.
    h.Render({Signal(in.begin(), in.begin() + 4096)}, 512);
    EXPECT_TRUE(h.plugin->fullyBypassed);
    EXPECT_EQ(chain.bleed.HopCount(), 0u);
    EXPECT_EQ(chain.feedback.ActiveNotchCount(), 0u);
    EXPECT_EQ(chain.ride.currentDb, 0.0f);
    // A gain of 1 is the linear form of the 0 dB above; the two must be reset together.
    EXPECT_EQ(chain.ride.linearGain, 1.0f);

    // Off again: de-bleed warms up from scratch before its amount returns.
    h.Set(P::SoftBypass, 0.0);
    h.Render({Signal(in.begin(), in.begin() + 2048)}, 512);
    EXPECT_FALSE(h.plugin->fullyBypassed);
    // With 2,048 frames the sixteenth hop has not been reached, so the amount is still held at 0
    // although the parameter is up.
    EXPECT_EQ(h.plugin->bleedAmountRamp.target, 0.0f);
    EXPECT_EQ(chain.bleed.HopCount(), 8u);  // hops at 1,024, 1,152, ..., 1,920
}

TEST(SignalChain, EveryProcessedSampleStaysUnderTheCeilingWithEveryStageActive) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        ChainHarness h(channels, 1024);
        h.InstallRandomModel();
        h.ActivateEveryStage();
        // Input and output gain of +24 dB are about 16 times each, so the signal would go far over
        // the ceiling if nothing held it back.
        h.Set(P::Input, 24.0);
        h.Set(P::Output, 24.0);
        h.Set(P::RideStrength, 12.0);
        h.Set(P::Saturation, 100.0);
        h.Set(P::TopSaturation, 100.0);
        h.Set(P::Air, 100.0);
        h.plugin->PrepareProcessing();
        const Signal a = testing::Add(testing::VoiceLike(0.9, Frames(2.0), 2), testing::DrumBleed(Frames(2.0), 3));
        const Signal b = testing::WhiteNoise(0.7, Frames(2.0), 4);
        const Channels out = h.Render({a, b}, 1000);
        EXPECT_LE(testing::Peak(out), kCeiling);
        // Silence would pass the upper limit too; this shows that the output really was driven
        // close to the ceiling.
        EXPECT_GT(testing::Peak(out), 0.9);
    }
}

}  // namespace
}  // namespace morvelt
