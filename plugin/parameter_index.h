#pragma once

namespace morvelt {

// The plug-in's parameters. The value is the VST3 parameter ID and the
// position of the parameter in the state's parameter block.
enum class ParameterIndex : int {
    Input = 0,
    BleedReduction = 1,
    FeedbackReduction = 2,
    Output = 3,
    HighPass = 4,
    LowPass = 5,
    HighPassOn = 6,
    LowPassOn = 7,
    SoftBypass = 8,
    Spare = 9,  // "(unused)": declared and stored, read by nothing
    Air = 10,
    AirFreq = 11,
    RideStrength = 12,
    VoiceFloor = 13,
    Saturation = 14,
    SaturationFocus = 15,
    SaturationDrive = 16,
    VocalTarget = 17,
    TopSaturation = 18,
    TopSaturationFocus = 19,
    TopSaturationDrive = 20,
    BeefKnob = 21,
    HighPassSlope = 22,
    LowPassSlope = 23,
    Count = 24,
};

constexpr int ToIndex(ParameterIndex p) noexcept { return static_cast<int>(p); }

}  // namespace morvelt
