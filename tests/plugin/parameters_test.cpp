#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "plugin/configuration.h"
#include "plugin/morvelt_defeedback.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "support/quelmar_instance.h"

namespace morvelt {
namespace {

using fw::Param;
using Kind = fw::Param::Kind;
using Shape = fw::Param::Shape;
using namespace Steinberg;
using namespace Steinberg::Vst;

const std::vector<std::string> kOffOn = {"off", "on"};
const std::vector<std::string> kSlopes = {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct"};

struct Row {
    ParameterIndex index;
    const char* name;
    Kind kind;
    double defaultValue, min, max, step;
    const char* label;
    Shape shape;
    std::vector<std::string> texts;
    bool automatable = true;
};

const std::vector<Row>& Table() {
    const double drive = 20.0 * static_cast<double>(std::log10(80.0f));
    static const std::vector<Row> rows = {
        {ParameterIndex::Input, "Input", Kind::Gain, 0, -24, 24, 0.1, "dB", Shape::Linear, {}},
        {ParameterIndex::BleedReduction, "Bleed Reduction", Kind::Percentage, 0, 0, 100, 1, "%", Shape::Linear, {}},
        {ParameterIndex::FeedbackReduction, "Feedback Reduction", Kind::Percentage, 0, 0, 100, 1, "%", Shape::Linear, {}},
        {ParameterIndex::Output, "Output", Kind::Gain, 0, -24, 24, 0.1, "dB", Shape::Linear, {}},
        {ParameterIndex::HighPass, "High-Pass", Kind::Frequency, 20, 20, 1000, 0.1, "Hz", Shape::Exponential, {}},
        {ParameterIndex::LowPass, "Low-Pass", Kind::Frequency, 20000, 1000, 20000, 0.1, "Hz", Shape::Exponential, {}},
        {ParameterIndex::HighPassOn, "High-Pass On", Kind::Switch, 1, 0, 1, 1, "", Shape::Linear, kOffOn},
        {ParameterIndex::LowPassOn, "Low-Pass On", Kind::Switch, 1, 0, 1, 1, "", Shape::Linear, kOffOn},
        {ParameterIndex::SoftBypass, "Soft Bypass", Kind::Switch, 0, 0, 1, 1, "", Shape::Linear, kOffOn},
        {ParameterIndex::Spare, "(unused)", Kind::Switch, 0, 0, 1, 1, "", Shape::Linear, kOffOn, false},
        {ParameterIndex::Air, "Air", Kind::Percentage, 0, 0, 100, 1, "%", Shape::Linear, {}},
        {ParameterIndex::AirFreq, "Air Freq", Kind::Number, 9000, 6500, 14000, 10, "Hz", Shape::Power, {}},
        {ParameterIndex::RideStrength, "Ride Strength", Kind::Number, 0, 0, 12, 0.1, "dB", Shape::Linear, {}},
        {ParameterIndex::VoiceFloor, "Voice Floor", Kind::Number, -50, -80, 0, 0.5, "dB", Shape::Linear, {}},
        {ParameterIndex::Saturation, "Saturation", Kind::Percentage, 0, 0, 100, 1, "%", Shape::Linear, {}},
        {ParameterIndex::SaturationFocus, "Saturation Focus", Kind::Frequency, 2000, 200, 20000, 0.1, "Hz",
         Shape::Exponential, {}},
        {ParameterIndex::SaturationDrive, "Saturation Drive", Kind::Number, 30, 0, drive, 0.1, "dB", Shape::Linear, {}},
        {ParameterIndex::VocalTarget, "Vocal Target", Kind::Number, -20, -36, -6, 0.5, "dB", Shape::Linear, {}},
        {ParameterIndex::TopSaturation, "Top Saturation", Kind::Percentage, 0, 0, 100, 1, "%", Shape::Linear, {}},
        {ParameterIndex::TopSaturationFocus, "Top Saturation Focus", Kind::Frequency, 10000, 2000, 16000, 0.1, "Hz",
         Shape::Exponential, {}},
        {ParameterIndex::TopSaturationDrive, "Top Saturation Drive", Kind::Number, 38, 0, drive, 0.1, "dB",
         Shape::Linear, {}},
        {ParameterIndex::BeefKnob, "BEEF Knob", Kind::Enumeration, 0, 0, 1, 1, "", Shape::Linear, {"Low", "High"}},
        {ParameterIndex::HighPassSlope, "High-Pass Slope", Kind::Enumeration, 1, 0, 5, 1, "", Shape::Linear, kSlopes},
        {ParameterIndex::LowPassSlope, "Low-Pass Slope", Kind::Enumeration, 3, 0, 5, 1, "", Shape::Linear, kSlopes},
    };
    return rows;
}

class Parameters : public ::testing::Test {
protected:
    testing::QuelmarInstance instance;
    const Param& P(ParameterIndex i) { return *instance.plugin->GetParam(ToIndex(i)); }
};

TEST_F(Parameters, TheDeclaredParametersAreExactlyTheTable) {
    ASSERT_EQ(instance.plugin->NParams(), 24);
    ASSERT_EQ(Table().size(), 24u);
    for (const Row& r : Table()) {
        SCOPED_TRACE(r.name);
        const Param& p = P(r.index);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.GetKind(), r.kind);
        EXPECT_EQ(p.Default(), r.defaultValue);
        EXPECT_EQ(p.Value(), r.defaultValue);
        EXPECT_EQ(p.Min(), r.min);
        EXPECT_EQ(p.Max(), r.max);
        EXPECT_EQ(p.Step(), r.step);
        EXPECT_EQ(p.Label(), r.label);
        EXPECT_EQ(p.GetShape(), r.shape);
        EXPECT_EQ(p.Group(), "");
        EXPECT_EQ(p.Automatable(), r.automatable);
        ASSERT_EQ(p.NumDisplayTexts(), static_cast<int>(r.texts.size()));
        for (int k = 0; k < p.NumDisplayTexts(); ++k) EXPECT_EQ(p.DisplayTextAt(k), r.texts[k]);
    }
}

TEST_F(Parameters, AirFreqFollowsItsPowerCurve) {
    const Param& air = P(ParameterIndex::AirFreq);
    EXPECT_DOUBLE_EQ(air.ShapeExponent(), std::log(3.0) / std::log(2.0));
    EXPECT_NEAR(air.FromNormalized(0.5), 9000.0, 1e-9);
    EXPECT_EQ(air.FromNormalized(0.0), 6500.0);
    EXPECT_EQ(air.FromNormalized(1.0), 14000.0);
    EXPECT_NEAR(air.FromNormalized(0.25), 6500.0 + 7500.0 * std::pow(0.25, std::log(3.0) / std::log(2.0)), 1e-9);
    EXPECT_NEAR(air.DefaultNormalized(), 0.5, 1e-12);
}

TEST_F(Parameters, DriveTopIsTheSinglePrecisionLogarithmOfEighty) {
    const double top = SaturationDriveMaxDb();
    EXPECT_EQ(top, 38.06180000305176);
    EXPECT_NE(top, 20.0 * std::log10(80.0));  // not the double-precision value
    for (ParameterIndex i : {ParameterIndex::SaturationDrive, ParameterIndex::TopSaturationDrive}) {
        Param& p = *instance.plugin->GetParam(ToIndex(i));
        ASSERT_TRUE(p.Set(38.0618));
        EXPECT_EQ(p.Value(), 38.0618);
        p.Set(40.0);
        EXPECT_EQ(p.Value(), top);
    }
}

TEST_F(Parameters, SlopeDefaultsAreTheFirstSlopesNotBelowTwelveAndTwentyFour) {
    EXPECT_EQ(FirstSlopeIndexAtLeast(12.0), 1);
    EXPECT_EQ(FirstSlopeIndexAtLeast(24.0), 3);
    EXPECT_EQ(FirstSlopeIndexAtLeast(100.0), 5);
    String128 s;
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
    ASSERT_EQ(c->getParameterCount(), 25);
    int automatable = 0;
    for (int32 i = 0; i < 24; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        const Row& r = Table()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(fw::Utf16ToUtf8(info.title, 128), r.name);
        EXPECT_EQ(fw::Utf16ToUtf8(info.units, 128), r.label);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.stepCount, r.texts.empty() ? 0 : static_cast<int32>(r.texts.size()) - 1);
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, P(r.index).ToNormalized(r.defaultValue));
        EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, r.automatable);
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, r.kind == Kind::Enumeration);
        EXPECT_EQ(info.flags & ParameterInfo::kIsBypass, 0);
        if (info.flags & ParameterInfo::kCanAutomate) ++automatable;
    }
    EXPECT_EQ(automatable, 23);
    ParameterInfo bypass{};
    ASSERT_EQ(c->getParameterInfo(24, bypass), kResultOk);
    EXPECT_EQ(bypass.id, 65536u);
    EXPECT_EQ(fw::Utf16ToUtf8(bypass.title, 128), "Bypass");
    EXPECT_EQ(bypass.flags, ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
}

TEST_F(Parameters, HostDisplayTextsUseTheDecimalsOfTheStep) {
    struct Case {
        ParameterIndex index;
        double plain;
        const char* text;
    };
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
        ParamValue back = -1.0;
        ASSERT_EQ(instance.controller->getParamValueByString(id, s, back), kResultOk);
        String128 again;
        instance.controller->getParamStringByValue(id, back, again);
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
    EXPECT_EQ(kPluginUniqueId, 0x516C6D72u);
    EXPECT_EQ(kManufacturerId, 0x4D766C74u);
}

}  // namespace
}  // namespace morvelt
