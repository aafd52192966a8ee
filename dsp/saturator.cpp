/*
 * Adds harmonics to a signal by soft-clipping one band of it and mixing in only the difference
 * between the clipped and the clean band. The setters store clamped targets and the values derived
 * from them. ProcessFrame glides the amount towards its target, turns amount and drive into an
 * effective drive and a make-up gain, then runs each active channel through focus filter, clipper
 * and DC blocker. Configure has to run before processing, because it derives the coefficients, the
 * drive position and the make-up table and then resets.
 */
#include "dsp/saturator.h"

#include <cmath>
#include <cstring>

#include "dsp/finite_guard.h"
#include "dsp/soft_clip.h"

namespace morvelt::dsp {

void Saturator::Configure(const SaturatorConfig& c) noexcept {
    config = c;
    // NaN or infinite settings would make the smoothed amount NaN and, through
    // it, the make-up table index undefined; they fall back to the defaults.
    config.sampleRate = AtLeastOne(c.sampleRate);
    config.smoothingSeconds = FiniteOr(c.smoothingSeconds, 0.02f);
    config.dcBlockHz = FiniteOr(c.dcBlockHz, 10.0f);
    const float fs = config.sampleRate;

    // Keeps the divisor above zero for a zero or negative time; the amount then reaches its target
    // almost at once. The default 0.02 s at 48000 Hz spans 960 samples, a coefficient of about
    // 0.00104.
    const float smoothing = config.smoothingSeconds > 1e-6f ? config.smoothingSeconds : 1e-6f;
    smoothingCoefficient = 1.0f - std::exp(-1.0f / (smoothing * fs));
    const float corner = ClampOrLow(config.dcBlockHz, 0.1f, 200.0f);
    dcCoefficient = 1.0f / (corner * 6.2831855f / fs + 1.0f);

    SetDrive(drive);
    DesignFocus();
    BuildMakeupTable();
    Reset();
}

void Saturator::BuildMakeupTable() noexcept {
    if (config.mode == 1) {
        for (float& entry : makeupTable) entry = 1.0f;
        return;
    }
    // Entry i is the inverse of the fundamental's gain of SoftClip(m s) / m for
    // a -22 dBFS sine s, m the drive on the table's quadratic grid.
    const float level = 0.0794f;
    for (int i = 0; i < kTablePoints; ++i) {
        const float position = static_cast<float>(i) * 0.015625f;
        const float m = position * position * 79.0f + 1.0f;
        double sum = 0.0;
        // Correlates the clipped wave with the sine at 64 midpoints of one period, which picks out
        // the fundamental; the level of the added harmonics does not count as gain.
        for (int j = 0; j < 64; ++j) {
            const double r = std::sin((j + 0.5) * 6.283185307179586 * 0.015625);
            const float t = static_cast<float>(r * static_cast<double>(level)) * m;
            const float v = SoftClip(t);
            sum += static_cast<double>(v / m) * r;
        }
        const double a = (2.0 * sum) * 0.015625 / static_cast<double>(level);
        makeupTable[i] = a > 1e-6 ? static_cast<float>(1.0 / a) : 1.0f;
    }
}

void Saturator::Reset() noexcept {
    amount = amountTarget;
    for (int i = 0; i < kMaxChannels; ++i) ClearChannel(static_cast<std::uint64_t>(i));
}

void Saturator::ClearChannel(std::uint64_t i) noexcept {
    dcState[i] = DcState{};
    focusSections[i].ClearState();
}

void Saturator::SetAmount(float fraction) noexcept {
    amountTarget = std::isfinite(fraction) ? ClampOrLow(fraction, 0.0f, 1.0f) : 0.0f;
}

void Saturator::SetFocus(float hz) noexcept {
    const float v = std::isfinite(hz) ? ClampOrLow(hz, 200.0f, 20000.0f) : 20000.0f;
    if (v == focusHz) return;
    focusHz = v;
    DesignFocus();
}

void Saturator::DesignFocus() noexcept {
    const float fs = AtLeastOne(config.sampleRate);
    const float upper = AtLeastOne(0.5f * 0.9f * fs);
    const float f = ClampOrLow(focusHz, 1.0f, upper);
    const float w = f * 6.2831855f / fs;
    const float c = std::cos(w);
    const float alpha = std::sin(w) / 1.4142135f;
    const float a0 = 1.0f + alpha;
    for (Biquad& s : focusSections) {
        s.b0 = (1.0f - c) * 0.5f / a0;
        s.b2 = s.b0;
        s.b1 = (1.0f - c) / a0;
        s.a1 = -2.0f * c / a0;
        s.a2 = (1.0f - alpha) / a0;
    }
}

void Saturator::SetDrive(float linear) noexcept {
    const float v = std::isfinite(linear) ? ClampOrLow(linear, 1.0f, 80.0f) : 20.0f;
    drive = v;
    // Inverse of the table's grid m = 1 + 79 x position^2: a drive of 20.75 sits at position 0.5.
    drivePosition = std::sqrt((v - 1.0f) / 79.0f);
}

void Saturator::SetChannels(std::uint64_t n) noexcept {
    const std::uint64_t clamped = n < 1 ? 1 : (n > kMaxChannels ? kMaxChannels : n);
    // An unchanged count keeps the running states and activeChannels; a changed one clears the
    // states and ends a running amount glide through Reset.
    if (clamped == channelCount) return;
    channelCount = clamped;
    activeChannels = clamped;
    Reset();
}

// Newly active channels take over channel 0's filter memory, so they carry on from its signal
// history and not from rest. With 1 active channel and n = 2, channel 1 gets the copy; a smaller n
// copies nothing.
void Saturator::SpreadChannelZero(std::uint64_t n) noexcept {
    std::uint64_t m = n < 1 ? 1 : n;
    if (m > channelCount) m = channelCount;
    for (std::uint64_t i = activeChannels; i < m; ++i) {
        dcState[i] = dcState[0];
        focusSections[i] = focusSections[0];
    }
    activeChannels = m;
}

bool Saturator::ChannelsMatch() const noexcept {
    static_assert(sizeof(DcState) == 2 * sizeof(float) && sizeof(Biquad) == 7 * sizeof(float),
                  "channel states are compared as raw bytes and must have no padding");
    for (std::uint64_t i = 1; i < channelCount; ++i) {
        if (std::memcmp(&dcState[i], &dcState[0], sizeof(DcState)) != 0) return false;
        if (std::memcmp(&focusSections[i], &focusSections[0], sizeof(Biquad)) != 0) return false;
    }
    return true;
}

void Saturator::ProcessFrame(const float* in, float* out) noexcept {
    amount = (amountTarget - amount) * smoothingCoefficient + amount;
    if (std::fabs(amountTarget - amount) < 1e-6f) amount = amountTarget;

    if (amount <= 1e-6f) {
        // Transparent; the states are held at rest so the stage restarts cleanly.
        for (std::uint64_t i = 0; i < activeChannels; ++i) {
            ClearChannel(i);
            out[i] = FiniteOr(in[i], 0.0f);
        }
        return;
    }

    // fmax/fmin send a NaN product to 0, so the index below stays in the table.
    const float p = std::fmin(std::fmax(amount * drivePosition, 0.0f), 1.0f) * 64.0f;
    const int k = static_cast<int>(p);
    // Equals the grid drive at table position p / 64, so the make-up gain fits the drive in use.
    // With drive 20.75 and amount 0.5, p is 16, and both 1 + 79 x 0.0625 and 1 + 19.75 x 0.25 give
    // 5.9375.
    const float effectiveDrive = ((drive > 1.0f ? drive : 1.0f) - 1.0f) * (amount * amount) + 1.0f;
    // At p = 64 k is already the last entry, so next stays on it and the interpolation adds
    // nothing.
    const int next = k + 1 < kTablePoints - 1 ? k + 1 : kTablePoints - 1;
    float g = (makeupTable[next] - makeupTable[k]) * (p - static_cast<float>(k)) + makeupTable[k];
    g = g / effectiveDrive;
    const bool focusOn = 20000.0f > focusHz;

    for (std::uint64_t i = 0; i < activeChannels; ++i) {
        const float a = FiniteOr(in[i], 0.0f);
        const float low = focusOn ? focusSections[i].Process(a) : a;
        const float v = config.mode == 1 ? a - low : low;
        const float d = FiniteOr(v, 0.0f);
        const float y = SoftClip(d * effectiveDrive) * g;
        // d - v is 0 while the band is finite. A non-finite filter output carries through delta
        // into result, where the check below restarts the channel.
        const float delta = (y - d) * amount + d - v;
        DcState& dc = dcState[i];
        // One-pole high-pass on the difference alone: it removes the offset made by the asymmetric
        // clipper and leaves the dry input's low end untouched.
        const float z = (delta + dc.previousOutput - dc.previousInput) * dcCoefficient;
        dc.previousInput = delta;
        dc.previousOutput = z;
        const float result = z + a;
        if (std::isfinite(result)) {
            out[i] = result;
        } else {
            // Overflowed DC or focus state (inputs near the float limit): pass
            // the input and start this channel again from rest.
            ClearChannel(i);
            out[i] = a;
        }
    }
}

}  // namespace morvelt::dsp
