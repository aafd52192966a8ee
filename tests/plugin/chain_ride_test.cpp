// The vocal rider and the Voice Floor gate in the chain: towards "Vocal
// Target" at no more than the slew limit, and the gate's hysteresis.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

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
        const dsp::RideState& ride = h.plugin->chain.ride;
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

}  // namespace
}  // namespace morvelt
