/*
 * Supplies the plug-in's framework configuration and the declaration of its parameters: names,
 * defaults, ranges and steps. The overload taking a plug-in only wraps its parameter lookup and
 * forwards to the one taking a function, where the declarations are. The small helpers above them
 * compute the slope defaults, the drive limit and the curve exponent.
 */
#include "plugin/configuration.h"

#include <cmath>

#include "plugin/parameter_index.h"

namespace morvelt {

// Relies on the table ascending: 12 gives index 1, 20 gives 3 (24 dB), and 60 finds nothing and
// gives the last index, 5. NaN fails each comparison and also gives 5.
int FirstSlopeIndexAtLeast(double dbPerOctave) noexcept {
    for (std::size_t i = 0; i < kSlopeTableDbPerOctave.size(); ++i) {
        if (kSlopeTableDbPerOctave[i] >= dbPerOctave) return static_cast<int>(i);
    }
    return static_cast<int>(kSlopeTableDbPerOctave.size()) - 1;
}

double SaturationDriveMaxDb() noexcept { return 20.0 * static_cast<double>(std::log10(80.0f)); }

// 9000 lies (9000 - 6500) / (14000 - 6500) = 1/3 of the way up the range, and 0.5 raised to ln 3 /
// ln 2 is 1/3. Changing the range or the wanted midpoint needs a new exponent.
double AirFreqExponent() noexcept { return std::log(3.0) / std::log(2.0); }

fw::PluginConfig MakePluginConfig() {
    fw::PluginConfig c;
    c.nParams = ToIndex(ParameterIndex::Count);
    c.channelIo = "1-1 2-2";
    // ModelStatusBase spells out "0 samples latency" as fixed text, so a change here has to be
    // made there too.
    c.latency = 0;
    c.editorWidth = kEditorWidth;
    c.editorHeight = kEditorHeight;
    return c;
}

// The plug-in's Params must exist already, because each lookup result is dereferenced to a
// reference.
void DeclareParameters(fw::PluginBase& plugin) {
    DeclareParameters([&plugin](ParameterIndex index) -> fw::Param& { return *plugin.GetParam(ToIndex(index)); });
}

void DeclareParameters(const std::function<fw::Param&(ParameterIndex)>& param) {
    using P = ParameterIndex;
    using fw::Param;
    // Matched to kSlopeTableDbPerOctave by position: the parameter's value is an index, so both
    // lists need the same order and length.
    const std::vector<std::string> slopeTexts = {"6 dB/oct",  "12 dB/oct", "18 dB/oct",
                                                 "24 dB/oct", "36 dB/oct", "48 dB/oct"};
    const double driveMax = SaturationDriveMaxDb();

    // Declared in this order; each call addresses its parameter by index, so
    // the order changes nothing else.
    param(P::Input).InitGain("Input", 0.0, -24.0, 24.0, 0.1);
    param(P::Output).InitGain("Output", 0.0, -24.0, 24.0, 0.1);
    param(P::BleedReduction).InitPercentage("Bleed Reduction", 0.0);
    param(P::FeedbackReduction).InitPercentage("Feedback Reduction", 0.0);
    param(P::SoftBypass).InitBool("Soft Bypass", false);
    param(P::Spare).InitBool("(unused)", false, Param::kFlagCannotAutomate);
    param(P::HighPass).InitFrequency("High-Pass", 20.0, 20.0, 1000.0, 0.1);
    param(P::LowPass).InitFrequency("Low-Pass", 20000.0, 1000.0, 20000.0, 0.1);
    param(P::HighPassOn).InitBool("High-Pass On", true);
    param(P::LowPassOn).InitBool("Low-Pass On", true);
    param(P::Air).InitPercentage("Air", 0.0);
    param(P::Saturation).InitPercentage("Saturation", 0.0);
    param(P::SaturationFocus).InitFrequency("Saturation Focus", 2000.0, 200.0, 20000.0, 0.1);
    param(P::SaturationDrive).InitDouble("Saturation Drive", 30.0, 0.0, driveMax, 0.1, "dB");
    param(P::AirFreq).InitDouble("Air Freq", 9000.0, 6500.0, 14000.0, 10.0, "Hz", Param::Shape::Power,
                                 AirFreqExponent());
    param(P::RideStrength).InitDouble("Ride Strength", 0.0, 0.0, 12.0, 0.1, "dB");
    param(P::VoiceFloor).InitDouble("Voice Floor", -50.0, -80.0, 0.0, 0.5, "dB");
    param(P::VocalTarget).InitDouble("Vocal Target", -20.0, -36.0, -6.0, 0.5, "dB");
    param(P::TopSaturation).InitPercentage("Top Saturation", 0.0);
    param(P::TopSaturationFocus).InitFrequency("Top Saturation Focus", 10000.0, 2000.0, 16000.0, 0.1);
    // The default of 38 fits just below driveMax, about 38.06.
    param(P::TopSaturationDrive).InitDouble("Top Saturation Drive", 38.0, 0.0, driveMax, 0.1, "dB");
    param(P::BeefKnob).InitEnum("BEEF Knob", 0, {"Low", "High"});
    // The defaults come out as index 1 here and 3 for the low-pass, the same values
    // ChainParameters starts with.
    param(P::HighPassSlope).InitEnum("High-Pass Slope", FirstSlopeIndexAtLeast(12.0), slopeTexts);
    param(P::LowPassSlope).InitEnum("Low-Pass Slope", FirstSlopeIndexAtLeast(24.0), slopeTexts);
}

}  // namespace morvelt
