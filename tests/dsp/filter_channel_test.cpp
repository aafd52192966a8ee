#include "dsp/high_low_pass_channel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "filter_measure.h"

namespace {

using morvelt::dsp::FilterCascade;
using morvelt::dsp::HighLowPassChannel;
using namespace filtertest;

bool SameSections(const FilterCascade& a, const FilterCascade& b) {
    if (a.sectionCount != b.sectionCount) return false;
    for (int i = 0; i < a.sectionCount; ++i) {
        const auto& x = a.sections[i];
        const auto& y = b.sections[i];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2) return false;
    }
    return true;
}

HighLowPassChannel Designed(float fs, float highPassHz, float lowPassHz, int slope) {
    HighLowPassChannel ch;
    ch.settings.sampleRate = fs;
    ch.currentHighPassHz = highPassHz;
    ch.currentLowPassHz = lowPassHz;
    ch.currentHighPassSlope = ch.currentLowPassSlope = slope;
    ch.Design();
    return ch;
}

TEST(HighLowPassChannel, CutoffsAreLimitedToOneHertzAndFortyFivePercentOfTheRate) {
    struct Case {
        float fs, requested, designedAt;
    };
    const Case cases[] = {
        {48000.0f, 30000.0f, 21600.0f}, {48000.0f, 0.5f, 1.0f},   {44100.0f, 1e9f, 19845.0f},
        {8000.0f, 5000.0f, 3600.0f},    {48000.0f, -50.0f, 1.0f}, {1.5f, 100.0f, 1.0f},
    };
    for (const Case& c : cases) {
        for (int slope : {6, 48}) {
            const HighLowPassChannel got = Designed(c.fs, c.requested, c.requested, slope);
            const HighLowPassChannel want = Designed(c.fs, c.designedAt, c.designedAt, slope);
            EXPECT_TRUE(SameSections(got.highPass, want.highPass)) << c.fs << " " << c.requested;
            EXPECT_TRUE(SameSections(got.lowPass, want.lowPass)) << c.fs << " " << c.requested;
        }
    }
}

// A sample rate or cutoff that is not a number must still leave a working
// filter: the rate counts as 1 Hz and a NaN cutoff gives the unit impulse.
TEST(HighLowPassChannel, NonFiniteSettingsGiveFiniteFilters) {
    for (float fs : {NAN, INFINITY, -INFINITY, 0.0f}) {
        HighLowPassChannel ch = Designed(fs, 100.0f, 1000.0f, 24);
        for (int n = 0; n < 100; ++n) {
            ASSERT_TRUE(std::isfinite(ch.highPass.ProcessSample(Sine(0.5, 3.0, 100.0, n)))) << fs;
            ASSERT_TRUE(std::isfinite(ch.lowPass.ProcessSample(Sine(0.5, 3.0, 100.0, n)))) << fs;
        }
    }
    HighLowPassChannel ch = Designed(48000.0f, NAN, NAN, 48);
    for (float x : {0.25f, -1.0f, 0.0f}) {
        EXPECT_EQ(ch.highPass.ProcessSample(x), x);
        EXPECT_EQ(ch.lowPass.ProcessSample(x), x);
    }
}

// The plug-in glides a cutoff by redesigning once per block; the section
// states must carry over, or every block boundary clicks (zeroed states step
// by more than the tone's whole amplitude here).
TEST(HighLowPassChannel, CutoffGlideUnderASteadyToneIsSmooth) {
    const float fs = 48000.0f;
    const int block = 64;
    const float target = 1000.0f;
    const double g = 1.0 - std::exp(-(block / fs) / 0.02);
    const double toneStep = 2.0 * 0.5 * std::sin(kPi * 300.0 / fs);
    for (int slope : {6, 12, 18, 24, 36, 48}) {
        HighLowPassChannel ch = Designed(fs, 20.0f, 20000.0f, slope);
        std::vector<float> out(24000);
        for (std::size_t start = 0; start < out.size(); start += block) {
            if (start >= 4800) {
                const double c = ch.currentHighPassHz;
                double next = std::exp(std::log(c) + (std::log(target) - std::log(c)) * g);
                if (std::fabs(next - target) < target * 0.0006) next = target;
                ch.currentHighPassHz = static_cast<float>(next);
                ch.Design();
            }
            for (std::size_t n = start; n < start + block; ++n)
                out[n] = ch.highPass.ProcessSample(Sine(0.5, 300.0, fs, n));
        }
        EXPECT_EQ(ch.currentHighPassHz, target);
        EXPECT_LT(LargestStep(out, 4000, out.size()), toneStep * 1.15) << slope;
        const double omega = std::tan(kPi * target / fs) / std::tan(kPi * 300.0 / fs);
        const double expectedDb = Db(1.0 / std::sqrt(1.0 + std::pow(omega, slope / 3.0)));
        EXPECT_NEAR(Db(Amplitude(out, 300.0, fs, 24000 - 4800, 4800) / 0.5), expectedDb, 0.1) << slope;
    }
}

// The plug-in compares channels bit for bit to run two identical channels
// once. The comparison must not depend on padding bytes, must see every state,
// and must tell -0 from +0 (it is bitwise, not a value comparison).
TEST(HighLowPassChannel, BitwiseComparisonOfIdenticallyFedChannels) {
    alignas(HighLowPassChannel) unsigned char storageA[sizeof(HighLowPassChannel)];
    alignas(HighLowPassChannel) unsigned char storageB[sizeof(HighLowPassChannel)];
    std::memset(storageA, 0x00, sizeof storageA);
    std::memset(storageB, 0xA5, sizeof storageB);
    auto* a = new (storageA) HighLowPassChannel();
    auto* b = new (storageB) HighLowPassChannel();

    for (HighLowPassChannel* ch : {a, b}) {
        ch->settings.sampleRate = 44100.0f;
        ch->currentHighPassHz = 120.0f;
        ch->currentLowPassHz = 9000.0f;
        ch->currentHighPassSlope = 18;
        ch->designValid = true;
        ch->highPassOn = true;
        ch->Design();
    }
    for (int n = 0; n < 2000; ++n) {
        if (n == 700) {
            a->lowPass.BeginCrossfade();
            b->lowPass.BeginCrossfade();
            a->currentLowPassSlope = b->currentLowPassSlope = 36;
            a->Design();
            b->Design();
        }
        const float x = Sine(0.4, 440.0, 44100.0, n) + Sine(0.2, 7000.0, 44100.0, n);
        a->lowPass.ProcessSample(a->highPass.ProcessSample(x));
        b->lowPass.ProcessSample(b->highPass.ProcessSample(x));
    }
    EXPECT_TRUE(a->MatchesBitwise(*b));

    // A copy, as the plug-in makes when it leaves its mono path, matches too.
    HighLowPassChannel copy = *a;
    EXPECT_TRUE(copy.MatchesBitwise(*a));

    // One sample fed to one channel only is seen.
    b->lowPass.ProcessSample(0.1f);
    EXPECT_FALSE(a->MatchesBitwise(*b));

    // A previous design's state counts too, and -0 differs from +0.
    copy = *a;
    copy.lowPass.previousSections[0].s2 = -copy.lowPass.previousSections[0].s2;
    if (a->lowPass.previousSections[0].s2 == 0.0f)
        copy.lowPass.previousSections[0].s2 = std::signbit(a->lowPass.previousSections[0].s2) ? 0.0f : -0.0f;
    EXPECT_FALSE(copy.MatchesBitwise(*a));
    copy = *a;
    copy.lowPassOn = !copy.lowPassOn;
    EXPECT_FALSE(copy.MatchesBitwise(*a));

    a->~HighLowPassChannel();
    b->~HighLowPassChannel();
}

TEST(HighLowPassChannel, ClearKeepsDesignsAndSettings) {
    HighLowPassChannel ch = Designed(48000.0f, 200.0f, 3000.0f, 24);
    HighLowPassChannel designed = ch;
    for (int n = 0; n < 300; ++n) ch.lowPass.ProcessSample(ch.highPass.ProcessSample(Sine(0.5, 300.0, 48000.0, n)));
    ch.highPass.BeginCrossfade();
    ch.Clear();
    EXPECT_TRUE(SameSections(ch.highPass, designed.highPass));
    EXPECT_TRUE(SameSections(ch.lowPass, designed.lowPass));
    EXPECT_EQ(ch.highPass.crossfadeLevel, 0.0f);
    for (int i = 0; i < FilterCascade::kMaxSections; ++i) {
        EXPECT_EQ(ch.highPass.sections[i].s1, 0.0f);
        EXPECT_EQ(ch.lowPass.sections[i].s2, 0.0f);
    }
}

}  // namespace
