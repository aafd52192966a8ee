/*
 * Holds a fixed table of expected declarations, against which a suite can compare what the plug-in
 * really reports. The table is built on the first call and handed out by reference, so callers
 * share one read-only copy. A row's index equals its ID, and value, range, step and texts within a
 * row have to agree with one another. Two small helpers derive from a row what a host sees of it.
 */
#pragma once

// The plug-in's 24 parameters as they must be declared, in ID order: what
// the plug-in suite checks on the Params and the host suite checks through
// VST3. Plain data, no plug-in code.

#include <cmath>
#include <string>
#include <vector>

namespace morvelt::testing {

enum class ExpectedKind { Gain, Percentage, Frequency, Switch, Number, Enumeration };
enum class ExpectedShape { Linear, Exponential, Power };

struct ExpectedParameter {
    int id;
    const char* name;
    ExpectedKind kind;
    // In the parameter's own units, not normalised to 0..1. For switches and enumerations the
    // value is an index into texts: a default of 3 in the low-pass slope row means "24 dB/oct".
    double defaultValue, min, max, step;
    const char* label;  // the units
    ExpectedShape shape;
    // Empty for continuous parameters. The step count is one less than the number of texts: 1 for
    // off and on, 5 for the six slopes.
    std::vector<std::string> texts;  // switches and enumerations
    bool automatable;
    // Has to follow defaultValue and step: a step of 0.1 or 0.5 shows one decimal ("-50.0"), a
    // step of 1 or 10 none ("9000").
    const char* defaultText;  // the display text of the default

    // What a host is told: steps of a switch or enumeration, 0 when continuous.
    int StepCount() const { return texts.empty() ? 0 : static_cast<int>(texts.size()) - 1; }
    // False for a switch, although it has texts and a step count too.
    bool IsList() const { return kind == ExpectedKind::Enumeration; }
};

inline const std::vector<ExpectedParameter>& ExpectedParameters() {
    using K = ExpectedKind;
    using S = ExpectedShape;
    const std::vector<std::string> offOn = {"off", "on"};
    const std::vector<std::string> slopes = {"6 dB/oct",  "12 dB/oct", "18 dB/oct",
                                             "24 dB/oct", "36 dB/oct", "48 dB/oct"};
    // About 38.06 dB, a gain of 80 times. The logarithm is taken in float and then widened, so the
    // bound carries float rounding; computing it in double would give a slightly different
    // maximum.
    const double drive = 20.0 * static_cast<double>(std::log10(80.0f));
    static const std::vector<ExpectedParameter> rows = {
        {0, "Input", K::Gain, 0, -24, 24, 0.1, "dB", S::Linear, {}, true, "0.0"},
        {1, "Bleed Reduction", K::Percentage, 0, 0, 100, 1, "%", S::Linear, {}, true, "0"},
        {2, "Feedback Reduction", K::Percentage, 0, 0, 100, 1, "%", S::Linear, {}, true, "0"},
        {3, "Output", K::Gain, 0, -24, 24, 0.1, "dB", S::Linear, {}, true, "0.0"},
        {4, "High-Pass", K::Frequency, 20, 20, 1000, 0.1, "Hz", S::Exponential, {}, true, "20.0"},
        {5, "Low-Pass", K::Frequency, 20000, 1000, 20000, 0.1, "Hz", S::Exponential, {}, true, "20000.0"},
        {6, "High-Pass On", K::Switch, 1, 0, 1, 1, "", S::Linear, offOn, true, "on"},
        {7, "Low-Pass On", K::Switch, 1, 0, 1, 1, "", S::Linear, offOn, true, "on"},
        {8, "Soft Bypass", K::Switch, 0, 0, 1, 1, "", S::Linear, offOn, true, "off"},
        {9, "(unused)", K::Switch, 0, 0, 1, 1, "", S::Linear, offOn, false, "off"},
        {10, "Air", K::Percentage, 0, 0, 100, 1, "%", S::Linear, {}, true, "0"},
        {11, "Air Freq", K::Number, 9000, 6500, 14000, 10, "Hz", S::Power, {}, true, "9000"},
        {12, "Ride Strength", K::Number, 0, 0, 12, 0.1, "dB", S::Linear, {}, true, "0.0"},
        {13, "Voice Floor", K::Number, -50, -80, 0, 0.5, "dB", S::Linear, {}, true, "-50.0"},
        {14, "Saturation", K::Percentage, 0, 0, 100, 1, "%", S::Linear, {}, true, "0"},
        {15, "Saturation Focus", K::Frequency, 2000, 200, 20000, 0.1, "Hz", S::Exponential, {}, true, "2000.0"},
        {16, "Saturation Drive", K::Number, 30, 0, drive, 0.1, "dB", S::Linear, {}, true, "30.0"},
        {17, "Vocal Target", K::Number, -20, -36, -6, 0.5, "dB", S::Linear, {}, true, "-20.0"},
        {18, "Top Saturation", K::Percentage, 0, 0, 100, 1, "%", S::Linear, {}, true, "0"},
        {19, "Top Saturation Focus", K::Frequency, 10000, 2000, 16000, 0.1, "Hz", S::Exponential, {}, true,
         "10000.0"},
        {20, "Top Saturation Drive", K::Number, 38, 0, drive, 0.1, "dB", S::Linear, {}, true, "38.0"},
        {21, "BEEF Knob", K::Enumeration, 0, 0, 1, 1, "", S::Linear, {"Low", "High"}, true, "Low"},
        {22, "High-Pass Slope", K::Enumeration, 1, 0, 5, 1, "", S::Linear, slopes, true, "12 dB/oct"},
        {23, "Low-Pass Slope", K::Enumeration, 3, 0, 5, 1, "", S::Linear, slopes, true, "24 dB/oct"},
    };
    // The rows are static, so the reference stays valid after the call and the local lists above
    // were copied into them.
    return rows;
}

}  // namespace morvelt::testing
