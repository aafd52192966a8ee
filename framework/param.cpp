/*
 * Keeps one parameter's value inside its range and converts it between plain, normalised and text
 * form. The typed Init functions all end in Init, which sets the range, step and shape that every
 * conversion reads, so one of them has to run first. Set, the normalised conversions and the text
 * functions share Constrain, which makes them agree on the same clamped and stepped values.
 */
#include "framework/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace morvelt::fw {

namespace {

// Counts how often the step must be multiplied by ten to become whole: 0.25 goes to 2.5, then 25,
// so 2 decimals. The tolerance absorbs the rounding error of those products; a step that never
// gets there, such as 1/3, gives 6.
int DecimalsForStep(double step) noexcept {
    if (!(step > 0.0) || !std::isfinite(step)) return 3;
    double scaled = step;
    for (int d = 0; d < 6; ++d) {
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) return d;
        scaled *= 10.0;
    }
    return 6;
}

char LowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z; other bytes, such as those of accented letters, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The result is a view into the caller's text, so it lives no longer than that text.
std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A static object, so that DisplayTextAt can return a reference that stays valid for an index out
// of range.
const std::string& EmptyString() noexcept {
    static const std::string empty;
    return empty;
}

}  // namespace

void Param::Init(std::string name, Kind kind, double defaultValue, double min, double max,
                 double step, std::string label, Shape shape, double exponent, unsigned flags) {
    name_ = std::move(name);
    label_ = std::move(label);
    group_.clear();
    kind_ = kind;
    shape_ = shape;
    exponent_ = exponent > 0.0 ? exponent : 1.0;
    // Bounds given in reverse are swapped, since std::clamp in Constrain needs min_ <= max_.
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    step_ = step > 0.0 ? step : 0.001;
    decimals_ = DecimalsForStep(step_);
    flags_ = flags;
    // Constrain reads the range and step, so this has to come after they are set.
    default_ = Constrain(defaultValue);
    value_.store(default_, std::memory_order_relaxed);
}

void Param::InitGain(std::string name, double defaultValue, double min, double max, double step,
                     unsigned flags) {
    Init(std::move(name), Kind::Gain, defaultValue, min, max, step, "dB", Shape::Linear, 1.0, flags);
}

void Param::InitPercentage(std::string name, double defaultValue, double min, double max,
                           unsigned flags) {
    Init(std::move(name), Kind::Percentage, defaultValue, min, max, 1.0, "%", Shape::Linear, 1.0,
         flags);
}

// The exponential shape needs min above 0, as it works on ratios to min_. With min at 0 the ratios
// are not finite, and the conversions fall back to 0 and min_.
void Param::InitFrequency(std::string name, double defaultValue, double min, double max,
                          double step, unsigned flags) {
    Init(std::move(name), Kind::Frequency, defaultValue, min, max, step, "Hz", Shape::Exponential,
         1.0, flags);
}

void Param::InitDouble(std::string name, double defaultValue, double min, double max, double step,
                       std::string label, Shape shape, double exponent, unsigned flags) {
    Init(std::move(name), Kind::Number, defaultValue, min, max, step, std::move(label), shape,
         exponent, flags);
}

void Param::InitBool(std::string name, bool defaultValue, unsigned flags) {
    displayTexts_ = {"off", "on"};
    Init(std::move(name), Kind::Switch, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, "", Shape::Linear,
         1.0, flags);
}

void Param::InitEnum(std::string name, int defaultValue, std::vector<std::string> texts,
                     unsigned flags) {
    displayTexts_ = std::move(texts);
    // Counts displayTexts_ because texts has already been moved from. Three texts give the range 0
    // to 2; an empty list gives 0 to 0, which ToNormalized reads as 0.
    const double top = displayTexts_.empty() ? 0.0 : static_cast<double>(displayTexts_.size() - 1);
    Init(std::move(name), Kind::Enumeration, defaultValue, 0.0, top, 1.0, "", Shape::Linear, 1.0,
         flags);
}

// Counts both ends: -12 to 12 in steps of 0.5 gives 49. Rounding keeps a quotient that lands just
// under a whole number from losing a value.
int Param::ValueCount() const noexcept {
    return static_cast<int>(std::lround((max_ - min_) / step_)) + 1;
}

int Param::StepCount() const noexcept { return Stepped() ? ValueCount() - 1 : 0; }

const std::string& Param::DisplayTextAt(int i) const noexcept {
    if (i < 0 || i >= NumDisplayTexts()) return EmptyString();
    return displayTexts_[static_cast<std::size_t>(i)];
}

// NaN passes through unchanged, so callers test for it themselves.
double Param::Constrain(double plain) const noexcept {
    if (std::isnan(plain)) return plain;
    double v = std::clamp(plain, min_, max_);
    // Steps count from min_, not from zero: with min 1 and step 2, 4.2 becomes 5. The second clamp
    // matters when the range is no whole number of steps: 0 to 10 in steps of 4 would round 10 up
    // to 12.
    if (Stepped()) v = std::clamp(min_ + std::round((v - min_) / step_) * step_, min_, max_);
    return v;
}

// Returns false and keeps the old value for NaN or infinity; a finite value out of range is
// clamped and accepted.
bool Param::Set(double plain) noexcept {
    if (!std::isfinite(plain)) return false;
    value_.store(Constrain(plain), std::memory_order_relaxed);
    return true;
}

bool Param::SetNormalized(double normalized) noexcept {
    // Tested here because FromNormalized turns NaN and infinities into values in range, which Set
    // would then accept.
    if (!std::isfinite(normalized)) return false;
    return Set(FromNormalized(normalized));
}

double Param::ToNormalized(double plain) const noexcept {
    if (std::isnan(plain) || !(max_ > min_)) return 0.0;
    const double v = Constrain(plain);
    double n = 0.0;
    if (Stepped()) {
        const int steps = ValueCount() - 1;
        // The step index over the number of steps: 3 on a range of 0 to 4 in ones gives 0.75.
        n = steps > 0 ? std::round((v - min_) / step_) / steps : 0.0;
    } else {
        switch (shape_) {
            case Shape::Linear: n = (v - min_) / (max_ - min_); break;
            // Equal ratios take equal distances: 200 in 20 to 20000 gives log(10) / log(1000), one
            // third.
            case Shape::Exponential: n = std::log(v / min_) / std::log(max_ / min_); break;
            // The inverse of the power in FromNormalized: with exponent 2 on 0 to 100, 25 gives
            // 0.5.
            case Shape::Power: n = std::pow((v - min_) / (max_ - min_), 1.0 / exponent_); break;
        }
    }
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

double Param::FromNormalized(double normalized) const noexcept {
    if (std::isnan(normalized)) return min_;
    const double n = std::clamp(normalized, 0.0, 1.0);
    double v = min_;
    if (Stepped()) {
        // Rounds to the nearest step: 0.6 on a range of 0 to 4 in ones is 2.4, so 2.
        v = min_ + std::round(n * (ValueCount() - 1)) * step_;
    } else {
        switch (shape_) {
            case Shape::Linear: v = min_ + n * (max_ - min_); break;
            case Shape::Exponential: v = min_ * std::pow(max_ / min_, n); break;
            case Shape::Power: v = min_ + (max_ - min_) * std::pow(n, exponent_); break;
        }
    }
    // Constrain also catches a result that rounding in pow pushed just past a bound.
    return std::isfinite(v) ? Constrain(v) : min_;
}

// Returns the text without the label. A stepped parameter with display texts shows the one at its
// step index.
std::string Param::DisplayText(double plain) const {
    const double v = Constrain(plain);
    if (Stepped() && NumDisplayTexts() > 0 && !std::isnan(v)) {
        return DisplayTextAt(static_cast<int>(std::lround((v - min_) / step_)));
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed,
                                   Stepped() ? 0 : decimals_);
    // A number too long for the buffer gives an empty string.
    if (ec != std::errc()) return {};
    std::string text(buffer, end);
    // A small negative value rounded to zero prints as "-0.0"; show it as zero.
    if (text.size() > 1 && text[0] == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

// Display texts are tried before numbers, so one that looks like a number wins. On failure plain
// is left untouched.
bool Param::TextToValue(std::string_view text, double& plain) const noexcept {
    text = Trim(text);
    if (text.empty()) return false;
    for (int i = 0; i < NumDisplayTexts(); ++i) {
        if (EqualsIgnoreCase(text, displayTexts_[static_cast<std::size_t>(i)])) {
            plain = Constrain(min_ + i * step_);
            return true;
        }
    }
    std::string_view number = text;
    // std::from_chars accepts a leading minus but no plus.
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0.0;
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr == number.data()) return false;
    const std::string_view rest = Trim(std::string_view(ptr, static_cast<std::size_t>(end - ptr)));
    // Only the parameter's own label may follow the number: with label "Hz", "440 hz" is read as
    // 440 and "440 kHz" is refused.
    if (!rest.empty() && !(label_.size() > 0 && EqualsIgnoreCase(rest, label_))) return false;
    // std::from_chars also reads "inf" and "nan", which are refused here.
    if (!std::isfinite(value)) return false;
    plain = Constrain(value);
    return true;
}

}  // namespace morvelt::fw
