#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "framework/plugin_base.h"
#include "framework/plugin_config.h"
#include "plugin/parameter_index.h"

namespace morvelt {

// The names the host shows: the factory's vendor and class name, and the
// product in the status line.
inline constexpr const char* kVendorName = "Morvelt";
inline constexpr const char* kProductName = "Quelmar";
inline constexpr std::uint32_t kPluginUniqueId = fw::FourCharCode("Qlmr");
inline constexpr std::uint32_t kManufacturerId = fw::FourCharCode("Mvlt");
inline constexpr std::uint32_t kVendorVersion = 0x000D00;  // 0.13.0
inline constexpr int kEditorWidth = 542;
inline constexpr int kEditorHeight = 476;

// The filter slopes in dB per octave that "High-Pass Slope" and
// "Low-Pass Slope" choose from, in value order.
inline constexpr std::array<int, 6> kSlopeTableDbPerOctave = {6, 12, 18, 24, 36, 48};

// Index of the first slope not below `dbPerOctave`; the last index when none
// qualifies.
int FirstSlopeIndexAtLeast(double dbPerOctave) noexcept;

// Top of "Saturation Drive" and "Top Saturation Drive": the dB form of the
// saturator's largest linear drive, 80, with the logarithm taken in single
// precision and the product in double (38.06180000305176 dB).
double SaturationDriveMaxDb() noexcept;

// Exponent of the "Air Freq" power curve, ln 3 / ln 2, which puts 9000 Hz at
// the middle of the control.
double AirFreqExponent() noexcept;

// The framework configuration the plug-in is constructed with.
fw::PluginConfig MakePluginConfig();

// Declares the 24 parameters on `plugin`.
void DeclareParameters(fw::PluginBase& plugin);
// Declares them on the Params that `param` gives for each index: the one
// declaration of the parameters, also for stand-ins of the plug-in (the
// screenshot tool's).
void DeclareParameters(const std::function<fw::Param&(ParameterIndex)>& param);

}  // namespace morvelt
