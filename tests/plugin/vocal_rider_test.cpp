// The vocal rider and the Voice Floor gate: towards "Vocal Target" at no
// more than the slew limit, the crest estimate, the freeze while a notch is
// engaged, going idle, and the gate's hysteresis.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/vocal_rider.h"
#include "support/chain_fixture.h"

namespace morvelt {
namespace {

using testing::Channels;
using testing::ChainHarness;
using testing::Signal;
using P = ParameterIndex;

constexpr double kRate = 48000.0;

// A sine whose mean-square level is `db` (an RMS of db dBFS).
Signal SineAtRms(double db, double seconds, double hz = 300.0) {
    return testing::Sine(std::sqrt(2.0) * std::pow(10.0, db / 20.0), hz, static_cast<std::size_t>(seconds * kRate));
}

TEST(VocalRider, RidesASteadyVoiceTowardsTheTargetWithinTheSlewLimit) {
    struct Case {
        double levelDb;
        double desiredDb;  // +6: limited by the strength; -9: by 1.5 x the strength
        double secondsToSettle;
    };
    for (const Case& k : {Case{-30.0, 6.0, 8.0}, Case{-5.0, -9.0, 3.0}}) {
        SCOPED_TRACE(k.levelDb);
        ChainHarness h(1, 256);
        h.Set(P::RideStrength, 6.0);
        h.Set(P::VocalTarget, -20.0);
        const Signal in = SineAtRms(k.levelDb, k.secondsToSettle);
        float previous = 0.0f, fastest = 0.0f, atTimeConstant = 0.0f;
        const Channels out = h.Render({in}, 256, [&](std::size_t start) {
            const float e = h.plugin->chain.ride.effectiveDb;
            fastest = std::max(fastest, std::fabs(e - previous));
            previous = e;
            // 0.15 s of measuring before the first desired gain, then the
            // rise (or fall) time constant.
            if (start == static_cast<std::size_t>((0.15 + (k.desiredDb > 0 ? 1.1 : 0.3)) * kRate) / 256 * 256)
                atTimeConstant = e;
        });
        const RideState& ride = h.plugin->chain.ride;
        EXPECT_NEAR(ride.desiredDb, k.desiredDb, 0.05);
        EXPECT_NEAR(ride.effectiveDb, k.desiredDb, 0.1);
        EXPECT_LE(fastest, 24.0 * 256 / kRate + 1e-4);  // 24 dB/s
        if (k.desiredDb > 0) {
            EXPECT_NEAR(atTimeConstant, k.desiredDb * (1.0 - std::exp(-1.0)), 0.6);
        }
        const std::size_t tail = in.size() - static_cast<std::size_t>(0.5 * kRate);
        EXPECT_NEAR(testing::RmsDb(out[0], tail) - testing::RmsDb(in, tail), k.desiredDb, 0.15);
        EXPECT_NEAR(h.plugin->readouts.rideMeter.load(), 0.5 + k.desiredDb / 24.0, 0.01);
    }
}

TEST(VocalRider, VoiceFloorGateHasThreeDecibelsOfHysteresis) {
    ChainHarness h(1, 256);
    h.Set(P::VoiceFloor, -50.0);
    struct Step {
        double levelDb;
        bool open;
    };
    for (const Step& s : {Step{-55.0, false}, Step{-49.0, true}, Step{-52.0, true}, Step{-54.0, false},
                          Step{-49.0, true}}) {
        h.Render({SineAtRms(s.levelDb, 0.3)}, 256);
        EXPECT_EQ(h.plugin->chain.voiceFloorOpen, s.open) << s.levelDb;
        EXPECT_EQ(h.plugin->chain.voiceActivity.aboveFloor, s.open);
    }
    // At the bottom of its range the floor lets any signal above -80 dB count.
    h.Set(P::VoiceFloor, -80.0);
    h.Render({SineAtRms(-75.0, 0.3)}, 256);
    EXPECT_TRUE(h.plugin->chain.voiceFloorOpen);
}

TEST(VocalRider, BelowTheVoiceFloorTheRideGainFadesBackToZero) {
    ChainHarness h(1, 256);
    h.Set(P::RideStrength, 6.0);
    h.Set(P::VoiceFloor, -50.0);
    h.Render({SineAtRms(-40.0, 4.0)}, 256);
    ASSERT_GT(h.plugin->chain.ride.effectiveDb, 3.0f);
    h.Render({SineAtRms(-55.0, 1.5)}, 256);
    EXPECT_LT(h.plugin->chain.voiceActivity.activity, 0.1f);
    EXPECT_NEAR(h.plugin->chain.ride.effectiveDb, 0.0f, 0.05f);
    EXPECT_GT(h.plugin->chain.ride.currentDb, 3.0f);  // kept for the next phrase
}

// The rider on its own, at 48 kHz, wanting +6 dB for a voice at -30 dB RMS.
class Rider : public ::testing::Test {
protected:
    void SetUp() override {
        ride.Setup(48000.0f);
        ride.SetStrengthAndTarget(6.0, -20.0, false);
    }
    void Block(float rmsDb, float peakDb, bool notch, int frames = 32, float activity = 1.0f) {
        ride.BeginBlock(true, rmsDb, peakDb, notch, frames);
        for (int i = 0; i < frames; ++i) ride.Step(activity);
    }
    RideState ride;
};

TEST_F(Rider, NeverRaisesTheGainWhileANotchIsEngagedButStillLowersIt) {
    for (int b = 0; b < 1500; ++b) Block(-30.0f, -27.0f, false);
    const float reached = ride.effectiveDb;
    ASSERT_GT(reached, 1.0f);
    for (int b = 0; b < 1500; ++b) {
        Block(-30.0f, -27.0f, true);
        ASSERT_EQ(ride.effectiveDb, reached);
    }
    // A gate that opens further may not lift the gain either: it keeps its value.
    ride.gate = 0.5f;
    const float held = ride.effectiveDb = ride.gate * ride.currentDb;
    Block(-30.0f, -27.0f, true);
    EXPECT_EQ(ride.effectiveDb, held);
    EXPECT_EQ(ride.gate, 0.5f);
    // A louder voice wants a cut: that goes through.
    for (int b = 0; b < 300; ++b) Block(-10.0f, -7.0f, true);
    EXPECT_LT(ride.effectiveDb, -1.0f);
}

TEST_F(Rider, ACrestAboveItsAverageLiftsTheEstimateByAtMostEightDecibels) {
    Block(-30.0f, -27.0f, false);  // first measurement: the average is 3 dB
    ride.BeginBlock(true, -30.0f, -15.0f, false, 32);  // 12 dB above it
    EXPECT_EQ(ride.levelDb, -22.0f);
    ride.BeginBlock(true, -30.0f, -25.0f, false, 32);  // 2 dB above the (barely moved) average
    EXPECT_NEAR(ride.levelDb, -28.0f, 0.01f);
}

TEST_F(Rider, CrestAverageHasTheSameTimeConstantAtEveryBlockSize) {
    for (int frames : {32, 1024}) {
        SCOPED_TRACE(frames);
        ride.Setup(48000.0f);
        ride.SetStrengthAndTarget(6.0, -20.0, false);
        ride.BeginBlock(true, -30.0f, -27.0f, false, frames);  // crest 3 dB
        const int blocks = 49152 / frames;  // 1.024 s
        for (int b = 0; b < blocks; ++b) ride.BeginBlock(true, -30.0f, -21.0f, false, frames);  // crest 9 dB
        EXPECT_NEAR(ride.smoothedCrestDb, 3.0 + 6.0 * (1.0 - std::exp(-1.024)), 0.02);
    }
    // At 32-frame blocks the rate is the one made for 32 samples, exactly.
    ride.BeginBlock(true, -30.0f, -27.0f, false, 32);
    EXPECT_EQ(ride.crestCoefficient, 1.0f - std::exp(-32.0f / 48000.0f));
}

TEST_F(Rider, WithoutStrengthTheGainFallsBackAndTheRiderGoesIdleAtUnity) {
    for (int b = 0; b < 3000; ++b) Block(-30.0f, -27.0f, false);
    ASSERT_GT(ride.currentDb, 3.0f);
    ride.SetStrengthAndTarget(0.0, -20.0, false);
    int blocks = 0;
    while (!ride.BeginBlock(true, -30.0f, -27.0f, false, 32)) {
        for (int i = 0; i < 32; ++i) ride.Step(1.0f);
        ASSERT_LT(++blocks, 48000 / 32 * 6);  // 0.3 s time constant down to 1e-4 dB
    }
    EXPECT_EQ(ride.currentDb, 0.0f);
    EXPECT_EQ(ride.linearGain, 1.0f);
    // At no more than 24 dB/s: from above 3 dB that takes at least 1/8 s.
    EXPECT_GT(blocks, 48000 / 8 / 32);
}

TEST_F(Rider, TheGateHoldsATenthOfASecondThenReleases) {
    for (int b = 0; b < 1500; ++b) Block(-30.0f, -27.0f, false);
    const float open = ride.gate;
    ASSERT_GT(open, 0.99f);
    // Voice gone: the hold counter runs down from 4,800 (0.1 s), and the
    // step that empties it is the first to release.
    for (int i = 0; i < 4799; ++i) ride.Step(0.0f);
    EXPECT_EQ(ride.gate, open);
    for (int i = 0; i < 2880; ++i) ride.Step(0.0f);  // 60 ms of release
    EXPECT_NEAR(ride.gate, open * std::exp(-1.0f), 0.01f);
}

TEST_F(Rider, NonFiniteSettingsAndLevelsAreHarmless) {
    ride.SetStrengthAndTarget(std::nan(""), std::nan(""), false);
    EXPECT_EQ(ride.strengthDb, 0.0f);
    EXPECT_EQ(ride.targetDb, -20.0f);
    ride.SetStrengthAndTarget(40.0, -18.0, false);
    EXPECT_EQ(ride.strengthDb, 24.0f);
    ride.SetStrengthAndTarget(6.0, -18.0, true);  // bypassed: no strength
    EXPECT_EQ(ride.strengthDb, 0.0f);
    ride.SetStrengthAndTarget(6.0, -20.0, false);
    ride.BeginBlock(true, std::nanf(""), -20.0f, false, 32);
    EXPECT_FALSE(ride.levelValid);
    EXPECT_EQ(ride.desiredDb, 0.0f);
}

}  // namespace
}  // namespace morvelt
