#include "dsp/feedback_reducer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvelt::dsp {

namespace {

// seconds x rate in double, truncated to whole samples; NaN and negative
// products give 0 and products beyond the counter's range saturate, so that
// no conversion is ever out of range.
std::uint64_t SecondsToSamples(float seconds, float rate) {
    const double product = static_cast<double>(seconds) * static_cast<double>(rate);
    if (!(product > 0.0)) return 0;
    if (product >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(product);
}

// x limited to lo..hi; NaN gives lo.
float Limit(float x, float lo, float hi) { return std::max(lo, std::min(x, hi)); }

}  // namespace

FeedbackReducer::FeedbackReducer()
    : config(),
      detector(),
      banks(),
      channelCount(1),
      activeChannels(1),
      inverseActive(1.0f),
      detectionEnabled(true),
      slots(),
      sampleCounter(0),
      holdSamples(0),
      deepHoldSamples(0),
      maxEngagedSamples(0),
      updatePeriod(32),
      updateCounter(0),
      updateSeconds(32.0f / 48000.0f),
      amount(1.0f),
      exclusionRatio(std::pow(2.0f, detector.Config().exclusionOctaves)),
      binsPerHz(2048.0f / detector.Config().sampleRate) {}

void FeedbackReducer::Configure(const FeedbackReducerConfig& c) {
    // A NaN or infinite rate goes to the detector as it is, so that the
    // detector refuses it and the plug-in shows its warning; everything else
    // (bank design, sample counts, update time) uses a finite rate: the
    // clamped one, or 1 Hz with zero-length times for a non-finite one.
    const bool finiteRate = std::isfinite(c.sampleRate);
    const float rate = finiteRate ? std::max(1.0f, c.sampleRate) : c.sampleRate;
    const float safeRate = finiteRate ? rate : 1.0f;
    const float countRate = finiteRate ? rate : 0.0f;

    config = c;
    config.sampleRate = rate;
    config.holdSeconds = std::max(0.0f, c.holdSeconds);

    FeedbackDetectorConfig d;
    d.sampleRate = rate;
    d.prominenceDb = c.prominenceThresholdDb;
    d.vocalGuard = c.vocalGuard;
    d.analysisPhase = (c.instanceIndex % 16) * (d.hop / 16);  // instances analyse on different samples
    d.maxHz = std::min(rate * 0.5f * 0.9f, 12000.0f);
    d.minHz = std::min(d.maxHz * 0.5f, 80.0f);

    detectionEnabled = true;
    try {
        detector.Configure(d);
    } catch (const std::invalid_argument&) {
        detectionEnabled = false;
    }
    exclusionRatio = std::pow(2.0f, detector.Config().exclusionOctaves);
    binsPerHz = 2048.0f / detector.Config().sampleRate;

    NotchBankConfig b;
    b.sampleRate = safeRate;
    b.maxQ = Limit(c.notchMaxQ, 0.5f, 64.0f);
    b.bandwidthHz = std::max(0.0f, c.notchBandwidthHz);
    b.maxDepthDb = Limit(c.maxNotchDepthDb, 0.0f, 48.0f);
    b.updatePeriod = 32;
    for (NotchBank& bank : banks) bank.Configure(b);

    holdSamples = SecondsToSamples(config.holdSeconds, countRate);
    deepHoldSamples = SecondsToSamples(std::max(0.0f, c.deepHoldSeconds), countRate);
    maxEngagedSamples = SecondsToSamples(std::max(0.0f, c.maxEngagedSeconds), countRate);
    updatePeriod = 32;
    updateSeconds = 32.0f / safeRate;
    Reset();
}

void FeedbackReducer::Reset() {
    detector.Reset();
    for (NotchBank& bank : banks) bank.Reset();
    for (NotchSlot& slot : slots) slot = NotchSlot{};
    sampleCounter = 0;
    updateCounter = 0;
    for (std::uint64_t i = 0; i < FeedbackDetector::kExclusions; ++i) detector.SetExclusion(i, 1.0f, 0.0f);
}

void FeedbackReducer::SetAmount(float fraction) {
    amount = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
}

void FeedbackReducer::ProcessFrame(const float* in, float* out) {
    float sum = 0.0f;
    for (std::uint64_t i = 0; i < activeChannels; ++i) {
        out[i] = banks[i].ProcessSample(in[i]);
        sum += out[i];
    }
    sampleCounter += 1;
    if (!detectionEnabled) return;

    const float mean = sum * inverseActive;
    if (std::isfinite(mean)) detector.PushSample(mean);
    // A confirmation stands until the next decision and refreshes its slot on
    // every sample until then.
    if (detector.IsConfirmed() && amount > 0.0f)
        EngageNotch(detector.CandidateHz(),
                    detector.DepthForProminence(detector.ProminenceDb(), config.maxNotchDepthDb));
    if (++updateCounter == updatePeriod) {
        updateCounter = 0;
        UpdateNotches();
    }
}

void FeedbackReducer::EngageNotch(float frequencyHz, float depthDb) {
    if (!(frequencyHz > 0.0f && depthDb > 0.0f)) return;

    // The engaged notch this howl belongs to, else a free slot, else the
    // slot hit longest ago (the higher index on a tie).
    std::uint64_t chosen = kSlots;
    for (std::uint64_t i = 0; i < kSlots && chosen == kSlots; ++i)
        if (slots[i].active &&
            std::fabs(std::log2(frequencyHz / std::max(1.0f, slots[i].frequencyHz))) <= config.sameNotchOctaves)
            chosen = i;
    for (std::uint64_t i = 0; i < kSlots && chosen == kSlots; ++i)
        if (!slots[i].active) chosen = i;
    bool takenOver = false;
    if (chosen == kSlots) {
        chosen = 0;
        for (std::uint64_t i = 1; i < kSlots; ++i)
            if (slots[i].lastHitSample <= slots[chosen].lastHitSample) chosen = i;
        takenOver = true;
    }

    NotchSlot& slot = slots[chosen];
    if (!slot.active || takenOver) {
        // A new notch, also when it takes over the oldest slot: the howl is
        // at an unrelated frequency, so nothing of the old notch's depth,
        // age or deep hits carries over.
        slot.firstHitSample = sampleCounter;
        slot.deepHitSample = 0;
        slot.depthDb = 0.0f;
    }
    slot.frequencyHz = frequencyHz;
    slot.lastHitSample = sampleCounter;
    if (depthDb > config.deepDepthDb) slot.deepHitSample = sampleCounter;
    slot.active = true;
    slot.depthDb = std::max(depthDb, slot.depthDb);
    SetBankTargets(chosen);
    PublishExclusions();
}

void FeedbackReducer::UpdateNotches() {
    const float decayStep = std::max(0.0f, config.decayDbPerSecond) * updateSeconds;
    for (std::uint64_t i = 0; i < kSlots; ++i) {
        NotchSlot& slot = slots[i];
        if (!slot.active) continue;
        if (amount <= 0.0f) {
            ReleaseSlot(i);
            continue;
        }
        const bool stale = maxEngagedSamples > 0 && sampleCounter - slot.firstHitSample > maxEngagedSamples;

        // Re-measure the howl through the notch: its bin's prominence now,
        // plus the depth the notch applies, estimates it without the notch.
        float measured = 0.0f;
        if (detector.IsLoud() && !stale) {
            const NotchFilter& filter = banks[0].Filter(i);
            const float applied = filter.mix * filter.depthDb;
            float prominence = -1000.0f;
            if (std::isfinite(slot.frequencyHz) && slot.frequencyHz > 0.0f) {
                const float bin = std::round((slot.frequencyHz * 2048.0f) / detector.Config().sampleRate);
                if (bin >= static_cast<float>(detector.MinBin()) && bin <= static_cast<float>(detector.MaxBin()))
                    prominence = detector.BinProminence(static_cast<std::uint64_t>(bin));
            }
            measured = detector.DepthForProminence(applied + prominence, config.maxNotchDepthDb);
        }
        if (measured > config.deepDepthDb) slot.deepHitSample = sampleCounter;

        // The floor applies only after a real deep hit (deepHitSample 0 is
        // "never"): a slot that was never deep must not be raised to it.
        const bool deepFloor = !stale && deepHoldSamples > 0 && slot.deepHitSample != 0 &&
                               sampleCounter - slot.deepHitSample <= deepHoldSamples;
        const float floor = deepFloor ? config.deepDepthDb : 0.0f;

        if (measured >= slot.depthDb) {
            slot.depthDb = measured;
            slot.lastHitSample = sampleCounter;
        } else if (sampleCounter - slot.lastHitSample > holdSamples) {
            slot.depthDb = std::max(slot.depthDb - decayStep, std::max(floor, measured));
        }
        if (slot.depthDb < config.minDepthDb) {
            ReleaseSlot(i);
            continue;
        }
        SetBankTargets(i);
    }
}

void FeedbackReducer::ReleaseSlot(std::uint64_t index) {
    if (index >= kSlots) return;
    slots[index] = NotchSlot{};
    for (NotchBank& bank : banks) bank.ClearTarget(index);
    PublishExclusions();
}

void FeedbackReducer::PublishExclusions() {
    for (std::uint64_t s = 0; s < kSlots; ++s) {
        const float f = slots[s].active ? slots[s].frequencyHz : 0.0f;
        if (std::isfinite(f) && f > 0.0f)
            detector.SetExclusion(s, (f / exclusionRatio) * binsPerHz, (f * exclusionRatio) * binsPerHz);
        else
            detector.SetExclusion(s, 1.0f, 0.0f);
    }
}

// Both banks get the slot's target, whichever are active, so a bank that is
// switched on later already holds it.
void FeedbackReducer::SetBankTargets(std::uint64_t index) {
    for (NotchBank& bank : banks) bank.SetTarget(index, slots[index].frequencyHz, slots[index].depthDb * amount);
}

void FeedbackReducer::SetChannelCount(std::uint64_t n) {
    n = std::clamp<std::uint64_t>(n, 1, kChannels);
    if (n == channelCount) return;
    channelCount = activeChannels = n;
    inverseActive = 1.0f / static_cast<float>(n);
    Reset();
}

void FeedbackReducer::SetActiveChannels(std::uint64_t n) {
    const std::uint64_t m = std::min(std::max<std::uint64_t>(1, n), channelCount);
    for (std::uint64_t i = activeChannels; i < m; ++i) banks[i] = banks[0];
    activeChannels = m;
    inverseActive = 1.0f / static_cast<float>(m);
}

bool FeedbackReducer::BanksMatch() const {
    for (std::uint64_t i = 1; i < channelCount; ++i)
        if (!banks[i].StateEquals(banks[0])) return false;
    return true;
}

std::uint64_t FeedbackReducer::ActiveNotchCount() const {
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < NotchBank::kNotches; ++i) {
        const NotchFilter& f = banks[0].Filter(i);
        if (f.mix > 0.01f && f.depthDb > 0.0f) ++count;
    }
    return count;
}

float FeedbackReducer::DeepestNotchDepthDb() const {
    float deepest = 0.0f;
    for (std::uint64_t i = 0; i < NotchBank::kNotches; ++i) {
        const NotchFilter& f = banks[0].Filter(i);
        if (f.depthDb > 0.0f) deepest = std::max(deepest, f.mix * f.depthDb);
    }
    return deepest;
}

float FeedbackReducer::DeepestNotchFrequency() const {
    float deepest = 0.0f;
    float frequency = 0.0f;
    for (std::uint64_t i = 0; i < NotchBank::kNotches; ++i) {
        const NotchFilter& f = banks[0].Filter(i);
        if (f.mix * f.depthDb > deepest) {
            deepest = f.mix * f.depthDb;
            frequency = f.frequencyHz;
        }
    }
    return frequency;
}

float FeedbackReducer::NotchFrequencyHz(std::uint64_t i) const {
    return i < NotchBank::kNotches ? banks[0].Filter(i).frequencyHz : 0.0f;
}

float FeedbackReducer::NotchDepthDb(std::uint64_t i) const {
    if (i >= NotchBank::kNotches) return 0.0f;
    const NotchFilter& f = banks[0].Filter(i);
    return f.mix * f.depthDb;
}

}  // namespace morvelt::dsp
