/*
 * Checks how the detector accepts or refuses a configuration record, what state a refusal leaves
 * behind, and what Reset keeps. ConfigureMessage turns the exception from Configure into a string,
 * so a table of small edits to a default record can be compared with the expected texts. Later
 * tests reach the window, exclusions, pending flag and history through FeedbackDetectorProbe.
 * Several tests first move to 44.1 kHz, whose top bin of 557 tells kept settings apart from the
 * default 512.
 */
#include "dsp/feedback_detector.h"

#include "feedback_detector_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackDetectorConfig;
using morvelt::dsp::FeedbackDetectorProbe;
using feedback_probe::MakeDetector;

// NaN makes ordered comparisons false, so a check phrased as "value <= 0 is bad" would let it
// through; the NaN rows in the table hold Configure to refusing it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The message Configure throws for the record, or "" when it accepts it.
std::string ConfigureMessage(FeedbackDetector& d, const FeedbackDetectorConfig& c) {
    // Only std::invalid_argument is turned into text; an exception of another type escapes and
    // fails the test, so a change of exception type shows up here.
    try {
        d.Configure(c);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

struct BinRangeCase {
    float sampleRate;
    std::uint64_t minBin, maxBin;
};

TEST(FeedbackDetectorConfig, DefaultRecordDerivesItsBinRangeAtEachRate) {
    // Bin width is rate / 2048, so the same band in Hz moves to lower bins as the rate rises: from
    // 48 to 96 kHz the range halves from 4..512 to 2..256, while 44.1 kHz lifts the top to 557.
    const BinRangeCase cases[] = {{48000, 4, 512}, {44100, 4, 557}, {96000, 2, 256}, {192000, 1, 128}};
    // One detector takes all the rates in turn, so a range left over from the previous rate would
    // fail the next row.
    auto d = MakeDetector();
    EXPECT_EQ(d->MinBin(), 4u);  // construction configures the defaults at 48 kHz
    EXPECT_EQ(d->MaxBin(), 512u);
    for (const BinRangeCase& c : cases) {
        FeedbackDetectorConfig config;
        config.sampleRate = c.sampleRate;
        ASSERT_EQ(ConfigureMessage(*d, config), "") << c.sampleRate;
        EXPECT_EQ(d->MinBin(), c.minBin) << c.sampleRate;
        EXPECT_EQ(d->MaxBin(), c.maxBin) << c.sampleRate;
    }
}

struct CheckCase {
    const char* what;
    // Edits a default record in place, so a row departs from the defaults only in the fields it
    // sets.
    std::function<void(FeedbackDetectorConfig&)> change;
    const char* message;  // "" when the record must pass
};

// These texts are compared in full, so rewording a message in Configure means changing it here as
// well.
const char* const kRate = "detector sample rate must be positive";
const char* const kRange = "detector frequency range is invalid";
const char* const kHop = "detector hop is outside the window";
const char* const kBuffer = "detector floor window exceeds its buffer";
const char* const kSmoothing = "detector bin smoothing must be in (0, 1]";
const char* const kGuard = "detector floor neighbourhood must exceed its guard";
const char* const kPersistence = "detector persistence must contain frames";
const char* const kSustained = "detector sustained persistence must not be shorter than its growing one";
const char* const kWait = "the vocal guard's wait for a growing howl must not exceed its usual wait";
const char* const kShortWait = "the vocal guard's short wait needs a second-harmonic bar below zero";
const char* const kNarrow = "detector range is too narrow for its neighbourhood";

TEST(FeedbackDetectorConfig, EachCheckGivesItsOwnMessageAndBoundariesPass) {
    // The floor window is neighbourhood minus guard, counted on one side. With the default
    // neighbourhood of 24, a guard of 30 wraps the unsigned difference to a huge number and trips
    // the buffer check, while a guard of 24 gives 0, passes that check and reaches the guard one.
    const CheckCase cases[] = {
        {"defaults", [](auto&) {}, ""},
        {"NaN rate", [](auto& c) { c.sampleRate = kNaN; }, kRate},
        {"infinite rate", [](auto& c) { c.sampleRate = kInf; }, kRate},
        {"zero rate", [](auto& c) { c.sampleRate = 0.0f; }, kRate},
        {"negative rate", [](auto& c) { c.sampleRate = -48000.0f; }, kRate},
        {"minHz = maxHz", [](auto& c) { c.minHz = c.maxHz = 1000.0f; }, kRange},
        {"minHz 0", [](auto& c) { c.minHz = 0.0f; }, kRange},
        {"NaN minHz", [](auto& c) { c.minHz = kNaN; }, kRange},
        {"infinite maxHz", [](auto& c) { c.maxHz = kInf; }, kRange},
        {"maxHz above half the rate", [](auto& c) { c.maxHz = 24000.5f; }, kRange},
        {"maxHz exactly half the rate", [](auto& c) { c.maxHz = 24000.0f; }, ""},
        {"hop 0", [](auto& c) { c.hop = 0; }, kHop},
        {"hop 2049", [](auto& c) { c.hop = 2049; }, kHop},
        {"hop 2048", [](auto& c) { c.hop = 2048; }, ""},
        {"hop 1", [](auto& c) { c.hop = 1; }, ""},
        {"guard above neighbourhood wraps", [](auto& c) { c.guardBins = 30; }, kBuffer},
        {"floor window of 65", [](auto& c) { c.guardBins = 0; c.neighbourhoodBins = 65; }, kBuffer},
        {"floor window of 64", [](auto& c) { c.guardBins = 0; c.neighbourhoodBins = 64; }, ""},
        {"smoothing 0", [](auto& c) { c.binSmoothing = 0.0f; }, kSmoothing},
        {"negative smoothing", [](auto& c) { c.binSmoothing = -0.5f; }, kSmoothing},
        {"NaN smoothing", [](auto& c) { c.binSmoothing = kNaN; }, kSmoothing},
        {"smoothing above 1", [](auto& c) { c.binSmoothing = 1.0001f; }, kSmoothing},
        {"smoothing 1", [](auto& c) { c.binSmoothing = 1.0f; }, ""},
        {"guard = neighbourhood", [](auto& c) { c.guardBins = c.neighbourhoodBins = 24; }, kGuard},
        {"growing persistence 0", [](auto& c) { c.growingPersistence = 0; }, kPersistence},
        {"sustained below growing", [](auto& c) { c.sustainedPersistence = 23; }, kSustained},
        {"short wait above the wait", [](auto& c) { c.vocalGuard.growingWaitFrames = 17; }, kWait},
        {"short wait with a 0 dB bar", [](auto& c) {
             c.vocalGuard.growingWaitFrames = 8;
             // Zero itself is refused: the bar has to lie strictly below it once the short wait is
             // in use.
             c.vocalGuard.growingSecondHarmonicBarDb = 0.0f;
         }, kShortWait},
        {"short wait with a NaN bar", [](auto& c) {
             c.vocalGuard.growingWaitFrames = 8;
             c.vocalGuard.growingSecondHarmonicBarDb = kNaN;
         }, kShortWait},
        {"short wait of 8 with -55 dB and wait 8", [](auto& c) {
             c.vocalGuard.growingWaitFrames = 8;
             // Equal waits pass; only a growing wait longer than the usual one is refused.
             c.vocalGuard.waitFrames = 8;
         }, ""},
        {"4 MHz leaves bins 1..6", [](auto& c) { c.sampleRate = 4000000.0f; }, kNarrow},
        // Positive but so small that 2048 / rate overflows: the band cannot be
        // expressed in bins and is refused without converting an infinity.
        {"rate of 1e-40", [](auto& c) {
             // The band is in order and under half the rate (1e-41 < 4e-41 < 5e-41), so the plain
             // range comparisons accept it. 2048 / 1e-40 is about 2e43, past the float maximum of
             // about 3.4e38.
             c.sampleRate = 1e-40f;
             c.minHz = 1e-41f;
             c.maxHz = 4e-41f;
         }, kRange},
        // Two failures at once report the earlier check.
        {"hop and smoothing both bad", [](auto& c) { c.hop = 0; c.binSmoothing = 0.0f; }, kHop},
    };
    for (const CheckCase& c : cases) {
        // A fresh detector per row keeps an earlier refusal or accepted record from influencing
        // the next.
        auto d = MakeDetector();
        FeedbackDetectorConfig config;
        c.change(config);
        // The left side is a std::string, so characters are compared, not pointers.
        EXPECT_EQ(ConfigureMessage(*d, config), c.message) << c.what;
    }
}

TEST(FeedbackDetectorConfig, RefusalLeavesTheDetectorAsItWasExceptForTheNarrowRange) {
    auto d = MakeDetector();
    FeedbackDetectorConfig at44;
    at44.sampleRate = 44100.0f;
    d->Configure(at44);

    FeedbackDetectorConfig bad = at44;
    // A valid new rate accompanies the bad hop: had the record been stored before the checks, the
    // rate would read 96000 and the range 2..256.
    bad.sampleRate = 96000.0f;
    bad.hop = 0;
    EXPECT_EQ(ConfigureMessage(*d, bad), kHop);
    EXPECT_EQ(d->Config().sampleRate, 44100.0f);
    EXPECT_EQ(d->Config().hop, 512u);
    EXPECT_EQ(d->MinBin(), 4u);
    EXPECT_EQ(d->MaxBin(), 557u);

    // The last check runs on the derived range, which is stored with the record.
    FeedbackDetectorConfig narrow;
    // Bins are 4000000 / 2048 = 1953 Hz wide here, which leaves only 1..6. A caller that catches
    // this refusal finds the refused record and its range in place of the 44.1 kHz ones.
    narrow.sampleRate = 4000000.0f;
    EXPECT_EQ(ConfigureMessage(*d, narrow), kNarrow);
    EXPECT_EQ(d->Config().sampleRate, 4000000.0f);
    EXPECT_EQ(d->MinBin(), 1u);
    EXPECT_EQ(d->MaxBin(), 6u);
}

TEST(FeedbackDetectorConfig, WindowIsASymmetricHann) {
    auto d = MakeDetector();
    const float* w = FeedbackDetectorProbe::Window(*d);
    EXPECT_EQ(w[0], 0.0f);
    // The tolerance separates the two Hann forms: a periodic window would end at about 2.4e-6,
    // whereas the symmetric one, with 2047 in the denominator, returns to zero. Its peak falls
    // between samples 1023 and 1024, so w[1023] is about 6e-7 short of 1.
    EXPECT_NEAR(w[2047], 0.0f, 1e-6f);
    EXPECT_NEAR(w[1023], 1.0f, 1e-6f);
    for (int i = 0; i < 2048; i += 97) EXPECT_NEAR(w[i], w[2047 - i], 1e-5f) << i;
}

TEST(FeedbackDetectorConfig, ResetKeepsConfigurationAndExclusionsButClearsTheSignalState) {
    FeedbackDetectorConfig c;
    c.sampleRate = 44100.0f;
    auto d = MakeDetector(c);
    d->SetExclusion(3, 100.0f, 120.0f);
    d->SetExclusion(8, 1.0f, 2.0f);  // beyond the eight pairs: ignored
    // Analyses start at sample 2048 and every 512 after it, so sample 4096 starts one whose floor
    // work is still pending. Reset therefore has a half-finished analysis to drop, not just old
    // results.
    for (int n = 0; n < 4096; ++n) d->PushSample(0.1f * std::sin(0.3f * static_cast<float>(n)));
    ASSERT_GT(d->FrameRms(), 0.0f);

    d->Reset();
    EXPECT_EQ(d->Config().sampleRate, 44100.0f);
    EXPECT_EQ(d->MaxBin(), 557u);
    EXPECT_EQ(FeedbackDetectorProbe::Exclusion(*d, 3).low, 100.0f);
    EXPECT_EQ(FeedbackDetectorProbe::Exclusion(*d, 3).high, 120.0f);
    // An empty pair is stored with low above high (1 and 0), so no value can lie inside it.
    EXPECT_EQ(FeedbackDetectorProbe::Exclusion(*d, 0).low, 1.0f);  // untouched pairs stay empty
    EXPECT_EQ(FeedbackDetectorProbe::Exclusion(*d, 0).high, 0.0f);
    EXPECT_EQ(d->FrameRms(), 0.0f);
    EXPECT_EQ(d->TrackedFrames(), 0u);
    // Directionality rests at 1, not 0, when there is no signal state.
    EXPECT_EQ(d->Directionality(), 1.0f);
    EXPECT_FALSE(d->IsConfirmed());
    EXPECT_FALSE(FeedbackDetectorProbe::FloorPending(*d));
    // 1025 is 2048 / 2 + 1, the bins of a real transform of the window, including those outside
    // the configured range.
    for (int b = 0; b < 1025; ++b) ASSERT_EQ(FeedbackDetectorProbe::History(*d)[b], 0.0) << b;
}

}  // namespace
