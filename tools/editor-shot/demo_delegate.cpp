/*
 * Fills a fixed table of 24 parameters and lets an editor read and change them by index. The
 * position in the table is the parameter's identity: the editor layout addresses the same numbers,
 * so reordering entries here changes what its controls show. Reads and edits that come from the
 * editor pass an index check first.
 */
#include "tools/editor-shot/demo_delegate.h"

#include <cmath>

namespace morvelt::demo {

// The vector gets its full size before the body runs, because P() indexes without a check. A
// further parameter needs a larger count here too.
DemoDelegate::DemoDelegate() : params_(24) {
    using fw::Param;
    // Shared by both slope parameters, whose defaults are positions in this list: 1 is 12 dB/oct,
    // 3 is 24 dB/oct.
    const std::vector<std::string> slopes = {"6 dB/oct",  "12 dB/oct", "18 dB/oct",
                                             "24 dB/oct", "36 dB/oct", "48 dB/oct"};
    // A gain factor of 80 in decibels, about 38.06, just above the 38.0 default of Top Saturation
    // Drive.
    const double maxDrive = 20.0 * std::log10(80.0);
    P(0).InitGain("Input", 0.0, -24.0, 24.0, 0.1);
    P(1).InitPercentage("Bleed Reduction", 0.0);
    P(2).InitPercentage("Feedback Reduction", 0.0);
    P(3).InitGain("Output", 0.0, -24.0, 24.0, 0.1);
    P(4).InitFrequency("High-Pass", 20.0, 20.0, 1000.0, 0.1);
    P(5).InitFrequency("Low-Pass", 20000.0, 1000.0, 20000.0, 0.1);
    P(6).InitBool("High-Pass On", true);
    P(7).InitBool("Low-Pass On", true);
    P(8).InitBool("Soft Bypass", false);
    // Occupies index 9 so that the entries after it keep their numbers.
    P(9).InitBool("(unused)", false, Param::kFlagCannotAutomate);
    P(10).InitPercentage("Air", 0.0);
    // The exponent is log2(3), and 0.5 to that power is 1/3. The default lies a third of the way
    // up the range: (9000 - 6500) / 7500.
    P(11).InitDouble("Air Freq", 9000.0, 6500.0, 14000.0, 10.0, "Hz", Param::Shape::Power,
                     std::log(3.0) / std::log(2.0));
    P(12).InitDouble("Ride Strength", 0.0, 0.0, 12.0, 0.1, "dB");
    P(13).InitDouble("Voice Floor", -50.0, -80.0, 0.0, 0.5, "dB");
    P(14).InitPercentage("Saturation", 0.0);
    P(15).InitFrequency("Saturation Focus", 2000.0, 200.0, 20000.0, 0.1);
    P(16).InitDouble("Saturation Drive", 30.0, 0.0, maxDrive, 0.1, "dB");
    P(17).InitDouble("Vocal Target", -20.0, -36.0, -6.0, 0.5, "dB");
    P(18).InitPercentage("Top Saturation", 0.0);
    P(19).InitFrequency("Top Saturation Focus", 10000.0, 2000.0, 16000.0, 0.1);
    P(20).InitDouble("Top Saturation Drive", 38.0, 0.0, maxDrive, 0.1, "dB");
    P(21).InitEnum("BEEF Knob", 0, {"Low", "High"});
    P(22).InitEnum("High-Pass Slope", 1, slopes);
    P(23).InitEnum("Low-Pass Slope", 3, slopes);
}

// Gives null for an index outside the table, where P() would read out of bounds.
const fw::Param* DemoDelegate::Get(int index) const {
    return ValidParam(index) ? &params_[static_cast<std::size_t>(index)] : nullptr;
}

void DemoDelegate::SetParameterFromUi(int index, double normalized) {
    if (ValidParam(index)) P(index).SetNormalized(normalized);
}

void DemoDelegate::SetEditorSize(int width, int height) {
    editorWidth_ = width;
    editorHeight_ = height;
}

}  // namespace morvelt::demo
