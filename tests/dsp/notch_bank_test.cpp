/*
 * Drives a bank of notch filters through its target requests and sample processing, then reads
 * each filter's depth, mix, frequency and biquad to see how a request turned into sound. A request
 * only records what is wanted; the running filter follows at updates made while samples are
 * processed, one per 32 samples, with the first on the first sample after configuration. Sample
 * counts in the tests are therefore chosen against that period. The remaining tests cover
 * transparency when idle, rejected targets, non-finite and overflowing input, a design that fails,
 * and the comparison of two banks' states.
 */
#include "dsp/notch_bank.h"

#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

using morvelt::dsp::NotchBank;
using morvelt::dsp::NotchBankConfig;
using morvelt::dsp::NotchFilter;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The configuration the feedback reducer gives its banks at 48 kHz.
NotchBankConfig ReducerBankConfig(float fs = 48000.0f) {
    NotchBankConfig c;
    c.sampleRate = fs;
    // Q is the frequency divided by bandwidthHz, but no more than maxQ: 450 Hz / 30 gives Q 15,
    // while 2000 / 30 would be about 67 and is held at 20, which makes that notch 100 Hz wide.
    c.maxQ = 20.0f;
    c.bandwidthHz = 30.0f;
    c.maxDepthDb = 30.0f;
    // The tests below count in this period: one sample plus Feed(bank, 31) is exactly one update,
    // so changing it means changing their sample counts.
    c.updatePeriod = 32;
    return c;
}

NotchBank MakeBank(const NotchBankConfig& c = ReducerBankConfig()) {
    NotchBank bank;
    bank.Configure(c);
    return bank;
}

// Moves time on and drops the output. Silence is enough for glides and fades, since they advance
// per sample processed and not with the signal level.
void Feed(NotchBank& bank, std::size_t samples, float value = 0.0f) {
    for (std::size_t i = 0; i < samples; ++i) bank.ProcessSample(value);
}

// Gain in dB of a notch's biquad at hz.
double ResponseDb(const NotchFilter& f, double hz, double fs) {
    // z1 is z^-1 on the unit circle. The denominator starts at 1.0 because the biquad stores its
    // coefficients with a0 already divided out.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
    const auto& q = f.biquad;
    const std::complex<double> num = double(q.b0) + double(q.b1) * z1 + double(q.b2) * z1 * z1;
    const std::complex<double> den = 1.0 + double(q.a1) * z1 + double(q.a2) * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

// Width in Hz of the band around hz where the notch cuts more than half its
// depth in dB.
double HalfDepthWidth(const NotchFilter& f, double hz, double fs) {
    // Negative, as the response is a cut: a 12 dB notch is measured at -6 dB. The edges walk
    // outwards from the centre in 0.05 Hz steps. They use the depth reached so far, so a width
    // read during a glide belongs to that momentary design.
    const double half = -0.5 * f.depthDb;
    double lo = hz, hi = hz;
    while (lo > 1.0 && ResponseDb(f, lo, fs) < half) lo -= 0.05;
    while (hi < fs / 2 && ResponseDb(f, hi, fs) < half) hi += 0.05;
    return hi - lo;
}

TEST(NotchBank, IdleBankIsBitwiseTransparent) {
    const auto x = feedback_signals::FullScaleNoise(48000, 0.1, 4);
    NotchBank bank = MakeBank();
    // Compared as bits, so that even a zero with the wrong sign fails.
    for (float s : x) ASSERT_EQ(std::bit_cast<std::uint32_t>(bank.ProcessSample(s)), std::bit_cast<std::uint32_t>(s));

    // Engaged, released and faded out: transparent again.
    bank.SetTarget(1, 3000.0f, 20.0f);
    Feed(bank, 4800, 0.1f);
    bank.ClearTarget(1);
    // Far longer than the release fade, which takes about 2300 samples. Only once it has ended is
    // the design dropped and the depth back at 0, and nothing of the old filter state may reach
    // the output after that.
    Feed(bank, 20000, 0.1f);
    EXPECT_EQ(bank.Filter(1).depthDb, 0.0f);
    for (float s : x) ASSERT_EQ(std::bit_cast<std::uint32_t>(bank.ProcessSample(s)), std::bit_cast<std::uint32_t>(s));
}

// One request and the path its depth should take. A stepDb above 0.5 also tells the test that the
// glide ends within its 20 checked updates.
struct GlideCase {
    float hz, requestDb;
    float stepDb;      // glide per update
    float limitDb;     // where the depth stops
    double widthHz;    // half-depth width of the designed notch
};

TEST(NotchBank, NewNotchStartsAtOneStepAndGlidesToItsLimitedDepth) {
    const GlideCase cases[] = {
        {2000, 12, 0.75f, 12, 100},   // Q 20
        {450, 12, 0.75f, 12, 30},     // Q 15: 30 Hz bandwidth
        {200, 20, 0.035f, 11, 70},    // low region: shallower, slower, at least 70 Hz wide
        {100, 6, 0.035f, 6, 70},
    };
    for (const GlideCase& c : cases) {
        NotchBank bank = MakeBank();
        bank.SetTarget(0, c.hz, c.requestDb);
        // The limit is applied when the request is made, before a sample is processed: 20 dB asked
        // for at 200 Hz is stored as 11.
        EXPECT_FLOAT_EQ(bank.Filter(0).requestedDepthDb, c.limitDb) << c.hz;
        bank.ProcessSample(0.0f);  // the first update designs the notch
        EXPECT_FLOAT_EQ(bank.Filter(0).depthDb, c.stepDb) << c.hz;
        EXPECT_EQ(bank.Filter(0).mixTarget, 1.0f) << c.hz;
        EXPECT_EQ(bank.Filter(0).frequencyHz, c.hz) << c.hz;
        // Completes the 32-sample period, so the single sample at the top of each loop pass lands
        // on an update.
        Feed(bank, 31);
        for (int update = 2; update <= 20; ++update) {
            bank.ProcessSample(0.0f);
            // At 0.75 dB per update the 12 dB cases read 1.5 at update 2, reach 12 at update 16
            // and stay there. The 200 Hz case has only come to 0.7 dB by update 20.
            EXPECT_NEAR(bank.Filter(0).depthDb, std::min(c.limitDb, c.stepDb * update), 1e-4f) << c.hz << " " << update;
            Feed(bank, 31);
        }
        if (c.stepDb > 0.5f) {
            // 12 dB reached after 16 updates (512 samples).
            EXPECT_FLOAT_EQ(bank.Filter(0).depthDb, c.limitDb) << c.hz;
            const NotchFilter& f = bank.Filter(0);
            EXPECT_NEAR(ResponseDb(f, c.hz, 48000), -c.limitDb, 0.01) << c.hz;
            EXPECT_NEAR(HalfDepthWidth(f, c.hz, 48000), c.widthHz, 0.1 * c.widthHz) << c.hz;
        } else {
            // 11 dB at 0.035 dB per update needs 315 updates; 400 more after the first 20 are
            // enough for both low cases.
            Feed(bank, 32 * 400);  // the slow glide of the low region
            const NotchFilter& f = bank.Filter(0);
            EXPECT_NEAR(f.depthDb, c.limitDb, 1e-3f) << c.hz;
            EXPECT_NEAR(ResponseDb(f, c.hz, 48000), -c.limitDb, 0.01) << c.hz;
            EXPECT_NEAR(HalfDepthWidth(f, c.hz, 48000), c.widthHz, 0.1 * c.widthHz) << c.hz;
        }
    }
}

TEST(NotchBank, SmallMovesStayInPlaceAndLargeOnesFadeOutJumpAndFadeIn) {
    NotchBank bank = MakeBank();
    bank.SetTarget(2, 1000.0f, 12.0f);
    Feed(bank, 48000);
    // The fade-out timed further down is only meaningful if it starts from a mix close to 1.
    ASSERT_GT(bank.Filter(2).mix, 0.99f);

    bank.SetTarget(2, 1015.0f, 10.0f);  // 1.5 %: only the depth changes
    Feed(bank, 32 * 4);
    EXPECT_EQ(bank.Filter(2).frequencyHz, 1000.0f);
    EXPECT_FALSE(bank.Filter(2).retunePending);
    EXPECT_NEAR(bank.Filter(2).depthDb, 10.0f, 1e-4f);
    EXPECT_GT(bank.Filter(2).mix, 0.99f);

    bank.SetTarget(2, 1030.0f, 10.0f);  // 3 %: fade out first
    std::size_t samples = 0;
    // The samples fed so far are a whole number of periods, so the first one here already runs an
    // update and the fade must show at once. The loop stops on the very sample that changes the
    // frequency, which lets the checks after it see the state right at the jump. The 10000 limit
    // ends the loop if no jump comes.
    while (bank.Filter(2).frequencyHz == 1000.0f && samples < 10000) {
        bank.ProcessSample(0.0f);
        ++samples;
        if (bank.Filter(2).frequencyHz == 1000.0f) {
            ASSERT_EQ(bank.Filter(2).mixTarget, 0.0f);
            ASSERT_TRUE(bank.Filter(2).retunePending);
            ASSERT_NEAR(bank.Filter(2).depthDb, 10.0f, 1e-4f);  // unchanged while fading
        }
    }
    // The mix takes about 2300 samples to fall below 0.01.
    EXPECT_GT(samples, 2200u);
    EXPECT_LT(samples, 2400u);
    EXPECT_EQ(bank.Filter(2).frequencyHz, 1030.0f);
    EXPECT_FLOAT_EQ(bank.Filter(2).depthDb, 0.75f);  // again from one step
    EXPECT_EQ(bank.Filter(2).mixTarget, 1.0f);
    EXPECT_FALSE(bank.Filter(2).retunePending);
    EXPECT_LT(bank.Filter(2).mix, 0.02f);  // fading in from where the fade-out ended
}

TEST(NotchBank, ReleasedNotchFadesOutAndForgetsItsDesign) {
    // Clearing a target and asking for a depth of 0 must act alike, including keeping the
    // requested frequency.
    for (bool clear : {true, false}) {
        NotchBank bank = MakeBank();
        bank.SetTarget(0, 5000.0f, 12.0f);
        Feed(bank, 10000);
        if (clear)
            bank.ClearTarget(0);
        else
            bank.SetTarget(0, 5000.0f, 0.0f);
        EXPECT_EQ(bank.Filter(0).requestedFrequencyHz, 5000.0f);
        // 10000 samples end halfway through a period, so the release is noticed 16 samples later;
        // 64 samples are sure to include that update.
        Feed(bank, 64);
        EXPECT_EQ(bank.Filter(0).mixTarget, 0.0f);
        EXPECT_GT(bank.Filter(0).depthDb, 0.0f);  // still fading
        Feed(bank, 3000);
        EXPECT_EQ(bank.Filter(0).frequencyHz, 0.0f);
        EXPECT_EQ(bank.Filter(0).depthDb, 0.0f);
    }

    // A request that returns during the fade resumes the notch where it is.
    NotchBank bank = MakeBank();
    bank.SetTarget(0, 5000.0f, 12.0f);
    Feed(bank, 10000);
    bank.ClearTarget(0);
    // Well inside the fade, so the design is still in place when the request returns.
    Feed(bank, 500);
    bank.SetTarget(0, 5000.0f, 12.0f);
    Feed(bank, 32);
    EXPECT_EQ(bank.Filter(0).mixTarget, 1.0f);
    // A notch that had been started afresh would read 0.75 dB here.
    EXPECT_NEAR(bank.Filter(0).depthDb, 12.0f, 1e-4f);
}

struct TargetCase {
    const char* what;
    float fs, hz, depth;
    bool accepted;
};

// The band includes both ends, 80 and 12000 Hz, but the frequency must also lie strictly below
// half the rate: at 16 kHz, 7999 passes and 8000 does not.
TEST(NotchBank, TargetsOutsideTheBandOrNotFiniteClearTheRequest) {
    const TargetCase cases[] = {
        {"80 Hz", 48000, 80, 6, true},      {"12000 Hz", 48000, 12000, 6, true},
        {"79 Hz", 48000, 79, 6, false},     {"12001 Hz", 48000, 12001, 6, false},
        {"half the rate", 16000, 8000, 6, false}, {"just below half", 16000, 7999, 6, true},
        {"NaN depth", 48000, 1000, kNaN, false},  {"infinite depth", 48000, 1000, kInf, false},
        {"NaN frequency", 48000, kNaN, 6, false}, {"depth 0", 48000, 1000, 0, false},
        {"negative depth", 48000, 1000, -3, false},
    };
    for (const TargetCase& c : cases) {
        NotchBank bank = MakeBank(ReducerBankConfig(c.fs));
        // A valid request goes in first, so a rejected one can be seen to cancel its 9 dB and
        // leave its frequency, instead of being ignored.
        bank.SetTarget(3, 2000.0f, 9.0f);
        bank.SetTarget(3, c.hz, c.depth);
        const NotchFilter& f = bank.Filter(3);
        if (c.accepted) {
            EXPECT_EQ(f.requestedFrequencyHz, c.hz) << c.what;
            EXPECT_EQ(f.requestedDepthDb, c.depth) << c.what;
        } else {
            EXPECT_EQ(f.requestedFrequencyHz, 2000.0f) << c.what;  // kept
            EXPECT_EQ(f.requestedDepthDb, 0.0f) << c.what;
        }
    }
}

TEST(NotchBank, NonFiniteInputFiltersAsZeroAndStatesStayFinite) {
    NotchBank a = MakeBank();
    NotchBank b = MakeBank();
    // Both notches are engaged, since an idle bank would just pass samples through and show
    // nothing about the filter state.
    for (NotchBank* bank : {&a, &b}) bank->SetTarget(0, 1000.0f, 20.0f);
    const auto x = feedback_signals::FullScaleNoise(48000, 0.2, 6);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const bool bad = n % 1000 == 500;
        // The bad samples alternate: NaN at n = 500, -infinity at 1500, NaN again at 2500.
        const float ya = a.ProcessSample(bad ? (n % 2000 == 500 ? kNaN : -kInf) : x[n]);
        const float yb = b.ProcessSample(bad ? 0.0f : x[n]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ya), std::bit_cast<std::uint32_t>(yb)) << n;
    }
    EXPECT_TRUE(a.StateEquals(b));
}

TEST(NotchBank, OverflowFallsBackToTheInputAndTheNotchWorksAgainAfterwards) {
    NotchBank bank = MakeBank();
    bank.SetTarget(0, 1000.0f, 24.0f);
    Feed(bank, 48000, 0.0f);
    // Inputs near FLT_MAX overflow the filter state.
    const float big = std::numeric_limits<float>::max();
    bool fellBack = false;
    for (int n = 0; n < 64; ++n) {
        const float x = (n % 2 ? 1.0f : -1.0f) * big;
        // Once a fallback has been seen, the short-circuit stops further calls, so the bank gets
        // no more of these inputs than it takes to produce the first one.
        fellBack = fellBack || bank.ProcessSample(x) == x;
    }
    EXPECT_TRUE(fellBack);
    // A tone at the notch frequency is cut again, not passed dry for ever.
    const auto tone = feedback_signals::SteadyTone(48000, 0.5, 1000.0, 0.5, 0.0);
    double in = 0.0, out = 0.0;
    for (std::size_t n = 0; n < tone.size(); ++n) {
        const float y = bank.ProcessSample(tone[n]);
        ASSERT_TRUE(std::isfinite(y));
        // Only the second half is measured, which leaves the filter half the tone to settle after
        // the overflow.
        if (n > tone.size() / 2) {
            in += double(tone[n]) * tone[n];
            out += double(y) * y;
        }
    }
    // in and out are energies, hence the factor 10. The notch is 24 dB deep, so the bound leaves 4
    // dB to spare.
    EXPECT_LT(10.0 * std::log10(out / in), -20.0);
}

TEST(NotchBank, ADesignThatIsNotFiniteLeavesTheNotchTransparentAndInactive) {
    NotchBankConfig c = ReducerBankConfig();
    c.maxQ = 0.0f;  // Q 0: alpha is infinite
    c.bandwidthHz = 0.0f;
    NotchBank bank = MakeBank(c);
    bank.SetTarget(0, 1000.0f, 12.0f);
    const auto x = feedback_signals::FullScaleNoise(48000, 0.05, 7);
    for (float s : x) ASSERT_EQ(bank.ProcessSample(s), s);
    EXPECT_EQ(bank.Filter(0).depthDb, 0.0f);
    // With b0 at 1 the biquad is the identity, so the failed design has not been stored.
    EXPECT_EQ(bank.Filter(0).biquad.b0, 1.0f);
    EXPECT_EQ(bank.Filter(0).biquad.a2, 0.0f);
}

TEST(NotchBank, StateComparisonIgnoresPaddingAndSeesEveryField) {
    // Banks built over memory of different garbage: their padding bytes differ.
    alignas(NotchBank) unsigned char one[sizeof(NotchBank)];
    alignas(NotchBank) unsigned char two[sizeof(NotchBank)];
    std::memset(one, 0xAA, sizeof one);
    std::memset(two, 0x55, sizeof two);
    // Placement new lets the test choose the bytes under each bank before it is constructed. The
    // banks then get identical calls, and must be destroyed by hand at the end.
    NotchBank* a = new (one) NotchBank();
    NotchBank* b = new (two) NotchBank();
    for (NotchBank* bank : {a, b}) {
        bank->Configure(ReducerBankConfig());
        bank->SetTarget(1, 2500.0f, 14.0f);
        Feed(*bank, 1000, 0.2f);
    }
    EXPECT_TRUE(a->StateEquals(*b));

    NotchBank copy = *a;
    EXPECT_TRUE(copy.StateEquals(*a));
    copy.ProcessSample(0.3f);  // states, mix and counter move on
    EXPECT_FALSE(copy.StateEquals(*a));
    NotchBank other = *a;
    // No sample follows, so the running filters are still identical. The request has to count all
    // the same, because the next update would make the two banks differ.
    other.SetTarget(3, 900.0f, 3.0f);  // only a request differs
    EXPECT_FALSE(other.StateEquals(*a));
    a->~NotchBank();
    b->~NotchBank();
}

}  // namespace
