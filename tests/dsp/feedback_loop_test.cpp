// The feedback reducer in a closed acoustic loop: the loop that runs away
// without it settles with it, and voices without a loop get no notch.

#include "dsp/feedback_reducer.h"

#include "feedback_loop_sim.h"
#include "feedback_reducer_probe.h"
#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::FeedbackReducer;
using morvelt::dsp::FeedbackReducerProbe;
using namespace feedback_loop;
using namespace feedback_signals;
using feedback_reducer::MakeReducer;

constexpr double kFs = 48000.0;

// A loudspeaker with a 12 dB peak near 2.9 kHz 4 ms from the microphone: its
// loop first rings at one frequency, and the next one lies 3.5 dB lower.
Room TestRoom() {
    RoomShape shape;
    shape.seed = 2;
    shape.resonanceHz = 2900.0;
    shape.resonanceDb = 12.0;
    shape.resonanceQ = 6.0;
    return MakeRoom(shape, kFs);
}

// Speech over a faint noise floor (the loop is never without excitation).
Signal Talker(double seconds) {
    Signal x = SpeechLike(kFs, seconds, 170.0, 3, 0.05);
    AddNoise(x, 0.0003, 99);
    return x;
}

double Rms(const Signal& x) {
    double sum = 0.0;
    for (float s : x) sum += double(s) * s;
    return std::sqrt(sum / double(x.size()));
}

TEST(FeedbackLoop, WithoutTheReducerTheLoopRunsAwayJustAboveItsLimit) {
    const Room room = TestRoom();
    const StabilityLimit limit = FindStabilityLimit(room);
    ASSERT_GT(limit.gain, 0.0);
    EXPECT_NEAR(limit.hz, 2943.0, 5.0);
    const Signal source = Talker(8.0);
    auto dry = [](float x) { return x; };

    const LoopRun below = RunLoop(room, limit.gain * DbToGain(-3.0), source, dry);
    EXPECT_FALSE(below.ranAway);
    EXPECT_LT(below.Peak(), 10.0 * Rms(source));

    const LoopRun above = RunLoop(room, limit.gain * DbToGain(3.0), source, dry);
    EXPECT_TRUE(above.ranAway);
    EXPECT_LT(above.blockRms.size(), 20u);  // within 2 s
}

TEST(FeedbackLoop, WithTheReducerTheSameLoopSettlesAndStaysBoundedFor30Seconds) {
    const Room room = TestRoom();
    const StabilityLimit limit = FindStabilityLimit(room);
    const Signal source = Talker(30.0);
    auto reducer = MakeReducer(static_cast<float>(kFs));

    std::size_t sample = 0, engagedAt = 0;
    float engagedHz = 0.0f;
    const LoopRun run = RunLoop(room, limit.gain * DbToGain(3.0), source, [&](float mic) {
        float in[1] = {mic}, out[1];
        reducer->ProcessFrame(in, out);
        ++sample;
        if (engagedAt == 0 && FeedbackReducerProbe::Slot(*reducer, 0).active) {
            engagedAt = sample;
            engagedHz = FeedbackReducerProbe::Slot(*reducer, 0).frequencyHz;
        }
        return out[0];
    });

    ASSERT_FALSE(run.ranAway);
    ASSERT_EQ(run.blockRms.size(), 300u);
    // The first notch goes to the ringing frequency, no earlier than a full
    // window plus the strong persistence of 8 frames, and well within a second.
    ASSERT_GT(engagedAt, 0u);
    EXPECT_NEAR(engagedHz, limit.hz, 0.5 * kFs / 2048.0);
    EXPECT_GE(engagedAt, 2048u + 7 * 512);
    EXPECT_LT(static_cast<double>(engagedAt) / kFs, 1.0);
    // Bounded throughout: the worst 100 ms stays within about 20 dB of the
    // talker, and over the last 10 s the level is the talker's.
    const double talker = Rms(source);
    EXPECT_LT(run.Peak(), 10.0 * talker);
    double late = 0.0;
    for (std::size_t i = 200; i < 300; ++i) late += run.blockRms[i] * run.blockRms[i];
    EXPECT_LT(std::sqrt(late / 100.0), 2.0 * talker);
}

struct VoiceCase {
    std::string what;
    std::function<Signal()> make;
};

TEST(FeedbackLoop, VoicesWithoutALoopGetNoNotch) {
    std::vector<VoiceCase> cases;
    cases.push_back({"talker", [] { return Talker(8.0); }});
    cases.push_back({"high talker", [] { return SpeechLike(kFs, 6.0, 230.0, 11, 0.1); }});
    const Formants vowels[] = {kVowelA, kVowelE, kVowelI, kVowelO, kVowelU};
    const double pitches[] = {147, 262, 392, 523, 698};
    for (int i = 0; i < 5; ++i)
        for (double vibrato : {0.0, 50.0})
            cases.push_back({"sung " + std::to_string(pitches[i]) + " Hz vibrato " + std::to_string(vibrato),
                             [=] { return SungVowel(kFs, 3.0, pitches[i], vowels[i], vibrato, 0.1, 40 + i); }});
    cases.push_back({"chord", [] { return Chord(kFs, 3.0, 196.0); }});

    for (const VoiceCase& c : cases) {
        auto reducer = MakeReducer(static_cast<float>(kFs));
        reducer->SetChannelCount(2);
        bool engaged = false;
        for (float s : c.make()) {
            float in[2] = {s, s}, out[2];
            reducer->ProcessFrame(in, out);
            engaged = engaged || reducer->ActiveNotchCount() > 0 || FeedbackReducerProbe::Slot(*reducer, 0).active;
        }
        EXPECT_FALSE(engaged) << c.what;
    }
}

}  // namespace
