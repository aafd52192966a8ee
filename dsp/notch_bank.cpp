/*
 * Runs a signal through a series of peaking cuts whose places and depths can change while audio
 * plays. SetTarget and ClearTarget only record requests; ProcessSample has UpdateFilters act on
 * them once per update period, then smooths each notch's wet/dry mix on every sample. Depth moves
 * in limited steps, and a larger frequency move happens only while the notch is almost faded out,
 * so that changes stay gentle. Configure or Reset must come before the targets are set, since both
 * discard them.
 */
#include "dsp/notch_bank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace morvelt::dsp {

namespace {

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Fields are compared one by one, so a field added to the struct must be added here too, or
// configurations differing in it would count as equal.
bool SameBits(const NotchBankConfig& a, const NotchBankConfig& b) {
    return SameBits(a.sampleRate, b.sampleRate) && SameBits(a.maxQ, b.maxQ) &&
           SameBits(a.bandwidthHz, b.bandwidthHz) && SameBits(a.lowRegionHz, b.lowRegionHz) &&
           SameBits(a.lowRegionMinBandwidthHz, b.lowRegionMinBandwidthHz) &&
           SameBits(a.lowRegionMaxDepthDb, b.lowRegionMaxDepthDb) &&
           SameBits(a.lowRegionDepthStepDb, b.lowRegionDepthStepDb) && SameBits(a.maxDepthDb, b.maxDepthDb) &&
           SameBits(a.bandLowHz, b.bandLowHz) && SameBits(a.bandHighHz, b.bandHighHz) &&
           SameBits(a.depthStepDb, b.depthStepDb) && SameBits(a.retuneRatio, b.retuneRatio) &&
           a.updatePeriod == b.updatePeriod && SameBits(a.mixSmoothing, b.mixSmoothing);
}

// Covers the filter memories s1 and s2 and the fade as well as the design, since all of them shape
// later output.
bool SameBits(const NotchFilter& a, const NotchFilter& b) {
    return SameBits(a.requestedFrequencyHz, b.requestedFrequencyHz) &&
           SameBits(a.requestedDepthDb, b.requestedDepthDb) && SameBits(a.frequencyHz, b.frequencyHz) &&
           SameBits(a.depthDb, b.depthDb) && SameBits(a.mixTarget, b.mixTarget) && SameBits(a.mix, b.mix) &&
           a.retunePending == b.retunePending && SameBits(a.biquad.b0, b.biquad.b0) &&
           SameBits(a.biquad.b1, b.biquad.b1) && SameBits(a.biquad.b2, b.biquad.b2) &&
           SameBits(a.biquad.a1, b.biquad.a1) && SameBits(a.biquad.a2, b.biquad.a2) &&
           SameBits(a.biquad.s1, b.biquad.s1) && SameBits(a.biquad.s2, b.biquad.s2);
}

}  // namespace

NotchBank::NotchBank() : config(), filters(), updateCounter(0) {}

void NotchBank::Configure(const NotchBankConfig& c) {
    config = c;
    Reset();
}

void NotchBank::Reset() {
    // This also wipes the requested frequencies and depths, so earlier targets have to be set
    // again.
    for (NotchFilter& f : filters) f = NotchFilter{};
    updateCounter = 0;
}

float NotchBank::ProcessSample(float x) {
    // A NaN or infinity is replaced before it can enter the filter memories; x0 is also the
    // fallback output below.
    const float x0 = std::isfinite(x) ? x : 0.0f;
    // The counter starts at 0 after a reset, so the first sample already acts on pending requests.
    // With a period of 32 the next update comes 32 samples later.
    if (updateCounter == 0) UpdateFilters();
    updateCounter = updateCounter + 1 == config.updatePeriod ? 0 : updateCounter + 1;

    float y = x0;
    for (NotchFilter& f : filters) {
        // Each sample covers a fixed fraction of the remaining distance: with a smoothing of 0.1
        // and a target of 1, the mix goes 0, 0.1, 0.19, 0.271.
        float mix = (f.mixTarget - f.mix) * config.mixSmoothing + f.mix;
        // A fade towards 0 shrinks geometrically and would otherwise drift into slow subnormal
        // numbers.
        if (std::fabs(mix) < 1e-20f) mix = 0.0f;
        f.mix = mix;
        // A notch that has faded out is skipped, so an idle bank passes the
        // signal bit for bit.
        if (f.mix <= 1e-6f && f.mixTarget <= 0.0f) {
            // Clearing here lets the notch start from rest when it is wanted again.
            f.biquad.ClearState();
            continue;
        }
        // The notches are in series, each fed the mixed output of the one before. At a mix of 0
        // the input passes, at 1 only the filtered signal.
        const float w = f.biquad.Process(y);
        y = y + (w - y) * f.mix;
    }
    if (!std::isfinite(y)) {
        // Fall back to the input, and start the filters from rest: a state
        // that overflowed would otherwise keep every later sample dry while
        // the notches still report themselves active.
        y = x0;
        for (NotchFilter& f : filters) f.biquad.ClearState();
    }
    return y;
}

void NotchBank::UpdateFilters() {
    for (NotchFilter& f : filters) {
        if (f.requestedDepthDb <= 0.0f) {
            // No notch wanted: fade out, and forget the design once inaudible.
            f.mixTarget = 0.0f;
            // With the depth at 0 the next request counts as a new notch. If a request returns
            // before this point, the old design is still there and simply fades back in.
            if (f.mix < 0.01f) {
                f.frequencyHz = 0.0f;
                f.depthDb = 0.0f;
                f.retunePending = false;
            }
            continue;
        }
        // The distance is measured from the designed frequency, not the last request, so slow
        // drift adds up until it passes the ratio; until then the filter stays where it is. From
        // 1000 Hz, a request for 1040 is a ratio of 0.04. A notch without a depth has no old place
        // to leave.
        if (f.depthDb > 0.0f &&
            std::fabs(f.requestedFrequencyHz - f.frequencyHz) / std::max(1.0f, f.frequencyHz) > config.retuneRatio)
            f.retunePending = true;

        if (f.retunePending) {
            // Fade out, then jump to the new place and fade in from one step.
            f.mixTarget = 0.0f;
            // The flag stays set until the mix is this low, even if the request moves back, and
            // the jump then uses the latest request. Below 0.01 the swap touches at most one
            // percent of the difference between wet and dry.
            if (f.mix < 0.01f) {
                f.frequencyHz = f.requestedFrequencyHz;
                f.depthDb = std::min(DepthStepAt(f.frequencyHz), f.requestedDepthDb);
                f.biquad.ClearState();
                DesignFilter(f);
                f.retunePending = false;
                f.mixTarget = 1.0f;
            }
        } else if (f.depthDb <= 0.0f) {
            // A new notch starts at one step of depth.
            f.frequencyHz = f.requestedFrequencyHz;
            f.depthDb = std::min(DepthStepAt(f.frequencyHz), f.requestedDepthDb);
            DesignFilter(f);
            f.mixTarget = 1.0f;
        } else {
            const float diff = f.requestedDepthDb - f.depthDb;
            // Differences this small are ignored to spare a redesign on each update.
            if (std::fabs(diff) > 1e-4f) {
                const float step = DepthStepAt(f.frequencyHz);
                // With a step of 3, a depth of 6 and a request of 14, successive updates give 9,
                // 12 and 14.
                const float change = diff > step ? step : (diff < -step ? -step : diff);
                // The limit is taken at the designed frequency, which may lie in another region
                // than the requested one that SetTarget used.
                f.depthDb = std::max(0.0f, std::min(f.depthDb + change, MaxDepthAt(f.frequencyHz)));
                DesignFilter(f);
            }
            f.mixTarget = 1.0f;
        }
    }
}

void NotchBank::SetTarget(std::uint64_t index, float frequencyHz, float depthDb) {
    if (index >= kNotches) return;
    NotchFilter& f = filters[index];
    // An unusable request withdraws the notch instead of leaving the old target standing. NaN has
    // to be ruled out here, and the frequency must lie strictly below half the sample rate.
    if (std::isfinite(frequencyHz) && std::isfinite(depthDb) && config.bandLowHz <= frequencyHz &&
        frequencyHz <= config.bandHighHz && frequencyHz < 0.5f * config.sampleRate && depthDb > 0.0f) {
        f.requestedFrequencyHz = frequencyHz;
        f.requestedDepthDb = std::min(MaxDepthAt(frequencyHz), depthDb);
    } else {
        f.requestedDepthDb = 0.0f;
    }
}

void NotchBank::ClearTarget(std::uint64_t index) {
    if (index < kNotches) filters[index].requestedDepthDb = 0.0f;
}

float NotchBank::MaxDepthAt(float frequencyHz) const {
    // The minimum means the low region can only tighten the general limit: 18 with a low-region 9
    // gives 9, with 24 it stays 18.
    if (frequencyHz > 0.0f && frequencyHz < config.lowRegionHz)
        return std::min(config.maxDepthDb, config.lowRegionMaxDepthDb);
    return config.maxDepthDb;
}

float NotchBank::DepthStepAt(float frequencyHz) const {
    if (frequencyHz > 0.0f && frequencyHz < config.lowRegionHz)
        return std::min(config.depthStepDb, config.lowRegionDepthStepDb);
    return config.depthStepDb;
}

void NotchBank::DesignFilter(NotchFilter& filter) const {
    // RBJ peaking equaliser with a gain of -depthDb.
    const float a = std::pow(10.0f, -filter.depthDb / 40.0f);
    const float w = (filter.frequencyHz * 6.2831855f) / config.sampleRate;
    float q = config.maxQ;
    if (filter.frequencyHz > 0.0f && config.bandwidthHz > 0.0f) {
        float bandwidth = config.bandwidthHz;
        // Near the bottom a wider minimum bandwidth lowers Q: at 100 Hz, 20 Hz instead of 10 gives
        // a Q of 5 rather than 10, before the cap at maxQ.
        if (filter.frequencyHz < config.lowRegionHz && config.lowRegionMinBandwidthHz > bandwidth)
            bandwidth = config.lowRegionMinBandwidthHz;
        q = std::min(filter.frequencyHz / bandwidth, config.maxQ);
    }
    const float alpha = std::sin(w) / (2.0f * q);
    // Here a is below 1, so dividing by it widens the denominator term and the centre gain becomes
    // a squared: 12 dB gives a of about 0.501 and a gain of 0.251.
    const float d = 1.0f + alpha / a;
    Biquad& s = filter.biquad;
    s.b0 = (1.0f + alpha * a) / d;
    s.b1 = s.a1 = (-2.0f * std::cos(w)) / d;
    s.b2 = (1.0f - alpha * a) / d;
    s.a2 = (1.0f - alpha / a) / d;
    if (!std::isfinite(s.b0) || !std::isfinite(s.a2)) {
        // The section becomes a plain pass-through, and the zero depth makes the next update treat
        // a standing request as a new notch and design it again.
        s.b0 = 1.0f;
        s.b1 = s.b2 = s.a1 = s.a2 = 0.0f;
        filter.depthDb = 0.0f;
    }
}

bool NotchBank::StateEquals(const NotchBank& other) const {
    if (!SameBits(config, other.config) || updateCounter != other.updateCounter) return false;
    for (std::uint64_t i = 0; i < kNotches; ++i)
        if (!SameBits(filters[i], other.filters[i])) return false;
    return true;
}

}  // namespace morvelt::dsp
