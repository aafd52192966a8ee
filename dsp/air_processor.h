#pragma once

#include <cstdint>

namespace morvelt::dsp {

struct AirConfig {
    float sampleRate = 48000.0f;
    float amountRampSeconds = 0.02f;   // approach of the amount to its target
    float enableRampSeconds = 0.02f;   // a full on/off ramp of the output level
    float updateSeconds = 1.0f / 6000.0f;  // interval of the band-gain updates
    float splitGlideSeconds = 0.03f;   // glide of the air split frequency
};

// "Air": an adaptive four-band equaliser that lifts the quiet bands of the
// voice, most of all the band above the air split, while voice activity is
// detected. Each channel is split by cascaded crossovers at 80 Hz, 3 kHz and
// the split into low, low-mid, presence and air bands; linked envelopes of the
// bands set band gains through a fixed level-to-gain curve, every updateWindow
// samples, reached by per-sample linear steps. ProcessFrame returns only the
// re-weighted band sum minus the input, faded by a smoothed on/off level; the
// caller adds it to its signal.
class AirProcessor {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kBands = 4;
    static constexpr int kStages = 12;

    // Second-order section coefficients (a0 normalised to 1).
    struct Section {
        float b0 = 1.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
    };

    // The boost in dB asked for a band at envelope levels of -70, -60, -50,
    // -40, -30, -20, -10 and -3 dB.
    static constexpr double kGainCurve[kBands][8] = {
        {11.8, 11.8, 11.7, 10.9, 8.1, 5.4, 4.3, -0.3},
        {10.4, 10.4, 10.3, 9.3, 5.6, 2.0, 0.4, -5.7},
        {10.8, 10.8, 10.7, 9.3, 4.2, 0.0, -3.0, -6.9},
        {17.7, 17.7, 17.7, 17.6, 15.0, 11.0, 5.6, -0.5},
    };

    void Configure(const AirConfig& cfg) noexcept;
    void Reset() noexcept;
    void SetSplitFrequency(float hz) noexcept;
    void BeginBlock(double targetAmount, float targetSplitHz, std::int64_t frames) noexcept;
    void ProcessFrame(const float* in, float* out, float activity) noexcept;
    void UpdateBandGains(float activity) noexcept;

    void SetChannels(std::uint64_t n) noexcept;
    void SetActiveChannels(std::uint64_t m) noexcept;
    bool ChannelStatesMatch() const noexcept;
    bool IsIdle() const noexcept { return amountTarget <= 0.0 && enable <= 0.0; }

    AirConfig config;
    double sampleRate = 48000.0;
    // Low-pass 80 Hz, high-pass 80 Hz, low-pass 3 kHz, high-pass 3 kHz,
    // low-pass and high-pass at the air split.
    Section sections[6];
    double attackCoefficients[kBands] = {};
    double releaseCoefficients[kBands] = {};
    // Per channel, per stage (each section runs twice in cascade), s1 and s2.
    float channelStates[kMaxChannels][kStages][2] = {};
    double bandEnvelopes[kBands] = {};
    double bandGains[kBands] = {};
    double bandGainSteps[kBands] = {};
    std::uint64_t channelCount = 2;
    std::uint64_t activeChannels = 2;
    std::int32_t updateWindow = 8;
    std::int32_t updateCounter = 0;
    double amountTarget = 0.0;
    double amount = 0.0;
    double amountStep = 0.0;
    double enable = 0.0;
    double enableStep = 0.0;
    float splitTarget = 9000.0f;
    float splitCurrent = 9000.0f;

private:
    void DesignPair(int lowPassIndex, double hz) noexcept;
    void ClearChannel(std::uint64_t c) noexcept;
    void ResetBands() noexcept;
};

}  // namespace morvelt::dsp
