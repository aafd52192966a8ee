/*
 * Checks how a parameter converts between the host's 0 to 1 scale, its plain value and its text,
 * and how it treats input outside its range. Small setup functions each give a fresh Param one
 * kind of mapping (linear, exponential, power, list or switch), and most expected numbers follow
 * from the ranges set there. A table covers the mappings in both directions; the other tests cover
 * snapping, limiting, refusal, formatting, parsing and what a host asks for.
 */
#include "framework/param.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace morvelt::fw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One pair of values that must convert into each other. The text in what is printed on failure and
// also becomes the test's name, so rows need texts that stay different: gtest refuses duplicate
// names.
struct MappingCase {
    const char* what;
    void (*init)(Param&);
    double normalized;
    double plain;
};

void Gain(Param& p) { p.InitGain("Gain", 0.0, -24.0, 24.0, 0.1); }
void Frequency(Param& p) { p.InitFrequency("Freq", 20.0, 20.0, 1000.0, 0.1); }
// The exponent log 3 / log 2 puts the default at mid travel: 0.5 raised to it is 1/3, a third of
// the 7500 Hz range is 2500, and 6500 + 2500 = 9000.
void Curve(Param& p) {
    p.InitDouble("Curve", 9000.0, 6500.0, 14000.0, 10.0, "Hz", Param::Shape::Power, std::log(3.0) / std::log(2.0));
}
void Choice(Param& p) { p.InitEnum("Choice", 1, {"A", "B", "C"}); }
void Toggle(Param& p) { p.InitBool("Toggle", false); }

class ParamMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ParamMapping, NormalisedAndPlainMapBothWays) {
    const MappingCase& c = GetParam();
    Param p;
    c.init(p);
    // The tolerance grows with the value, as rounding errors in doubles do; the max keeps it above
    // zero when 0 is expected.
    EXPECT_NEAR(p.FromNormalized(c.normalized), c.plain, 1e-9 * std::max(1.0, std::fabs(c.plain))) << c.what;
    EXPECT_NEAR(p.ToNormalized(c.plain), c.normalized, 1e-12) << c.what;
}

// The frequency range spans a factor of 50, so its middle is 20 x sqrt(50), about 141.4, and not
// the arithmetic mean of 510.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ParamMapping,
    ::testing::Values(MappingCase{"linear bottom", Gain, 0.0, -24.0}, MappingCase{"linear middle", Gain, 0.5, 0.0},
                      MappingCase{"linear top", Gain, 1.0, 24.0},
                      MappingCase{"exponential bottom", Frequency, 0.0, 20.0},
                      MappingCase{"exponential middle is the geometric mean", Frequency, 0.5, std::sqrt(20000.0)},
                      MappingCase{"exponential top", Frequency, 1.0, 1000.0},
                      MappingCase{"power bottom", Curve, 0.0, 6500.0},
                      MappingCase{"power middle", Curve, 0.5, 9000.0},
                      MappingCase{"power top", Curve, 1.0, 14000.0},
                      MappingCase{"stepped index over count - 1", Choice, 0.5, 1.0},
                      MappingCase{"stepped top", Choice, 1.0, 2.0},
                      MappingCase{"switch on", Toggle, 1.0, 1.0}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return morvelt::testing::CaseName(info.param.what); });

TEST(Param, ContinuousMappingsRoundTripAcrossTheRange) {
    // Only continuous kinds belong here: a list or switch snaps to an index, so 0.05 would come
    // back as 0.
    for (auto init : {Gain, Frequency, Curve}) {
        Param p;
        init(p);
        for (int k = 0; k <= 20; ++k) {
            const double n = k / 20.0;
            EXPECT_NEAR(p.ToNormalized(p.FromNormalized(n)), n, 1e-12) << p.Name() << " at " << n;
        }
    }
}

// With three entries the value is scaled by 2 and rounded: 0.24 gives 0.48 and index 0, 0.26 gives
// 0.52 and index 1. The borders between entries therefore lie at 0.25 and 0.75.
TEST(Param, SteppedNormalisedValuesSnapToTheNearestIndex) {
    Param p;
    Choice(p);
    EXPECT_EQ(p.FromNormalized(0.24), 0.0);
    EXPECT_EQ(p.FromNormalized(0.26), 1.0);
    EXPECT_EQ(p.FromNormalized(0.74), 1.0);
    EXPECT_EQ(p.FromNormalized(0.76), 2.0);
}

TEST(Param, SetRejectsNonFiniteValuesAndKeepsTheOldOne) {
    Param p;
    Gain(p);
    ASSERT_TRUE(p.Set(3.0));
    for (double bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(p.Set(bad));
        EXPECT_EQ(p.Value(), 3.0);
        EXPECT_FALSE(p.SetNormalized(bad));
        EXPECT_EQ(p.Value(), 3.0);
    }
}

TEST(Param, SetLimitsToTheRangeAndRoundsOnlySteppedParameters) {
    Param gain;
    Gain(gain);
    gain.Set(100.0);
    EXPECT_EQ(gain.Value(), 24.0);
    gain.Set(-1e300);
    EXPECT_EQ(gain.Value(), -24.0);
    gain.Set(1.23456);  // continuous values keep their precision
    EXPECT_EQ(gain.Value(), 1.23456);

    Param choice;
    Choice(choice);
    choice.Set(1.4);
    EXPECT_EQ(choice.Value(), 1.0);
    choice.Set(1.6);
    EXPECT_EQ(choice.Value(), 2.0);
    choice.Set(7.0);
    EXPECT_EQ(choice.Value(), 2.0);

    Param toggle;
    Toggle(toggle);
    toggle.Set(0.5);
    EXPECT_EQ(toggle.Value(), 1.0);
    toggle.Set(0.49);
    EXPECT_EQ(toggle.Value(), 0.0);
}

TEST(Param, OutOfRangeNormalisedValuesAreLimited) {
    Param p;
    Frequency(p);
    p.SetNormalized(1.5);
    EXPECT_EQ(p.Value(), 1000.0);
    p.SetNormalized(-0.5);
    EXPECT_EQ(p.Value(), 20.0);
    EXPECT_EQ(p.ToNormalized(5000.0), 1.0);
    // The conversions return a plain number and cannot refuse, so NaN becomes the bottom of the
    // range, whereas SetNormalized turns it down.
    EXPECT_EQ(p.ToNormalized(kNaN), 0.0);
    EXPECT_EQ(p.FromNormalized(kNaN), 20.0);
}

TEST(Param, DecimalsFollowTheStep) {
    struct Case {
        double step;
        int decimals;
    };
    for (const Case& c : {Case{0.1, 1}, Case{1.0, 0}, Case{10.0, 0}, Case{0.5, 1}, Case{0.25, 2}, Case{0.01, 2}}) {
        Param p;
        p.InitDouble("x", 0.0, -100.0, 100.0, c.step, "");
        EXPECT_EQ(p.DisplayDecimals(), c.decimals) << "step " << c.step;
    }
}

TEST(Param, DisplayTextPrintsTheValueWithoutUnit) {
    Param gain;
    Gain(gain);
    EXPECT_EQ(gain.DisplayText(-3.46), "-3.5");
    EXPECT_EQ(gain.DisplayText(-0.04), "0.0");  // no "-0.0"
    EXPECT_EQ(gain.DisplayText(99.0), "24.0");
    Param curve;
    Curve(curve);
    EXPECT_EQ(curve.DisplayText(9000.4), "9000");
    Param choice;
    Choice(choice);
    EXPECT_EQ(choice.DisplayText(2.0), "C");
    Param toggle;
    Toggle(toggle);
    EXPECT_EQ(toggle.DisplayText(0.0), "off");
    EXPECT_EQ(toggle.DisplayText(1.0), "on");
}

TEST(Param, TextToValueParsesWhatDisplayTextPrints) {
    for (auto init : {Gain, Frequency, Curve, Choice, Toggle}) {
        Param p;
        init(p);
        for (int k = 0; k <= 10; ++k) {
            const double v = p.FromNormalized(k / 10.0);
            const std::string text = p.DisplayText(v);
            double parsed = kNaN;
            ASSERT_TRUE(p.TextToValue(text, parsed)) << p.Name() << " \"" << text << "\"";
            // Texts are compared instead of values, since printing drops digits: Freq at 0.1 is
            // about 29.58 and prints as 29.6, which must parse to something that prints as 29.6
            // again.
            EXPECT_EQ(p.DisplayText(parsed), text) << p.Name();
        }
    }
}

TEST(Param, TextToValueAcceptsUnitsAndListTextsAndRejectsGarbage) {
    Param gain;
    Gain(gain);
    double v = 0.0;
    EXPECT_TRUE(gain.TextToValue(" -3.5 dB ", v));
    EXPECT_EQ(v, -3.5);
    EXPECT_TRUE(gain.TextToValue("+2", v));
    EXPECT_EQ(v, 2.0);
    EXPECT_TRUE(gain.TextToValue("1e3", v));
    EXPECT_EQ(v, 24.0);  // limited like Set
    // No earlier parse left this value behind, so the loop also proves that a failed parse leaves
    // the output alone.
    v = 7.0;
    for (const char* bad : {"", "abc", "3.5x", "3,5", "nan", "inf", "-inf", "3.5 Hz", "--1"}) {
        EXPECT_FALSE(gain.TextToValue(bad, v)) << '"' << bad << '"';
        EXPECT_EQ(v, 7.0);
    }

    Param choice;
    Choice(choice);
    EXPECT_TRUE(choice.TextToValue("c", v));
    EXPECT_EQ(v, 2.0);
    // Digits are read as an index, while entry texts match regardless of case.
    EXPECT_TRUE(choice.TextToValue("1", v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(choice.TextToValue("D", v));
}

TEST(Param, DescriptionsForTheHost) {
    Param gain, choice, toggle, locked;
    Gain(gain);
    Choice(choice);
    Toggle(toggle);
    locked.InitBool("Locked", true, Param::kFlagCannotAutomate);

    // The step count is one less than the number of values, and 0 stands for a continuous
    // parameter.
    EXPECT_EQ(gain.StepCount(), 0);
    EXPECT_EQ(choice.StepCount(), 2);
    EXPECT_EQ(toggle.StepCount(), 1);
    EXPECT_TRUE(choice.IsList());
    EXPECT_FALSE(toggle.IsList());
    EXPECT_FALSE(gain.IsList());
    EXPECT_TRUE(gain.Automatable());
    EXPECT_FALSE(locked.Automatable());
    EXPECT_EQ(locked.Value(), 1.0);
    EXPECT_EQ(gain.Label(), "dB");
    EXPECT_EQ(toggle.Label(), "");
    EXPECT_EQ(gain.Group(), "");
    // Index 1 of 0 to 2 sits halfway. Index 3 is past the last entry and yields an empty text.
    EXPECT_EQ(choice.DefaultNormalized(), 0.5);
    EXPECT_EQ(choice.DisplayTextAt(3), "");
}

}  // namespace
}  // namespace morvelt::fw
