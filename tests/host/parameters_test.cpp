// The parameters as a host lists, converts, displays and automates them.
#include <cmath>

#include "host_fixture.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "support/parameter_table.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
using Flags = Vst::ParameterInfo;

using testing::ExpectedParameter;
using testing::ExpectedParameters;

// GoogleTest builds a new fixture for each test, so `host` and the `params` list taken from it in
// SetUp start afresh every time, and a value set in one test is not carried over by the fixture.
class ModuleParameters : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, which is why the tests use
        // `host->` without checking it again.
        ASSERT_TRUE(host);
        params = host->Parameters();
    }
    // Searches by id, because the host bypass sits at index 24 under a different id. The result
    // points into `params`, so it holds only while that vector is unchanged; an id not in the list
    // gives null.
    const testhost::ParameterDescription* Find(Vst::ParamID id) const {
        for (const auto& p : params)
            if (p.id == id) return &p;
        return nullptr;
    }
    Host host;
    std::vector<testhost::ParameterDescription> params;
};

TEST_F(ModuleParameters, TwentyFourPlusTheHostBypassInIdOrder) {
    ASSERT_EQ(params.size(), 25u);
    // For the first 24 entries the list index and the id are the same number; only the last entry
    // breaks that rule.
    for (int i = 0; i < kPluginParameterCount; ++i)
        EXPECT_EQ(params[static_cast<std::size_t>(i)].id, static_cast<Vst::ParamID>(i));
    EXPECT_EQ(params[24].id, static_cast<Vst::ParamID>(kHostBypass));
}

TEST_F(ModuleParameters, EachHasItsTitleUnitsStepsFlagsAndDefault) {
    // Without this check a row missing from the expected table would leave a parameter untested
    // while the loop below still passed.
    ASSERT_EQ(ExpectedParameters().size(), static_cast<std::size_t>(kPluginParameterCount));
    for (const ExpectedParameter& row : ExpectedParameters()) {
        SCOPED_TRACE(row.name);
        const auto id = static_cast<Vst::ParamID>(row.id);
        const testhost::ParameterDescription* p = Find(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->title, row.name);
        EXPECT_EQ(p->units, row.label);
        EXPECT_EQ(p->stepCount, row.StepCount());
        // The comparison with zero turns the masked bit into a bool, so it can be compared with
        // the bool in the row.
        EXPECT_EQ((p->flags & Flags::kCanAutomate) != 0, row.automatable);
        EXPECT_EQ((p->flags & Flags::kIsList) != 0, row.IsList());
        // This covers kSoftBypass too: it is an ordinary switch to the host and must not carry the
        // bypass flag.
        EXPECT_EQ(p->flags & (Flags::kIsBypass | Flags::kIsReadOnly | Flags::kIsHidden), 0);
        EXPECT_EQ(p->unitId, Vst::kRootUnitId);
        // The tolerance is relative above 1 and absolute below: a default of 9000 may be off by
        // 9e-6, while a default of 0 still gets 1e-9.
        EXPECT_NEAR(host->NormalizedToPlain(id, p->defaultNormalized), row.defaultValue,
                    1e-9 * std::max(1.0, std::fabs(row.defaultValue)));
        // A fresh instance holds its defaults.
        EXPECT_NEAR(host->Normalized(id), p->defaultNormalized, 1e-12);
        EXPECT_NEAR(host->NormalizedToPlain(id, 0.0), row.min, 1e-9 * std::max(1.0, std::fabs(row.min)));
        EXPECT_NEAR(host->NormalizedToPlain(id, 1.0), row.max, 1e-9 * std::max(1.0, std::fabs(row.max)));
        EXPECT_EQ(host->DisplayText(id, p->defaultNormalized), row.defaultText);
    }
}

TEST_F(ModuleParameters, HostBypassIsTheOneBypassSwitch) {
    const testhost::ParameterDescription* p = Find(kHostBypass);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title, "Bypass");
    // One step means two states, which the texts at 0.0 and 1.0 below confirm.
    EXPECT_EQ(p->stepCount, 1);
    EXPECT_EQ(p->defaultNormalized, 0.0);
    EXPECT_NE(p->flags & Flags::kIsBypass, 0);
    EXPECT_NE(p->flags & Flags::kCanAutomate, 0);
    EXPECT_NE(p->flags & Flags::kIsList, 0);
    EXPECT_EQ(host->DisplayText(kHostBypass, 0.0), "off");
    EXPECT_EQ(host->DisplayText(kHostBypass, 1.0), "on");
    int bypassCount = 0;
    // Each comparison adds 0 or 1, so a second parameter flagged as bypass would raise the total
    // to 2.
    for (const auto& q : params) bypassCount += (q.flags & Flags::kIsBypass) != 0;
    EXPECT_EQ(bypassCount, 1);
}

TEST_F(ModuleParameters, ListTextsOfTheEnumerations) {
    const char* slopes[] = {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct"};
    // Six texts have five steps between them, so index i sits at i / 5: "36 dB/oct" is index 4, at
    // 0.8.
    for (Vst::ParamID id : {kHighPassSlope, kLowPassSlope})
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(host->DisplayText(id, i / 5.0), slopes[i]) << "param " << id << " index " << i;
    EXPECT_EQ(host->DisplayText(kBeefKnob, 0.0), "Low");
    EXPECT_EQ(host->DisplayText(kBeefKnob, 1.0), "High");
    for (Vst::ParamID id : {kHighPassOn, kLowPassOn, kSoftBypass, kSpare}) {
        EXPECT_EQ(host->DisplayText(id, 0.0), "off");
        EXPECT_EQ(host->DisplayText(id, 1.0), "on");
    }
}

TEST_F(ModuleParameters, MappingsBetweenNormalisedAndPlain) {
    // The middle of an exponential range is min * sqrt(max / min): for 20 to 1000 that is 20 *
    // sqrt(50), about 141.4, where a linear mapping would give 510. Air's middle is 9000 and not
    // the linear 10250, so its curve rises slowly at first.
    struct Case {
        Vst::ParamID id;
        double normalized;
        double plain;
    } cases[] = {
        {kAirFreq, 0.5, 9000},  // power curve: the default sits in the middle
        {kAirFreq, 0.0, 6500},
        {kAirFreq, 1.0, 14000},
        {kHighPass, 0.5, 20 * std::sqrt(50.0)},  // exponential: geometric middle
        {kLowPass, 0.5, 1000 * std::sqrt(20.0)},
        {kSaturationFocus, 0.5, 2000},
        {kInput, 0.25, -12},  // linear
        {kVoiceFloor, 0.5, -40},
        {kHighPassSlope, 0.2, 1},  // stepped
        {kLowPassSlope, 0.6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "param " << c.id << " at " << c.normalized);
        // The plain side is allowed a relative error, 0.009 at 9000, with 1e-9 added so that a
        // plain value of zero would not demand exact equality. The way back is held to 1e-9 on the
        // 0 to 1 scale.
        EXPECT_NEAR(host->NormalizedToPlain(c.id, c.normalized), c.plain, 1e-6 * std::fabs(c.plain) + 1e-9);
        EXPECT_NEAR(host->PlainToNormalized(c.id, c.plain), c.normalized, 1e-9);
    }
}

TEST_F(ModuleParameters, DriveMaximumIsTheSinglePrecisionLogarithm) {
    for (Vst::ParamID id : {kSaturationDrive, kTopSaturationDrive}) {
        // The expected maximum is about 3e-9 above 38.0618. EXPECT_DOUBLE_EQ allows only four
        // units in the last place, so a maximum of exactly 38.0618 would fail.
        EXPECT_DOUBLE_EQ(host->NormalizedToPlain(id, 1.0), 38.06180000305176);
        // A host that sends a plain value above the top gets the top.
        EXPECT_DOUBLE_EQ(host->PlainToNormalized(id, 40.0), 1.0);
        // The four-decimal value falls just short of the top, so it is compared with a tolerance
        // and not exactly.
        EXPECT_NEAR(host->PlainToNormalized(id, 38.0618), 1.0, 1e-9);
    }
}

TEST_F(ModuleParameters, TextEntryParsesWhatTheDisplayPrints) {
    // These values must survive being printed: the trip back allows -6.5 an error of only about
    // 6.5e-6, so a value with more digits than the display shows would fail.
    struct Case {
        Vst::ParamID id;
        double plain;
    } cases[] = {{kInput, -6.5},        {kHighPass, 120.0},  {kAirFreq, 11000}, {kVoiceFloor, -62.5},
                 {kBleedReduction, 37}, {kHighPassSlope, 4}, {kBeefKnob, 1},    {kSoftBypass, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "param " << c.id);
        const double n = host->PlainToNormalized(c.id, c.plain);
        const std::string text = host->DisplayText(c.id, n);
        ASSERT_FALSE(text.empty());
        const std::optional<double> back = host->TextToNormalized(c.id, text);
        // The parser returns an empty optional for text it refuses, so this must hold before
        // `back` is dereferenced.
        ASSERT_TRUE(back.has_value()) << "\"" << text << "\" is not taken back";
        EXPECT_NEAR(host->NormalizedToPlain(c.id, *back), c.plain, 1e-6 * std::fabs(c.plain) + 1e-9)
            << "\"" << text << "\"";
    }
    EXPECT_FALSE(host->TextToNormalized(kInput, "loud").has_value());
    // The text starts with a digit but matches no slope in the list, so it must be refused and not
    // taken as the number 7.
    EXPECT_FALSE(host->TextToNormalized(kHighPassSlope, "7 dB/oct").has_value());
}

TEST_F(ModuleParameters, OutOfRangeAndNonFiniteValuesFromTheHostStayInRange) {
    for (Vst::ParamID id : {kInput, kHighPass, kAirFreq, kHighPassSlope, kSoftBypass}) {
        SCOPED_TRACE(::testing::Message() << "param " << id);
        const double before = host->Normalized(id);
        for (double v : {-1.0, 2.0, 1e300, -1e300}) {
            host->SetNormalized(id, v);
            const double n = host->Normalized(id);
            // Written as a positive range test so that a stored NaN fails it as well.
            EXPECT_TRUE(n >= 0.0 && n <= 1.0) << "sent " << v << ", holds " << n;
        }
        // The loop above may have left the parameter at a limit. Going back to the earlier value
        // gives the exact comparison below a known baseline.
        host->SetNormalized(id, before);
        for (double v : {kNaN, kInf, -kInf}) {
            host->SetNormalized(id, v);
            // An infinity has to be ignored altogether: clamping it to 0 or 1 is not enough,
            // because the old value must still be there.
            EXPECT_EQ(host->Normalized(id), before) << "a non-finite value was taken: " << v;
        }
        for (double v : {kNaN, kInf, -kInf, -5.0, 7.0}) {
            const double n = host->PlainToNormalized(id, v);
            EXPECT_FALSE(n < 0.0 || n > 1.0) << "plain " << v << " gave " << n;
            // The limits come from the conversion itself at 0 and 1, so the check fits each
            // parameter without a table of ranges.
            const double plain = host->NormalizedToPlain(id, v);
            EXPECT_FALSE(plain < host->NormalizedToPlain(id, 0.0) || plain > host->NormalizedToPlain(id, 1.0))
                << "normalised " << v << " gave plain " << plain;
        }
    }
}

TEST_F(ModuleParameters, UnknownIdsAreRefusedQuietly) {
    // 24 is a valid index but not a valid id. 65537 would become 1 if cut to 16 bits, and
    // 0xFFFFFFFF becomes -1 as a signed 32-bit number, so careless narrowing would show up here.
    for (Vst::ParamID id : {24u, 25u, 1000u, 65535u, 65537u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "id " << id);
        Vst::String128 text{};
        EXPECT_NE(host->Controller()->getParamStringByValue(id, 0.5, text), kResultOk);
        // The text is a plain number, so a refusal has to come from the id and not from the
        // parsing.
        Vst::String128 in{'1', 0};
        Vst::ParamValue v = 0;
        EXPECT_NE(host->Controller()->getParamValueByString(id, in, v), kResultOk);
        EXPECT_NE(host->Controller()->setParamNormalized(id, 0.5), kResultOk);
        // Reading has no result code, so an unknown id reads as 0. The attempt to set 0.5 comes
        // first, which shows that nothing was stored.
        EXPECT_EQ(host->Normalized(id), 0.0);
        EXPECT_TRUE(std::isfinite(host->NormalizedToPlain(id, 0.5)));
        EXPECT_TRUE(std::isfinite(host->PlainToNormalized(id, 0.5)));
    }
    Vst::ParameterInfo info{};
    // This call takes an index, not an id: 0 to 24 are valid, so 25 is the first one past the end,
    // and -1 is possible because the index is signed.
    EXPECT_NE(host->Controller()->getParameterInfo(25, info), kResultOk);
    EXPECT_NE(host->Controller()->getParameterInfo(-1, info), kResultOk);
}

}  // namespace
}  // namespace morvelt::hosttest
