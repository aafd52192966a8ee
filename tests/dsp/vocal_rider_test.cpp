// The vocal rider on its own: the crest estimate, the freeze while a notch
// is engaged, going idle, and the gate's hold.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/vocal_rider.h"

namespace morvelt::dsp {
namespace {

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
}  // namespace morvelt::dsp
