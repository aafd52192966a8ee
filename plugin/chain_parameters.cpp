/*
 * Copies the parameter values into one plain struct, so that a block can be processed with
 * settings that no longer move. The values are fetched one after another, so a change arriving
 * during Read can fall between two fields.
 */
#include "plugin/chain_parameters.h"

#include "framework/plugin_base.h"
#include "plugin/parameter_index.h"

namespace morvelt {

ChainParameters ChainParameters::Read(const fw::PluginBase& plugin) noexcept {
    const auto value = [&plugin](ParameterIndex p) { return plugin.GetParam(ToIndex(p))->Value(); };
    using P = ParameterIndex;
    ChainParameters c;
    // Only this switch is decided here; highPassOn and lowPassOn stay doubles for the struct's
    // user to interpret.
    c.bypass = value(P::SoftBypass) >= 0.5;
    c.bleedReduction = value(P::BleedReduction);
    c.feedbackReduction = value(P::FeedbackReduction);
    c.highPass = value(P::HighPass);
    c.lowPass = value(P::LowPass);
    c.highPassOn = value(P::HighPassOn);
    c.lowPassOn = value(P::LowPassOn);
    c.air = value(P::Air);
    c.airFreq = value(P::AirFreq);
    c.rideStrength = value(P::RideStrength);
    c.voiceFloor = value(P::VoiceFloor);
    c.saturation = value(P::Saturation);
    c.saturationFocus = value(P::SaturationFocus);
    c.saturationDrive = value(P::SaturationDrive);
    c.vocalTarget = value(P::VocalTarget);
    c.topSaturation = value(P::TopSaturation);
    c.topSaturationFocus = value(P::TopSaturationFocus);
    c.topSaturationDrive = value(P::TopSaturationDrive);
    // Both slopes are positions in kSlopeTableDbPerOctave, not dB: 1 means 12 dB per octave.
    c.highPassSlope = value(P::HighPassSlope);
    c.lowPassSlope = value(P::LowPassSlope);
    return c;
}

}  // namespace morvelt
