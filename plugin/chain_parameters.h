#pragma once

namespace morvelt::fw {
class PluginBase;
}

namespace morvelt {

// The parameter values the signal chain reads, taken once per block (plain
// values, in the units the parameters show).
struct ChainParameters {
    bool bypass = false;  // "Soft Bypass" >= 0.5
    double bleedReduction = 0.0;
    double feedbackReduction = 0.0;
    double highPass = 20.0;
    double lowPass = 20000.0;
    double highPassOn = 1.0;
    double lowPassOn = 1.0;
    double air = 0.0;
    double airFreq = 9000.0;
    double rideStrength = 0.0;
    double voiceFloor = -50.0;
    double saturation = 0.0;
    double saturationFocus = 2000.0;
    double saturationDrive = 30.0;
    double vocalTarget = -20.0;
    double topSaturation = 0.0;
    double topSaturationFocus = 10000.0;
    double topSaturationDrive = 38.0;
    double highPassSlope = 1.0;
    double lowPassSlope = 3.0;

    // Reads every value from the plug-in's parameters (lock-free).
    static ChainParameters Read(const fw::PluginBase& plugin) noexcept;
};

}  // namespace morvelt
