// Howl detector: the per-frame decision (candidate search, tests, tracking,
// confirmation and the vocal guard).

#include "dsp/feedback_detector.h"

#include "dsp/feedback_detector_math.h"

#include <algorithm>
#include <cmath>

namespace morvelt::dsp {

using feedback::AtLeast;
using feedback::RatioDb;
using feedback::SelectNth;

// Runs once per analysis, on the sample that ends its floor slices. Growth is read against
// smoothedPower before the loop at the end folds this frame in, so a frame is never compared with
// a history that already contains it.
void FeedbackDetector::Decide() {
    // Computes only bins the slices have not reached; when nextFloorBin already stands at maxBin +
    // 1 this does nothing.
    UpdateFloor(maxBin + 1);
    frameRms = windowRms;

    // The most prominent bin outside the bands around engaged notches; equal
    // prominences keep the lower bin.
    std::uint64_t best = minBin;
    // With the strict comparison below, a bin without a floor (-1000) is never chosen. If every
    // bin is excluded, best stays at minBin with -1000 dB.
    float bestProm = -1000.0f;
    for (std::uint64_t b = minBin; b <= maxBin; ++b) {
        const float fb = static_cast<float>(b);
        bool excluded = false;
        for (const ExcludedRange& range : excludedBins)
            if (range.low <= range.high && range.low <= fb && fb <= range.high) excluded = true;
        if (excluded) continue;
        if (prominence[b] > bestProm) {
            best = b;
            bestProm = prominence[b];
        }
    }
    candidateProminenceDb = bestProm;
    candidateHz = BinToHz(InterpolatePeak(best));

    float growth = 0.0f;
    if (havePrevious) growth = RatioDb(AtLeast(power[best], 1e-30) / AtLeast(smoothedPower[best], 1e-30));
    candidateGrowthDb = growth;

    const bool isLoud = windowRms >= config.levelThreshold;
    const bool isProminent = bestProm >= config.prominenceDb;
    const bool isGrowing = growth >= config.growthDb;
    const bool isIsolated = !IsHarmonicOfLowerTone(best) && !HasHarmonics(best);
    loud = isLoud;
    prominent = isProminent;
    growing = isGrowing;
    isolated = isIsolated;

    bool isConfirmed = false;
    if (isLoud && isProminent && isIsolated) {
        const float f = InterpolatePeak(best);
        // Measured against the smoothed trackBin, not the previous peak: with a track at 100 and a
        // limit of 3 bins, a peak at 103 continues it and one at 103.5 starts a new one.
        if (trackFrames == 0 || std::fabs(f - trackBin) > config.maxDriftBins) {
            // A new track; its first frame writes no history entry.
            growingFrames = isGrowing ? 1 : 0;
            trackBin = f;
            trackFrames = 1;
            growingHowl = false;
            netDrift = 0.0f;
            pathLength = 0.0f;
        } else {
            const float diff = f - trackBin;
            // Back-and-forth motion adds to pathLength but cancels in netDrift. With smoothing
            // 0.5, a track at 100 that sees 101 and then 100 gets differences +1 and -0.5: path
            // 1.5, net 0.5.
            pathLength += std::fabs(diff);
            trackFrames += 1;
            netDrift += diff;
            trackBin = trackBin + diff * config.trackSmoothing;
            trackHistory[trackFrames % kHistory] = f;
            // The first frame was counted when the track began, so reaching growthFrames takes
            // growth in every one of the opening frames. One miss there rules out growingHowl
            // until the track restarts; once set, it lasts as long as the track.
            if (trackFrames <= config.growthFrames && isGrowing) growingFrames += 1;
            growingHowl = growingFrames >= config.growthFrames;
            // An average limit: at 0.05 bins per frame, a 96-frame track may have moved 4.8 bins
            // in total.
            const bool stable = static_cast<float>(trackFrames) * config.stablePathBins >= pathLength;
            const bool glide = pathLength > 0.0f && std::fabs(netDrift) / pathLength >= config.glideDirectionality;
            const bool strong = candidateProminenceDb >= config.strongProminenceDb;
            // Strong takes precedence over growing. It also skips the stable-or-glide condition
            // below and is the only case that hands growingHowl on to the vocal guard.
            const std::uint64_t required = strong        ? config.strongPersistence
                                           : growingHowl ? config.growingPersistence
                                                         : config.sustainedPersistence;
            if (trackFrames < required)
                isConfirmed = false;
            else if (strong)
                isConfirmed = ConfirmCandidate(best, growingHowl);
            else if (stable || glide)
                isConfirmed = ConfirmCandidate(best, false);
        }
    } else {
        // A single frame that fails a test ends the track; with trackFrames at 0 the next passing
        // frame starts a new one wherever its peak lies.
        trackBin = InterpolatePeak(best);
        trackFrames = 0;
        growingFrames = 0;
        growingHowl = false;
        netDrift = 0.0f;
        pathLength = 0.0f;
    }
    confirmed = isConfirmed;

    // The history follows the decision. A bin whose power overflowed (a frame
    // of samples near full float range) leaves its history as it was, so that
    // one such frame cannot turn the history into inf or NaN for good.
    const double smoothing = config.binSmoothing;
    // The history starts from zero after Reset. At smoothing 0.02 it holds 2 percent of the first
    // frame's power, so a constant tone shows a power ratio of 50 on the second frame.
    for (std::uint64_t b = minBin; b <= maxBin; ++b)
        if (std::isfinite(power[b])) smoothedPower[b] = smoothedPower[b] + (power[b] - smoothedPower[b]) * smoothing;
    havePrevious = true;
}

// Looks for a stronger tone near one half and one third of the candidate's bin: for bin 300,
// around 150 and 100. With a ratio of 2, a bin there must hold more than twice the candidate's
// power.
bool FeedbackDetector::IsHarmonicOfLowerTone(std::uint64_t best) const {
    const double peak = AtLeast(power[best], 1e-30);
    const double limit = static_cast<double>(config.subharmonicPowerRatio) * peak;
    // Offsets beyond maxBin look at the same bins as maxBin itself, so the
    // search stops there whatever the configured half-width.
    const std::uint64_t widest = std::min(config.harmonicWindowBins, maxBin);
    for (const float divisor : {2.0f, 3.0f}) {
        const std::uint64_t sub = static_cast<std::uint64_t>(std::round(static_cast<float>(best) / divisor));
        if (sub < minBin || sub > maxBin) continue;
        for (std::uint64_t i = 0; i <= widest; ++i) {
            // Near the lower edge this falls back to sub itself, so the subtraction cannot wrap.
            const std::uint64_t lo = sub >= minBin + i ? sub - i : sub;
            const std::uint64_t hi = std::min(sub + i, maxBin);
            const double v = power[hi] > power[lo] ? power[hi] : power[lo];
            if (v > limit) return true;
        }
    }
    return false;
}

// Counts multiples of the bin that stand above harmonicBarDb relative to the peak. With maxBin 512
// and two needed, a candidate above bin 170 never qualifies, because its third multiple is already
// out of range.
bool FeedbackDetector::HasHarmonics(std::uint64_t bin) const {
    const double peak = PeakPowerNear(bin);
    if (!(peak > 0.0)) return false;
    // Catches zero harmonics to check, and also a count so large that adding 1 wraps to 0.
    if (config.harmonicsChecked + 1 < 2) return false;
    std::uint64_t examined = 0;
    std::uint64_t present = 0;
    for (std::uint64_t k = 2; k <= config.harmonicsChecked + 1; ++k) {
        const std::uint64_t centre = k * bin;
        if (centre > maxBin) break;
        ++examined;
        const double h = LargestPowerAround(centre);
        if (RatioDb(AtLeast(h, 1e-30) / peak) > config.harmonicBarDb) ++present;
    }
    // Requiring an examined multiple keeps harmonicsNeeded = 0 from reporting harmonics when none
    // fit in the range.
    return examined > 0 && present >= config.harmonicsNeeded;
}

double FeedbackDetector::PeakPowerNear(std::uint64_t bin) const { return LargestPowerAround(bin); }

// Largest power within harmonicWindowBins of centre (centre <= maxBin),
// clipped to bin 0 and maxBin, starting from 0.
double FeedbackDetector::LargestPowerAround(std::uint64_t centre) const {
    const std::uint64_t hw = config.harmonicWindowBins;
    const std::uint64_t lo = centre > hw ? centre - hw : 0;
    // Compared as a distance so that centre + hw cannot overflow; this relies on centre <= maxBin.
    const std::uint64_t hi = hw >= maxBin - centre ? maxBin : centre + hw;
    double h = 0.0;
    for (std::uint64_t b = lo; b <= hi; ++b)
        if (power[b] > h) h = power[b];
    return h;
}

// The caller must ensure 2 * bin + 2 <= maxBin. The two bins either side allow for rounding: a
// peak half a bin off centre has its second harmonic a whole bin off.
float FeedbackDetector::SecondHarmonicDb(std::uint64_t bin) const {
    double h = 0.0;
    for (std::uint64_t b = 2 * bin - 2; b <= 2 * bin + 2; ++b)
        if (power[b] > h) h = power[b];
    return RatioDb(AtLeast(h, 1e-30) / AtLeast(power[bin], 1e-30));
}

bool FeedbackDetector::ConfirmCandidate(std::uint64_t bin, bool growingHowlNow) const {
    // Uses the bin's centre, not the interpolated peak. At 48 kHz the default band covers bins 11
    // (257.8 Hz) to 46 (1078.1 Hz); candidates outside it pass at once.
    const float f = (static_cast<float>(bin) * config.sampleRate) * 0.00048828125f;
    if (f < config.vocalGuard.lowHz || f >= config.vocalGuard.highHz) return true;

    const bool secondHarmonicInRange = 2 * bin + 2 <= maxBin;
    const std::uint64_t growingWait = config.vocalGuard.growingWaitFrames;
    // A wait of 0 disables this shortcut. The range check must precede SecondHarmonicDb, which
    // does not clip its reads.
    if (growingHowlNow && growingWait > 0 && trackFrames >= std::min<std::uint64_t>(growingWait, kHistory) + 1 &&
        secondHarmonicInRange && SecondHarmonicDb(bin) <= config.vocalGuard.growingSecondHarmonicBarDb)
        return true;

    const std::uint64_t w = std::min<std::uint64_t>(config.vocalGuard.waitFrames, kHistory);
    // The extra frame is needed because a track's first frame stores no pitch: 16 entries exist
    // only from frame 17 on.
    if (trackFrames < w + 1) return false;

    // Pitch over the last w tracked frames, newest first, in cents of the bin
    // number (their differences are cents of frequency).
    float cents[kHistory];
    float steps[kHistory - 1];
    float highest = -1e9f;
    float lowest = 1e9f;
    for (std::uint64_t i = 0; i < w; ++i) {
        cents[i] = 1200.0f * std::log2(std::max(1.0f, trackHistory[(trackFrames - i) % kHistory]));
        if (cents[i] > highest) highest = cents[i];
        if (cents[i] < lowest) lowest = cents[i];
        if (i >= 1) steps[i - 1] = std::fabs(cents[i] - cents[i - 1]);
    }
    const float spread = highest - lowest;
    // This limit is applied before eitherTest, so a weak second harmonic cannot make up for too
    // wide a spread.
    if (config.vocalGuard.maxSpreadCents > 0.0f && spread > config.vocalGuard.maxSpreadCents) return false;

    bool steady = true;
    // For w = 16 there are 15 steps and index 7 is their middle, so a few isolated jumps do not
    // decide the result. Around bin 40 a step of 0.012 bins is about 0.52 cents, just over the
    // default limit.
    if (config.vocalGuard.maxMedianStepCents > 0.0f && w > 1)
        steady = config.vocalGuard.maxMedianStepCents >= SelectNth(steps, w - 1, (w - 1) / 2);
    // A test that is switched off or cannot be measured counts as passed, which under eitherTest
    // is enough to confirm the candidate.
    bool weak = true;
    if (config.vocalGuard.secondHarmonicBarDb < 0.0f && secondHarmonicInRange)
        weak = SecondHarmonicDb(bin) <= config.vocalGuard.secondHarmonicBarDb;
    return config.vocalGuard.eitherTest ? (steady || weak) : (steady && weak);
}

}  // namespace morvelt::dsp
