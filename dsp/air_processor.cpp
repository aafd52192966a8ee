/*
 * Splits each channel into four bands, weights them by gains that follow the band levels, and
 * outputs the change against the input. Configure sets all rate-dependent values and ends in
 * Reset. BeginBlock then turns the block's targets into per-sample steps, and ProcessFrame
 * filters, follows the envelopes and advances those steps once per call. The filter sections,
 * envelopes and gains are shared by the channels; only the filter states are per channel. The
 * amount is not clamped per sample, so ProcessFrame must not run for more frames than BeginBlock
 * was given.
 */
#include "dsp/air_processor.h"

#include <cmath>
#include <cstring>

#include "dsp/finite_guard.h"

namespace morvelt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;

// RBJ cookbook low-pass and high-pass with Q = 1/1.4142, designed in double.
void DesignRbj(AirProcessor::Section& lowPass, AirProcessor::Section& highPass, double hz,
               double fs) noexcept {
    const double w = 2.0 * kPi * hz / fs;
    const double c = std::cos(w);
    const double s = std::sin(w);
    // alpha is sin(w) / (2Q); with Q = 1/1.4142 the divisor 2Q is 2/1.4142, about 1.4142.
    const double alpha = s / 1.4142;
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;
    const double lb0 = (1.0 - c) / 2.0 / a0;
    const double lb1 = (1.0 - c) / a0;
    const double hb0 = (1.0 + c) / 2.0 / a0;
    const double hb1 = -(1.0 + c) / a0;
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(lb0) || !std::isfinite(lb1) ||
        !std::isfinite(hb0) || !std::isfinite(hb1)) {
        // A non-finite design becomes the unit impulse.
        lowPass = AirProcessor::Section{};
        highPass = AirProcessor::Section{};
        return;
    }
    lowPass = {static_cast<float>(lb0), static_cast<float>(lb1), static_cast<float>(lb0),
               static_cast<float>(a1), static_cast<float>(a2)};
    highPass = {static_cast<float>(hb0), static_cast<float>(hb1), static_cast<float>(hb0),
                static_cast<float>(a1), static_cast<float>(a2)};
}

// Transposed direct form II. state[0] takes in the old state[1], so it must be written first.
inline float RunStage(const AirProcessor::Section& q, float* state, float x) noexcept {
    const float y = q.b0 * x + state[0];
    state[0] = q.b1 * x - q.a1 * y + state[1];
    state[1] = q.b2 * x - q.a2 * y;
    return y;
}

// Section k twice in cascade, on stages 2k and 2k + 1.
inline float RunPair(const AirProcessor::Section* sections, float (*states)[2], int k,
                     float x) noexcept {
    // The inner call finishes first and feeds the outer one. Two such second-order stages make a
    // fourth-order Linkwitz-Riley slope, 6 dB down at the crossover.
    return RunStage(sections[k], states[2 * k + 1], RunStage(sections[k], states[2 * k], x));
}

}  // namespace

// Fills two neighbouring sections, low-pass first. The cap keeps the design below Nyquist, 21600
// Hz at a rate of 48000, and a NaN frequency fails the comparison and takes the cap too.
void AirProcessor::DesignPair(int lowPassIndex, double hz) noexcept {
    const double limit = 0.45 * sampleRate;
    DesignRbj(sections[lowPassIndex], sections[lowPassIndex + 1], hz < limit ? hz : limit,
              sampleRate);
}

void AirProcessor::Configure(const AirConfig& cfg) noexcept {
    config = cfg;
    sampleRate = AtLeastOne(static_cast<double>(cfg.sampleRate));
    const double fs = sampleRate;
    DesignPair(0, 80.0);
    DesignPair(2, 3000.0);

    static constexpr double kAttack[kBands] = {0.012, 0.008, 0.004, 0.002};
    static constexpr double kRelease[kBands] = {0.05, 0.04, 0.03, 0.025};
    for (int b = 0; b < kBands; ++b) {
        // One-pole smoothing factor: at 48000 Hz the 0.012 s attack spans 576 samples, giving
        // exp(-1/576), about 0.99827.
        attackCoefficients[b] = std::exp(-1.0 / (fs * kAttack[b]));
        releaseCoefficients[b] = std::exp(-1.0 / (fs * kRelease[b]));
    }

    // std::round halves away from zero; the window is limited before the
    // conversion so a NaN or huge interval cannot reach the integer cast.
    const double window = std::round(static_cast<double>(cfg.updateSeconds) * fs);
    // Written as a negation so that NaN lands here as well. The window must be at least 1 because
    // it serves as a divisor and a modulus.
    if (!(window >= 1.0))
        updateWindow = 1;
    else if (window >= 2147483647.0)
        updateWindow = INT32_MAX;
    else
        updateWindow = static_cast<std::int32_t>(window);

    // Must come last: Reset designs the third crossover pair through SetSplitFrequency, which
    // needs the new sampleRate.
    Reset();
}

void AirProcessor::ResetBands() noexcept {
    for (int b = 0; b < kBands; ++b) {
        // The floor of 1e-6 is -120 dB and keeps the logarithm in UpdateBandGains finite.
        bandEnvelopes[b] = 1e-6;
        bandGains[b] = 1.0;
        bandGainSteps[b] = 0.0;
    }
}

void AirProcessor::ClearChannel(std::uint64_t c) noexcept {
    for (auto& stage : channelStates[c]) stage[0] = stage[1] = 0.0f;
}

// Amount and split jump to their targets, while enable restarts at 0, so the output fades in again
// after a reset.
void AirProcessor::Reset() noexcept {
    for (std::uint64_t c = 0; c < kMaxChannels; ++c) ClearChannel(c);
    ResetBands();
    updateCounter = 0;
    amount = amountTarget;
    amountStep = 0.0;
    enable = 0.0;
    enableStep = 0.0;
    SetSplitFrequency(splitTarget);
}

// splitCurrent must match the coefficients in use, since BeginBlock redesigns only when it differs
// from the target. The filter states are kept.
void AirProcessor::SetSplitFrequency(float hz) noexcept {
    splitCurrent = hz;
    DesignPair(4, hz);
}

void AirProcessor::BeginBlock(double targetAmount, float targetSplitHz,
                              std::int64_t frames) noexcept {
    // The core already passes 0 for a non-finite amount and keeps the split
    // when its parameter is not finite; the same holds here.
    amountTarget = std::isfinite(targetAmount) ? targetAmount : 0.0;
    if (std::isfinite(targetSplitHz)) splitTarget = targetSplitHz;

    const double n = frames > 1 ? static_cast<double>(frames) : 1.0;
    const double fs = sampleRate;

    if (splitCurrent != splitTarget) {
        const double tau = AtLeastOne(static_cast<double>(config.splitGlideSeconds) * fs);
        const double r = static_cast<double>(splitTarget) / static_cast<double>(splitCurrent);
        float next = splitTarget;
        // Within 1e-4 of the target the split snaps to it; otherwise the glide would keep closing
        // in and redesign the filters block after block.
        if (!(std::fabs(r - 1.0) < 1e-4)) {
            // The glide is geometric, covering a fraction of the remaining ratio. With tau = 1440
            // samples and 144 frames, going from 9000 to 4500 Hz gives 9000 * 0.5^0.1, about 8397
            // Hz.
            const double fraction = n / tau < 1.0 ? n / tau : 1.0;
            next = static_cast<float>(static_cast<double>(splitCurrent) * std::pow(r, fraction));
        }
        SetSplitFrequency(next);
    }

    const double amountRamp = AtLeastOne(static_cast<double>(config.amountRampSeconds) * fs);
    const double amountFraction = n / amountRamp < 1.0 ? n / amountRamp : 1.0;
    // Each block closes a fraction of the gap that is left: 480 frames against a 960-sample ramp
    // cover half of it.
    amountStep = (amountTarget - amount) * amountFraction / n;

    const double on = amountTarget > 0.0 ? 1.0 : 0.0;
    const double d = on - enable;
    // Enable moves at a constant rate instead: with a 960-sample ramp, a 96-frame block may change
    // it by at most 0.1, so a full fade takes ten such blocks.
    const double limit = n / AtLeastOne(static_cast<double>(config.enableRampSeconds) * fs);
    enableStep = (d < -limit ? -limit : (d > limit ? limit : d)) / n;
}

void AirProcessor::ProcessFrame(const float* in, float* out, float activity) noexcept {
    float bands[kMaxChannels][kBands];
    float x[kMaxChannels];
    double peaks[kBands] = {0.0, 0.0, 0.0, 0.0};
    for (std::uint64_t c = 0; c < activeChannels; ++c) {
        x[c] = FiniteOr(in[c], 0.0f);
        float (*states)[2] = channelStates[c];
        // The crossovers form a tree: the 80 Hz high-pass feeds the 3 kHz pair, whose high-pass
        // feeds the split pair.
        const float low = RunPair(sections, states, 0, x[c]);
        const float h = RunPair(sections, states, 1, x[c]);
        const float lowMid = RunPair(sections, states, 2, h);
        const float m = RunPair(sections, states, 3, h);
        const float presence = RunPair(sections, states, 4, m);
        const float air = RunPair(sections, states, 5, m);
        bands[c][0] = low;
        bands[c][1] = lowMid;
        bands[c][2] = presence;
        bands[c][3] = air;
        for (int b = 0; b < kBands; ++b) {
            const double magnitude = std::fabs(static_cast<double>(bands[c][b]));
            if (magnitude > peaks[b]) peaks[b] = magnitude;
        }
    }

    // One envelope per band for all channels, so the stereo image stays put.
    for (int b = 0; b < kBands; ++b) {
        const double p = peaks[b];
        const double k = p > bandEnvelopes[b] ? attackCoefficients[b] : releaseCoefficients[b];
        const double e = (1.0 - k) * p + k * bandEnvelopes[b];
        bandEnvelopes[b] = e > 1e-6 ? e : 1e-6;
    }

    // Runs before the mix, but the new steps first act after it, so the gains reach their targets
    // once updateWindow frames have passed.
    if (updateCounter == 0) UpdateBandGains(activity);
    updateCounter = (updateCounter + 1) % updateWindow;

    for (std::uint64_t c = 0; c < activeChannels; ++c) {
        const double sum = static_cast<double>(bands[c][0]) * bandGains[0] +
                           static_cast<double>(bands[c][1]) * bandGains[1] +
                           static_cast<double>(bands[c][2]) * bandGains[2] +
                           static_cast<double>(bands[c][3]) * bandGains[3];
        // Even with unity gains the band sum differs from x in phase, so it takes enable at 0 to
        // silence the output.
        const float y = static_cast<float>((sum - static_cast<double>(x[c])) * enable);
        if (std::isfinite(y)) {
            out[c] = y;
        } else {
            out[c] = 0.0f;
            // A non-finite value would circulate in the recursive states for good, so they are
            // cleared. The bands are shared, so their gains return to 1 for the other channel too
            // and hold there until the next update.
            ClearChannel(c);
            ResetBands();
        }
    }

    for (int b = 0; b < kBands; ++b) bandGains[b] += bandGainSteps[b];
    amount += amountStep;
    const double e = enable + enableStep;
    enable = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
}

void AirProcessor::UpdateBandGains(float activity) noexcept {
    // Zero activity makes the exponent below 0, so the gains head back to 1.
    const double a = std::isfinite(activity) ? static_cast<double>(ClampOrLow(activity, 0.0f, 1.0f))
                                             : 0.0;
    for (int b = 0; b < kBands; ++b) {
        const double* row = kGainCurve[b];
        const double level = 20.0 * std::log10(bandEnvelopes[b]);
        double boost;
        if (level <= -70.0) {
            boost = row[0];
        } else if (level >= -3.0) {
            boost = row[7];
        } else {
            // Maps the level to a position between curve points, 10 dB apart up to -10 dB and 7 dB
            // apart in the last interval. A level of -25 dB gives 4.5, so band 0 gets 8.1 + (5.4 -
            // 8.1) * 0.5 = 6.75 dB.
            const double e = level < -10.0 ? (level + 70.0) / 10.0 : (level + 10.0) / 7.0 + 6.0;
            const int i = static_cast<int>(e);
            boost = row[i] + (row[i + 1] - row[i]) * (e - i);
        }
        // Boosts under 3.4 dB become cuts. At full amount and activity, 17.7 gives +14.3 dB, a
        // gain of about 5.19, and -0.5 gives -3.9 dB, about 0.64.
        const double target = std::pow(10.0, (boost - 3.4) * amount * a / 20.0);
        bandGainSteps[b] = (target - bandGains[b]) / updateWindow;
    }
}

// An unchanged count returns early and keeps the running state; a new count resets everything.
void AirProcessor::SetChannels(std::uint64_t n) noexcept {
    const std::uint64_t clamped = n < 1 ? 1 : (n > kMaxChannels ? kMaxChannels : n);
    if (clamped == channelCount) return;
    channelCount = clamped;
    activeChannels = clamped;
    Reset();
}

void AirProcessor::SetActiveChannels(std::uint64_t m) noexcept {
    std::uint64_t count = m < 1 ? 1 : m;
    if (count > channelCount) count = channelCount;
    // ProcessFrame does not advance inactive channels, so a rejoining one takes over channel 0's
    // filter history instead of its own stale one.
    for (std::uint64_t c = activeChannels; c < count; ++c)
        std::memcpy(channelStates[c], channelStates[0], sizeof(channelStates[0]));
    activeChannels = count;
}

// Compares bytes across all configured channels, inactive ones included; with a single channel it
// is true.
bool AirProcessor::ChannelStatesMatch() const noexcept {
    for (std::uint64_t c = 1; c < channelCount; ++c)
        if (std::memcmp(channelStates[c], channelStates[0], sizeof(channelStates[0])) != 0)
            return false;
    return true;
}

}  // namespace morvelt::dsp
