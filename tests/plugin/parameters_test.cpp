/*
 * Compares the plug-in's parameters with a table of expected values from several sides: the
 * parameter objects of a live instance, the edit controller a host talks to, and the configuration
 * record. The tests except the last share a fixture that holds one instance and reads from its
 * plugin or its controller. Table order matters, because row i is expected at host index i with ID
 * i. The curve, drive and slope tests pin computed values, and display texts are checked on a
 * round trip from value to text and back.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "plugin/configuration.h"
#include "plugin/morvelt_defeedback.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "support/parameter_table.h"
#include "support/quelmar_instance.h"

namespace morvelt {
namespace {

using fw::Param;
using Kind = fw::Param::Kind;
using Shape = fw::Param::Shape;
using namespace Steinberg;
using namespace Steinberg::Vst;

using testing::ExpectedKind;
using testing::ExpectedParameter;
using testing::ExpectedParameters;
using testing::ExpectedShape;

// There is no default label, so a compiler that warns about unhandled enumerators can point at a
// newly added kind. Enumeration leaves the switch and takes the final return, as would a value
// without a case.
Kind ToKind(ExpectedKind k) {
    switch (k) {
        case ExpectedKind::Gain: return Kind::Gain;
        case ExpectedKind::Percentage: return Kind::Percentage;
        case ExpectedKind::Frequency: return Kind::Frequency;
        case ExpectedKind::Switch: return Kind::Switch;
        case ExpectedKind::Number: return Kind::Number;
        case ExpectedKind::Enumeration: break;
    }
    return Kind::Enumeration;
}

Shape ToShape(ExpectedShape s) {
    switch (s) {
        case ExpectedShape::Linear: return Shape::Linear;
        case ExpectedShape::Exponential: return Shape::Exponential;
        case ExpectedShape::Power: break;
    }
    return Shape::Power;
}

// GoogleTest builds a new fixture object for each test, so a value set in one test does not reach
// the next.
class Parameters : public ::testing::Test {
protected:
    testing::QuelmarInstance instance;
    // Both overloads dereference the result of GetParam without a check, so the index must belong
    // to a declared parameter.
    const Param& P(ParameterIndex i) { return *instance.plugin->GetParam(ToIndex(i)); }
    const Param& P(int id) { return *instance.plugin->GetParam(id); }
};

TEST_F(Parameters, TheDeclaredParametersAreExactlyTheTable) {
    // The two counts are fatal checks because the loop looks parameters up by the IDs in the
    // table.
    ASSERT_EQ(instance.plugin->NParams(), 24);
    ASSERT_EQ(ExpectedParameters().size(), 24u);
    for (const ExpectedParameter& r : ExpectedParameters()) {
        SCOPED_TRACE(r.name);
        const Param& p = P(r.id);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.GetKind(), ToKind(r.kind));
        // The doubles are compared exactly, so a default computed in another way than the table's
        // fails even if it differs in the last bit.
        EXPECT_EQ(p.Default(), r.defaultValue);
        EXPECT_EQ(p.Value(), r.defaultValue);
        EXPECT_EQ(p.Min(), r.min);
        EXPECT_EQ(p.Max(), r.max);
        EXPECT_EQ(p.Step(), r.step);
        EXPECT_EQ(p.Label(), r.label);
        EXPECT_EQ(p.GetShape(), ToShape(r.shape));
        EXPECT_EQ(p.Group(), "");
        EXPECT_EQ(p.Automatable(), r.automatable);
        // This one is fatal, since the loop below indexes r.texts up to the parameter's own count.
        ASSERT_EQ(p.NumDisplayTexts(), static_cast<int>(r.texts.size()));
        for (int k = 0; k < p.NumDisplayTexts(); ++k) EXPECT_EQ(p.DisplayTextAt(k), r.texts[k]);
    }
}

TEST_F(Parameters, AirFreqFollowsItsPowerCurve) {
    const Param& air = P(ParameterIndex::AirFreq);
    // The exponent is about 1.585, chosen so that 0.5 raised to it is 1/3: the middle of the
    // control gives 6500 + 7500 / 3 = 9000.
    EXPECT_DOUBLE_EQ(air.ShapeExponent(), std::log(3.0) / std::log(2.0));
    EXPECT_NEAR(air.FromNormalized(0.5), 9000.0, 1e-9);
    // The ends are compared exactly, because 0 and 1 raised to the exponent stay 0 and 1 without
    // rounding.
    EXPECT_EQ(air.FromNormalized(0.0), 6500.0);
    EXPECT_EQ(air.FromNormalized(1.0), 14000.0);
    // Here the power is 1/9, so the expected value is about 7333.3, well below the 8375 of a
    // linear curve.
    EXPECT_NEAR(air.FromNormalized(0.25), 6500.0 + 7500.0 * std::pow(0.25, std::log(3.0) / std::log(2.0)), 1e-9);
    EXPECT_NEAR(air.DefaultNormalized(), 0.5, 1e-12);
}

TEST_F(Parameters, DriveTopIsTheSinglePrecisionLogarithmOfEighty) {
    const double top = SaturationDriveMaxDb();
    EXPECT_EQ(top, 38.06180000305176);
    // In double precision the result is about 38.0617997, which is less than 38.0618. With that as
    // the maximum, the value set below would be cut short instead of being kept as it is.
    EXPECT_NE(top, 20.0 * std::log10(80.0));  // not the double-precision value
    for (ParameterIndex i : {ParameterIndex::SaturationDrive, ParameterIndex::TopSaturationDrive}) {
        Param& p = *instance.plugin->GetParam(ToIndex(i));
        ASSERT_TRUE(p.Set(38.0618));
        EXPECT_EQ(p.Value(), 38.0618);
        // A value above the maximum is clamped to it exactly.
        p.Set(40.0);
        EXPECT_EQ(p.Value(), top);
    }
}

TEST_F(Parameters, SlopeDefaultsAreTheFirstSlopesNotBelowTwelveAndTwentyFour) {
    EXPECT_EQ(FirstSlopeIndexAtLeast(12.0), 1);
    EXPECT_EQ(FirstSlopeIndexAtLeast(24.0), 3);
    EXPECT_EQ(FirstSlopeIndexAtLeast(100.0), 5);
    String128 s;
    // The default goes through the controller as a normalised value, so this also covers the
    // mapping from that value back to a list entry.
    ASSERT_EQ(instance.controller->getParamStringByValue(ToIndex(ParameterIndex::HighPassSlope),
                                                         P(ParameterIndex::HighPassSlope).DefaultNormalized(), s),
              kResultOk);
    EXPECT_EQ(fw::Utf16ToUtf8(s, 128), "12 dB/oct");
    ASSERT_EQ(instance.controller->getParamStringByValue(ToIndex(ParameterIndex::LowPassSlope),
                                                         P(ParameterIndex::LowPassSlope).DefaultNormalized(), s),
              kResultOk);
    EXPECT_EQ(fw::Utf16ToUtf8(s, 128), "24 dB/oct");
}

TEST_F(Parameters, TheHostSeesTwentyFourParametersPlusItsBypass) {
    IEditController* c = instance.controller;
    // The bypass is counted after the plug-in's own parameters and sits at index 24.
    ASSERT_EQ(c->getParameterCount(), 25);
    int automatable = 0;
    for (int32 i = 0; i < 24; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        const ExpectedParameter& r = ExpectedParameters()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(fw::Utf16ToUtf8(info.title, 128), r.name);
        EXPECT_EQ(fw::Utf16ToUtf8(info.units, 128), r.label);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.stepCount, r.StepCount());
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, P(r.id).ToNormalized(r.defaultValue));
        EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, r.automatable);
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, r.IsList());
        // A host finds the bypass by this flag, so none of the plug-in's own parameters, soft
        // bypass included, may carry it.
        EXPECT_EQ(info.flags & ParameterInfo::kIsBypass, 0);
        if (info.flags & ParameterInfo::kCanAutomate) ++automatable;
    }
    EXPECT_EQ(automatable, 23);
    ParameterInfo bypass{};
    ASSERT_EQ(c->getParameterInfo(24, bypass), kResultOk);
    // The bypass ID is far from 0 to 23, so it cannot collide with a parameter index used as an
    // ID.
    EXPECT_EQ(bypass.id, 65536u);
    EXPECT_EQ(fw::Utf16ToUtf8(bypass.title, 128), "Bypass");
    // The whole flag word is compared, so an extra flag fails as well as a missing one.
    EXPECT_EQ(bypass.flags, ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
}

TEST_F(Parameters, HostDisplayTextsUseTheDecimalsOfTheStep) {
    struct Case {
        ParameterIndex index;
        double plain;
        const char* text;
    };
    // Input shows one decimal and AirFreq none. The value -3.25 lies halfway between two texts and
    // is expected as -3.2.
    for (const Case& k : {Case{ParameterIndex::Input, -3.25, "-3.2"}, Case{ParameterIndex::Input, 0.0, "0.0"},
                          Case{ParameterIndex::BleedReduction, 50.0, "50"},
                          Case{ParameterIndex::HighPass, 141.42, "141.4"}, Case{ParameterIndex::AirFreq, 9000.0, "9000"},
                          Case{ParameterIndex::VoiceFloor, -50.0, "-50.0"}, Case{ParameterIndex::SoftBypass, 1.0, "on"},
                          Case{ParameterIndex::BeefKnob, 1.0, "High"}}) {
        const ParamID id = static_cast<ParamID>(ToIndex(k.index));
        String128 s;
        ASSERT_EQ(instance.controller->getParamStringByValue(
                      id, instance.controller->plainParamToNormalized(id, k.plain), s),
                  kResultOk);
        EXPECT_EQ(fw::Utf16ToUtf8(s, 128), k.text);
        // The start value lies outside the normalised range, so it cannot be mistaken for a parsed
        // result.
        ParamValue back = -1.0;
        ASSERT_EQ(instance.controller->getParamValueByString(id, s, back), kResultOk);
        String128 again;
        instance.controller->getParamStringByValue(id, back, again);
        // Texts are compared and not values, because the text has already dropped digits: -3.25
        // comes back as -3.2.
        EXPECT_EQ(fw::Utf16ToUtf8(again, 128), k.text);  // text -> value -> the same text
    }
}

TEST(Configuration, RecordOfTheInstance) {
    const fw::PluginConfig c = MakePluginConfig();
    EXPECT_EQ(c.nParams, 24);
    EXPECT_EQ(c.channelIo, "1-1 2-2");
    EXPECT_EQ(c.latency, 0);
    EXPECT_EQ(c.editorWidth, 542);
    EXPECT_EQ(c.editorHeight, 476);
    // The identity the factory and the class ID are made from.
    EXPECT_STREQ(kVendorName, "Morvelt");
    EXPECT_STREQ(kProductName, "Quelmar");
    EXPECT_EQ(kVendorVersion, 0x000D00u);
    // These numbers feed the class ID, by which a VST3 host recognises the plug-in in a saved
    // project, so changing one cuts existing projects off from it.
    EXPECT_EQ(kPluginUniqueId, 0x516C6D72u);
    EXPECT_EQ(kManufacturerId, 0x4D766C74u);
}

}  // namespace
}  // namespace morvelt
