#pragma once

#include <cstdint>

#include "dsp/biquad.h"

namespace morvelt::dsp {

struct SaturatorConfig {
    float sampleRate = 48000.0f;
    float smoothingSeconds = 0.02f;  // amount smoothing time constant
    float dcBlockHz = 10.0f;         // DC blocker corner, 0.1 .. 200 Hz
    // 0: saturate the band below the focus (the whole signal at 20000 Hz), with
    //    make-up gain; 1: saturate only the part above the focus, no make-up.
    std::int32_t mode = 0;
};

// Harmonic saturation of one or two channels: the soft-clipped signal minus the
// clean part it came from, scaled by a smoothed amount and DC-blocked, is added
// to the dry signal. The drive (1..80) is scaled down with the amount, and in
// mode 0 a make-up gain tabulated over the drive range keeps the level of a
// moderate sine about constant.
class Saturator {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kTablePoints = 65;

    struct DcState {
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
    };

    void Configure(const SaturatorConfig& c) noexcept;
    void Reset() noexcept;
    void SetAmount(float fraction) noexcept;
    void SetFocus(float hz) noexcept;
    void SetDrive(float linear) noexcept;
    void SetChannels(std::uint64_t n) noexcept;
    void SpreadChannelZero(std::uint64_t n) noexcept;
    bool ChannelsMatch() const noexcept;

    // Writes out[0 .. activeChannels - 1]; in and out may be the same array.
    void ProcessFrame(const float* in, float* out) noexcept;

    float AmountTarget() const noexcept { return amountTarget; }
    float SmoothedAmount() const noexcept { return amount; }

    SaturatorConfig config;
    DcState dcState[kMaxChannels];
    std::uint64_t channelCount = 1;
    std::uint64_t activeChannels = 1;
    float amountTarget = 0.0f;
    float amount = 0.0f;
    float smoothingCoefficient = 1.0f;
    float dcCoefficient = 1.0f;
    Biquad focusSections[kMaxChannels];
    float makeupTable[kTablePoints] = {};
    float drive = 20.0f;
    float drivePosition = 0.0f;
    float focusHz = 20000.0f;

private:
    void DesignFocus() noexcept;
    void BuildMakeupTable() noexcept;
    void ClearChannel(std::uint64_t i) noexcept;
};

}  // namespace morvelt::dsp
