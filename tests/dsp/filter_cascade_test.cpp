#include "dsp/filter_cascade.h"
#include "dsp/filter_cascade_design.h"
#include "dsp/high_low_pass_channel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter_measure.h"

namespace {

using morvelt::dsp::DesignPassCascade;
using morvelt::dsp::FilterCascade;
using morvelt::dsp::HighLowPassChannel;
using namespace filtertest;

// A channel designed for one filter at the given rate, cutoff and slope.
HighLowPassChannel MakeChannel(float fs, bool highPass, float cutoff, int slope) {
    HighLowPassChannel ch;
    ch.settings.sampleRate = fs;
    if (highPass) {
        ch.currentHighPassHz = cutoff;
        ch.currentHighPassSlope = slope;
    } else {
        ch.currentLowPassHz = cutoff;
        ch.currentLowPassSlope = slope;
    }
    const float step = 1.0f / std::fmax(1.0f, fs * 0.02f);
    ch.highPass.crossfadeStep = step;
    ch.lowPass.crossfadeStep = step;
    ch.Design();
    return ch;
}

std::vector<double> ImpulseResponse(FilterCascade cascade, std::size_t length) {
    std::vector<double> h(length);
    for (std::size_t n = 0; n < length; ++n) h[n] = cascade.ProcessSample(n == 0 ? 1.0f : 0.0f);
    return h;
}

std::vector<float> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = d(rng);
    return x;
}

// Butterworth magnitude after the bilinear transform pre-warped at the cutoff.
double ButterworthTarget(bool highPass, int order, double hz, double cutoff, double fs) {
    const double omega = std::tan(kPi * hz / fs) / std::tan(kPi * cutoff / fs);
    const double r = highPass ? 1.0 / omega : omega;
    return 1.0 / std::sqrt(1.0 + std::pow(r, 2.0 * order));
}

struct ResponseCase {
    float fs;
    bool highPass;
    int slope;
};

class PassResponse : public ::testing::TestWithParam<ResponseCase> {};

// The measured magnitude matches the Butterworth target from DC (low-pass) or
// half the rate (high-pass) through -3.01 dB at the cutoff to two octaves past
// it, which also pins the slope per octave.
TEST_P(PassResponse, MatchesButterworthMagnitude) {
    const ResponseCase c = GetParam();
    const float cutoff = 1000.0f;
    const HighLowPassChannel ch = MakeChannel(c.fs, c.highPass, cutoff, c.slope);
    const std::vector<double> h = ImpulseResponse(c.highPass ? ch.highPass : ch.lowPass, 1 << 15);
    const int order = c.slope / 6;

    std::vector<double> freqs = {c.highPass ? c.fs / 2.0 : 0.0, cutoff};
    for (double m : {0.25, 0.5, 2.0, 4.0}) freqs.push_back(cutoff * m);
    for (double f : freqs) {
        if (f > 0.45 * c.fs && f < c.fs / 2.0) continue;
        const double target = ButterworthTarget(c.highPass, order, f, cutoff, c.fs);
        const double targetDb = Db(target);
        if (targetDb < -100.0) continue;  // below what single precision resolves
        const double measuredDb = Db(std::abs(ResponseAt(h, f, c.fs)));
        EXPECT_NEAR(measuredDb, targetDb, targetDb > -60.0 ? 0.02 : 1.0)
            << "fs " << c.fs << (c.highPass ? " high-pass " : " low-pass ") << c.slope
            << " dB/oct at " << f << " Hz";
    }
    EXPECT_NEAR(Db(std::abs(ResponseAt(h, cutoff, c.fs))), -3.0103, 0.02);
}

std::vector<ResponseCase> ResponseCases() {
    std::vector<ResponseCase> cases;
    for (float fs : {8000.0f, 44100.0f, 48000.0f, 96000.0f})
        for (bool hp : {true, false})
            for (int slope : {6, 12, 18, 24, 36, 48}) cases.push_back({fs, hp, slope});
    return cases;
}

// "HighPass12DbAt44100Hz".
std::string ResponseCaseName(const ::testing::TestParamInfo<ResponseCase>& info) {
    const ResponseCase& c = info.param;
    return std::string(c.highPass ? "HighPass" : "LowPass") + std::to_string(c.slope) + "DbAt" +
           std::to_string(static_cast<int>(c.fs)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(AllSlopesAndRates, PassResponse, ::testing::ValuesIn(ResponseCases()), ResponseCaseName);

TEST(PassCascadeDesign, SlopeTableAndButterworthSectionQs) {
    struct Case {
        int requested;
        int sections;
        bool firstOrder;
        std::vector<double> qs;  // of the second-order sections, in order
    };
    const Case cases[] = {
        {-10, 1, true, {}},
        {5, 1, true, {}},
        {6, 1, true, {}},
        {7, 1, false, {0.7071}},
        {18, 2, true, {1.0}},
        {24, 2, false, {0.5412, 1.3066}},
        {30, 3, false, {0.5176, 0.7071, 1.9319}},
        {36, 3, false, {0.5176, 0.7071, 1.9319}},
        {100, 4, false, {0.5098, 0.6013, 0.9000, 2.5629}},
    };
    const double fs = 48000.0, cutoff = 1000.0;
    const double w = 2.0 * kPi * cutoff / fs;
    for (const Case& c : cases) {
        for (bool hp : {true, false}) {
            const auto d = DesignPassCascade(hp, cutoff, c.requested, fs);
            ASSERT_EQ(d.sectionCount, c.sections) << c.requested;
            int first = 0;
            if (c.firstOrder) {
                EXPECT_EQ(d.sections[0].b2, 0.0);
                EXPECT_EQ(d.sections[0].a2, 0.0);
                first = 1;
            }
            for (std::size_t i = 0; i < c.qs.size(); ++i) {
                const double a2 = d.sections[first + i].a2;
                const double alpha = (1.0 - a2) / (1.0 + a2);
                EXPECT_NEAR(std::sin(w) / (2.0 * alpha), c.qs[i], 5e-5) << c.requested;
            }
        }
    }
}

TEST(PassCascadeDesign, NonFiniteDesignIsTheUnitImpulse) {
    for (double cutoff : {NAN, INFINITY}) {
        const auto d = DesignPassCascade(false, cutoff, 48, 48000.0);
        EXPECT_EQ(d.sectionCount, 0);
    }
    EXPECT_EQ(DesignPassCascade(true, 1000.0, 24, NAN).sectionCount, 0);
}

TEST(FilterCascade, NewCascadePassesInputExactly) {
    FilterCascade cascade;
    for (float x : {0.0f, 1.0f, -0.3f, 1e-30f, 3e38f, -FLT_MIN}) {
        const float y = cascade.ProcessSample(x);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x;
    }
}

class Crossfade : public ::testing::TestWithParam<float> {};

// Right after a slope change the output is the old filter's; after
// sampleRate x 0.02 samples it is the new design's alone.
TEST_P(Crossfade, MovesFromOldDesignToNewInTwentyMilliseconds) {
    const float fs = GetParam();
    HighLowPassChannel ch = MakeChannel(fs, false, 700.0f, 12);
    const std::vector<float> x = Noise(4000, 1);
    std::size_t n = 0;
    for (; n < 500; ++n) ch.lowPass.ProcessSample(x[n]);

    FilterCascade oldDesign = ch.lowPass;
    ch.lowPass.BeginCrossfade();
    ch.currentLowPassSlope = 48;
    ch.Design();
    FilterCascade newDesign = ch.lowPass;
    newDesign.crossfadeLevel = 0.0f;

    const int length = static_cast<int>(std::fmax(1.0f, fs * 0.02f));
    EXPECT_NEAR(ch.lowPass.ProcessSample(x[n]), oldDesign.ProcessSample(x[n]), 1e-6);
    newDesign.ProcessSample(x[n]);
    ++n;
    int fadeEnd = -1;
    for (int k = 1; k < length + 10; ++k, ++n) {
        const float out = ch.lowPass.ProcessSample(x[n]);
        const float ref = newDesign.ProcessSample(x[n]);
        if (fadeEnd < 0 && ch.lowPass.crossfadeLevel == 0.0f) fadeEnd = k + 1;
        if (fadeEnd > 0 && k >= fadeEnd) {
            ASSERT_EQ(out, ref) << k;
        }
    }
    EXPECT_GE(fadeEnd, length);
    EXPECT_LE(fadeEnd, length + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, Crossfade, ::testing::Values(8000.0f, 44100.0f, 48000.0f, 96000.0f));

TEST(FilterCascade, ClearEndsACrossfadeAtOnce) {
    HighLowPassChannel ch = MakeChannel(48000.0f, true, 300.0f, 6);
    const std::vector<float> x = Noise(600, 2);
    for (int n = 0; n < 100; ++n) ch.highPass.ProcessSample(x[n]);
    ch.highPass.BeginCrossfade();
    ch.currentHighPassSlope = 36;
    ch.Design();
    for (int n = 100; n < 300; ++n) ch.highPass.ProcessSample(x[n]);
    ch.Clear();
    EXPECT_EQ(ch.highPass.crossfadeLevel, 0.0f);

    FilterCascade fresh = MakeChannel(48000.0f, true, 300.0f, 36).highPass;
    for (int n = 300; n < 600; ++n) ASSERT_EQ(ch.highPass.ProcessSample(x[n]), fresh.ProcessSample(x[n]));
}

// Feeds a steady low tone through a low-pass while the slope is switched at
// the given sample positions (each switch as the plug-in does it: begin the
// cross-fade, then redesign). Returns the output; the channel is left in ch.
std::vector<float> ToneThroughSlopeChanges(const std::vector<int>& at, const std::vector<int>& slopes,
                                           HighLowPassChannel& ch) {
    const float fs = 48000.0f;
    ch = MakeChannel(fs, false, 400.0f, 12);
    std::vector<float> out(12000);
    std::size_t next = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        if (next < at.size() && static_cast<int>(n) == at[next]) {
            ch.lowPass.BeginCrossfade();
            ch.currentLowPassSlope = slopes[next];
            ch.Design();
            ++next;
        }
        out[n] = ch.lowPass.ProcessSample(Sine(0.5, 100.0, fs, n));
    }
    return out;
}

// The largest step of a 100 Hz tone of amplitude 0.5, plus what a 960-sample
// linear cross-fade between two such tones can add. A switch without a
// cross-fade, or a cross-fade that restarts from one design while two are
// heard, steps by a good part of the tone's amplitude (0.1 to 0.5 here).
constexpr double kSmoothStep = 2.0 * 0.5 * 0.0065447 + 2.0 * 0.5 / 960.0;

TEST(FilterCascade, SlopeChangesUnderASteadyToneDoNotClick) {
    struct Case {
        const char* name;
        std::vector<int> at;
        std::vector<int> slopes;
    };
    std::vector<int> rapidAt, rapidSlopes;
    const int cycle[] = {48, 6, 36, 12, 24, 18};
    for (int i = 0; i < 60; ++i) {
        rapidAt.push_back(4000 + 64 * i);
        rapidSlopes.push_back(cycle[i % 6]);
    }
    const Case cases[] = {
        {"one change", {4000}, {48}},
        {"a change during a running cross-fade", {4000, 4400}, {48, 6}},
        {"a change right after another", {4000, 4001}, {48, 24}},
        {"three overlapping changes", {4000, 4300, 4600}, {48, 6, 36}},
        {"a change every 64 samples", rapidAt, rapidSlopes},
    };
    for (const Case& c : cases) {
        HighLowPassChannel ch;
        const std::vector<float> out = ToneThroughSlopeChanges(c.at, c.slopes, ch);
        EXPECT_LT(LargestStep(out, 3000, out.size()), kSmoothStep) << c.name;

        // The last slope asked for is the one that remains, fully faded in.
        EXPECT_EQ(ch.lowPass.crossfadeLevel, 0.0f) << c.name;
        EXPECT_EQ(ch.lowPass.crossfadePending, 0) << c.name;
        HighLowPassChannel reference = MakeChannel(48000.0f, false, 400.0f, c.slopes.back());
        EXPECT_EQ(ch.lowPass.sectionCount, reference.lowPass.sectionCount) << c.name;
        float expected = 0.0f;
        for (std::size_t n = 0; n < out.size(); ++n)
            expected = reference.lowPass.ProcessSample(Sine(0.5, 100.0, 48000.0, n));
        EXPECT_NEAR(out.back(), expected, 1e-4) << c.name;
    }
}

// An overflow inside the cascade (inputs near the float limit) must not leave
// it non-finite for good: the sample falls back to the input and the cascade
// continues from rest.
TEST(FilterCascade, RecoversFromOverflow) {
    HighLowPassChannel ch = MakeChannel(48000.0f, false, 5000.0f, 48);
    const std::vector<float> x = Noise(3000, 3);
    for (int n = 0; n < 100; ++n) ch.lowPass.ProcessSample(x[n]);
    ch.lowPass.BeginCrossfade();
    ch.currentLowPassSlope = 18;
    ch.Design();
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(std::isfinite(ch.lowPass.ProcessSample(FLT_MAX)));

    FilterCascade fresh = MakeChannel(48000.0f, false, 5000.0f, 18).lowPass;
    float y = 0.0f, ref = 0.0f;
    for (int n = 100; n < 3000; ++n) {
        y = ch.lowPass.ProcessSample(x[n]);
        ref = fresh.ProcessSample(x[n]);
        ASSERT_TRUE(std::isfinite(y)) << n;
    }
    EXPECT_NEAR(y, ref, 1e-5);
}

}  // namespace
