#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt::fw {

// One plug-in parameter: its description (name, unit label, range, step,
// default, mapping to the host's normalised 0..1 scale, display texts) and its
// current value.
//
// The value is held as a plain (not normalised) double in an atomic, so any
// thread may read it without a lock; the audio thread reads it once per block.
// Writers are the host (through the format wrapper, on its audio or UI
// thread), the editor and the state loader. Every write goes through the same
// rule: a non-finite value is rejected and leaves the value alone; stepped
// parameters (switches and enumerations) are rounded to their step; every
// value is limited to [Min(), Max()]. Continuous parameters are not rounded to
// their step: the step only sets the display precision and the editor's
// increments.
//
// Description fields are written once by one of the Init functions while the
// plug-in is being constructed and are read-only afterwards, so they may be
// read from any thread too. The Init functions allocate; nothing else does
// except DisplayText().
class Param {
public:
    // What the parameter is, as the editor and the host see it.
    enum class Kind { Gain, Percentage, Frequency, Number, Switch, Enumeration };
    // How the host's normalised value n in 0..1 maps to the plain value.
    enum class Shape {
        Linear,       // min + n (max - min)
        Exponential,  // min (max / min)^n, min > 0
        Power,        // min + (max - min) n^e
    };
    enum Flags : unsigned {
        kFlagsNone = 0,
        kFlagCannotAutomate = 1u << 0,
    };

    Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    // A linear number with the unit "dB".
    void InitGain(std::string name, double defaultValue, double min, double max, double step,
                  unsigned flags = kFlagsNone);
    // A linear number with the unit "%" and step 1.
    void InitPercentage(std::string name, double defaultValue, double min = 0.0,
                        double max = 100.0, unsigned flags = kFlagsNone);
    // A number with the unit "Hz" and an exponential mapping.
    void InitFrequency(std::string name, double defaultValue, double min, double max, double step,
                       unsigned flags = kFlagsNone);
    // A plain number with the given unit and mapping; `exponent` is used by
    // Shape::Power only.
    void InitDouble(std::string name, double defaultValue, double min, double max, double step,
                    std::string label, Shape shape = Shape::Linear, double exponent = 1.0,
                    unsigned flags = kFlagsNone);
    // A two-state switch with the display texts "off" and "on".
    void InitBool(std::string name, bool defaultValue, unsigned flags = kFlagsNone);
    // Stepped over 0 .. texts.size() - 1, one display text per value; the
    // host sees it as a list.
    void InitEnum(std::string name, int defaultValue, std::vector<std::string> texts,
                  unsigned flags = kFlagsNone);

    // --- value (any thread, lock-free) ---
    double Value() const noexcept { return value_.load(std::memory_order_relaxed); }
    // Sets the plain value by the rule above; false (value unchanged) when
    // `plain` is not finite.
    bool Set(double plain) noexcept;
    // Sets from a normalised value (clamped to 0..1); false when not finite.
    bool SetNormalized(double normalized) noexcept;
    double GetNormalized() const noexcept { return ToNormalized(Value()); }
    // Back to the default value.
    void SetToDefault() noexcept { Set(default_); }

    // --- mappings (pure, any thread) ---
    // The value Set() would store for `plain` (rounded and limited); NaN stays NaN.
    double Constrain(double plain) const noexcept;
    // Plain -> normalised in 0..1. Out-of-range values are limited first;
    // NaN maps to 0.
    double ToNormalized(double plain) const noexcept;
    // Normalised -> plain, limited (and rounded when stepped); the argument
    // is limited to 0..1 first and NaN maps to Min().
    double FromNormalized(double normalized) const noexcept;

    // --- description ---
    const std::string& Name() const noexcept { return name_; }
    const std::string& Label() const noexcept { return label_; }
    const std::string& Group() const noexcept { return group_; }
    Kind GetKind() const noexcept { return kind_; }
    Shape GetShape() const noexcept { return shape_; }
    double ShapeExponent() const noexcept { return exponent_; }
    double Min() const noexcept { return min_; }
    double Max() const noexcept { return max_; }
    double Default() const noexcept { return default_; }
    double DefaultNormalized() const noexcept { return ToNormalized(default_); }
    double Step() const noexcept { return step_; }
    bool Stepped() const noexcept { return kind_ == Kind::Switch || kind_ == Kind::Enumeration; }
    bool IsList() const noexcept { return kind_ == Kind::Enumeration; }
    bool Automatable() const noexcept { return (flags_ & kFlagCannotAutomate) == 0; }
    // Number of discrete steps as a host counts them: values - 1 for stepped
    // parameters, 0 for continuous ones.
    int StepCount() const noexcept;
    int NumDisplayTexts() const noexcept { return static_cast<int>(displayTexts_.size()); }
    // The display text of value index `i` of a stepped parameter; empty when
    // out of range.
    const std::string& DisplayTextAt(int i) const noexcept;
    // Decimals shown for a continuous value: as many as the step needs
    // (0.1 and 0.5 give one, 1 and 10 give none).
    int DisplayDecimals() const noexcept { return decimals_; }

    // --- text (host's generic editor, typed entry) ---
    // The text shown for a plain value, without the unit: the display text of
    // a stepped parameter, else the number with DisplayDecimals() decimals in
    // the C locale ("-3.5", "9000").
    std::string DisplayText(double plain) const;
    // Parses what DisplayText() prints: a display text (ASCII case ignored)
    // or a number in the C locale, optionally followed by the unit label.
    // The result is constrained like Set(). False for anything else,
    // including non-finite numbers.
    bool TextToValue(std::string_view text, double& plain) const noexcept;

private:
    void Init(std::string name, Kind kind, double defaultValue, double min, double max,
              double step, std::string label, Shape shape, double exponent, unsigned flags);
    int ValueCount() const noexcept;

    std::string name_;
    std::string label_;
    std::string group_;
    std::vector<std::string> displayTexts_;
    Kind kind_ = Kind::Number;
    Shape shape_ = Shape::Linear;
    double exponent_ = 1.0;
    double min_ = 0.0;
    double max_ = 1.0;
    double default_ = 0.0;
    double step_ = 0.001;
    int decimals_ = 3;
    unsigned flags_ = kFlagsNone;
    std::atomic<double> value_{0.0};

    static_assert(std::atomic<double>::is_always_lock_free,
                  "parameter values are read on the audio thread");
};

}  // namespace morvelt::fw
