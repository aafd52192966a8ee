// Howl detector: construction, configuration and the per-sample analysis.
// The per-frame decision is in feedback_detector_decision.cpp.

#include "dsp/feedback_detector.h"

#include "dsp/feedback_detector_math.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvelt::dsp {

using feedback::AtLeast;
using feedback::RatioDb;
using feedback::SelectNth;

FeedbackDetector::FeedbackDetector()
    : config(),
      ring{},
      window{},
      fft(),
      binRe{},
      binIm{},
      power{},
      smoothedPower{},
      windowed{},
      excludedBins{},
      prominence{},
      nextFloorBin(0),
      minBin(1),
      maxBin(1023),
      writeIndex(0),
      filled(0),
      samplesSinceAnalysis(0),
      phaseCountdown(0),
      trackHistory{},
      trackFrames(0),
      trackBin(0.0f),
      netDrift(0.0f),
      pathLength(0.0f),
      frameRms(0.0f),
      growingHowl(false),
      growingFrames(0),
      candidateProminenceDb(0.0f),
      candidateGrowthDb(0.0f),
      candidateHz(0.0f),
      loud(false),
      prominent(false),
      growing(false),
      isolated(false),
      windowRms(0.0f),
      floorCountdown(0),
      floorPending(false),
      confirmed(false),
      havePrevious(false),
      floorWindow(),
      floorWindowBin(kNoFloorWindow) {
    for (ExcludedRange& range : excludedBins) range = {1.0f, 0.0f};
    Configure(FeedbackDetectorConfig{});
}

void FeedbackDetector::Configure(const FeedbackDetectorConfig& c) {
    if (!(std::isfinite(c.sampleRate) && c.sampleRate > 0.0f))
        throw std::invalid_argument("detector sample rate must be positive");
    if (!(std::isfinite(c.minHz) && std::isfinite(c.maxHz) && c.minHz > 0.0f && c.minHz < c.maxHz &&
          c.maxHz <= 0.5f * c.sampleRate))
        throw std::invalid_argument("detector frequency range is invalid");
    if (c.hop - 1 > 2047) throw std::invalid_argument("detector hop is outside the window");
    // Unsigned on purpose: a guard wider than the neighbourhood wraps and fails here.
    if (c.neighbourhoodBins - c.guardBins > 64)
        throw std::invalid_argument("detector floor window exceeds its buffer");
    if (!(std::isfinite(c.binSmoothing) && c.binSmoothing > 0.0f && c.binSmoothing <= 1.0f))
        throw std::invalid_argument("detector bin smoothing must be in (0, 1]");
    if (!(c.neighbourhoodBins > c.guardBins))
        throw std::invalid_argument("detector floor neighbourhood must exceed its guard");
    if (c.growingPersistence < 1) throw std::invalid_argument("detector persistence must contain frames");
    if (c.sustainedPersistence < c.growingPersistence)
        throw std::invalid_argument("detector sustained persistence must not be shorter than its growing one");
    if (c.vocalGuard.growingWaitFrames > c.vocalGuard.waitFrames)
        throw std::invalid_argument("the vocal guard's wait for a growing howl must not exceed its usual wait");
    if (!(c.vocalGuard.growingWaitFrames == 0 || c.vocalGuard.growingSecondHarmonicBarDb < 0.0f))
        throw std::invalid_argument("the vocal guard's short wait needs a second-harmonic bar below zero");

    // The band in bins, in float. A positive rate so small that 2048 / rate
    // overflows cannot be expressed in bins at all; refuse it before anything
    // is stored rather than convert an infinity to an integer.
    const float k = 2048.0f / c.sampleRate;
    const float lowBin = std::ceil(k * c.minHz);
    const float highBin = std::floor(k * c.maxHz);
    if (!std::isfinite(lowBin) || !std::isfinite(highBin))
        throw std::invalid_argument("detector frequency range is invalid");

    config = c;
    floorWindowBin = kNoFloorWindow;
    minBin = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(lowBin));
    maxBin = std::min<std::uint64_t>(1023, static_cast<std::uint64_t>(highBin));
    // The record and the range stay stored when this last check fails; the
    // owner stops feeding the detector until a later Configure succeeds.
    if (!(minBin + 2 * config.guardBins < maxBin))
        throw std::invalid_argument("detector range is too narrow for its neighbourhood");

    for (std::uint64_t i = 0; i < kWindow; ++i) {
        const float angle = (6.2831855f * static_cast<float>(i)) / 2047.0f;
        window[i] = 0.5f - 0.5f * std::cos(angle);
    }
    Reset();
}

void FeedbackDetector::Reset() {
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    std::fill(std::begin(power), std::end(power), 0.0);
    std::fill(std::begin(smoothedPower), std::end(smoothedPower), 0.0);
    std::fill(std::begin(windowed), std::end(windowed), 0.0f);
    writeIndex = 0;
    filled = 0;
    samplesSinceAnalysis = 0;
    phaseCountdown = config.analysisPhase % std::max<std::uint64_t>(config.hop, 1);
    trackFrames = 0;
    trackBin = 0.0f;
    netDrift = 0.0f;
    pathLength = 0.0f;
    frameRms = 0.0f;
    growingHowl = false;
    growingFrames = 0;
    candidateProminenceDb = 0.0f;
    candidateGrowthDb = 0.0f;
    candidateHz = 0.0f;
    loud = prominent = growing = isolated = false;
    windowRms = 0.0f;
    floorCountdown = 0;
    floorPending = false;
    confirmed = false;
    havePrevious = false;
    floorWindowBin = kNoFloorWindow;
}

void FeedbackDetector::SetExclusion(std::uint64_t index, float low, float high) {
    if (index < kExclusions) excludedBins[index] = {low, high};
}

void FeedbackDetector::PushSample(float x) {
    // The owner never passes a non-finite sample; should one arrive anyway it
    // counts as silence instead of poisoning the ring for a whole window.
    if (!std::isfinite(x)) x = 0.0f;
    ring[writeIndex] = x;
    writeIndex = writeIndex + 1 == kWindow ? 0 : writeIndex + 1;
    if (filled < kWindow) ++filled;
    const std::uint64_t n = samplesSinceAnalysis + 1;
    samplesSinceAnalysis = n;

    if (filled == kWindow) {
        if (phaseCountdown > 0) {
            --phaseCountdown;
        } else if (n >= config.hop) {
            samplesSinceAnalysis = 0;
            AnalyseWindow();
        }
    }

    if (floorPending) {
        // Spread the prominence work evenly over the hop; the slice of the
        // decision sample always reaches the end of the range.
        const std::uint64_t hop = config.hop;
        const std::uint64_t limit =
            minBin + ((maxBin - minBin + 1) * (hop - floorCountdown + 1)) / std::max<std::uint64_t>(hop - 1, 1);
        UpdateFloor(limit);
        if (floorCountdown == 0) {
            floorPending = false;
            Decide();
        } else if (--floorCountdown == 0) {
            floorPending = false;
            Decide();
        }
    }
}

void FeedbackDetector::AnalyseWindow() {
    double sum = 0.0;
    for (std::uint64_t i = 0; i < kWindow; ++i) {
        const float s = ring[(writeIndex + i) % kWindow];  // oldest sample first
        windowed[i] = s * window[i];
        sum += static_cast<double>(s) * static_cast<double>(s);
    }
    windowRms = static_cast<float>(std::sqrt(sum / static_cast<double>(kWindow)));
    fft.ForwardReal(windowed, binRe, binIm);
    for (std::uint64_t b = minBin; b <= maxBin; ++b) {
        const double re = binRe[b];
        const double im = binIm[b];
        power[b] = re * re + im * im;
    }
    floorCountdown = config.hop;
    nextFloorBin = minBin;
    floorPending = true;
    floorWindowBin = kNoFloorWindow;
}

void FeedbackDetector::UpdateFloor(std::uint64_t limit) {
    const std::uint64_t end = std::min(limit, maxBin + 1);
    if (config.neighbourhoodBins <= config.guardBins) {
        for (; nextFloorBin < end; ++nextFloorBin) prominence[nextFloorBin] = -1000.0f;
        return;
    }
    while (nextFloorBin < end) {
        const std::uint64_t b = nextFloorBin;
        MoveFloorWindowTo(b);
        const std::uint64_t count = floorWindow.Count();
        prominence[b] = count == 0 ? -1000.0f : ProminenceOverFloor(b, floorWindow.At(count / 2));
        ++nextFloorBin;
    }
}

void FeedbackDetector::MoveFloorWindowTo(std::uint64_t b) {
    if (floorWindowBin == kNoFloorWindow || floorWindowBin + 1 != b || b == minBin) {
        double neighbours[kMaxFloorNeighbours];
        floorWindow.Assign(neighbours, GatherNeighbours(b, neighbours));
        floorWindowBin = b;
        return;
    }
    // From bin a = b - 1 to b: on the left, a's farthest neighbour leaves and
    // b's nearest (a - guard) enters; on the right, a's nearest (b + guard)
    // leaves and b's farthest enters. Each only where it lies inside the
    // analysed range, as in the gathering.
    const std::uint64_t guard = config.guardBins;
    const std::uint64_t farthest = guard + std::min<std::uint64_t>(config.neighbourhoodBins - guard, kMaxFloorNeighbours / 2);
    const std::uint64_t a = b - 1;
    const bool leftOut = farthest <= a - minBin;
    const bool leftIn = guard + 1 <= b - minBin;
    const bool rightOut = guard + 1 <= maxBin - a;
    const bool rightIn = farthest <= maxBin - b;
    if (leftOut && leftIn)
        floorWindow.Replace(power[a - farthest], power[b - guard - 1]);
    else if (leftOut)
        floorWindow.Remove(power[a - farthest]);
    else if (leftIn)
        floorWindow.Insert(power[b - guard - 1]);
    if (rightOut && rightIn)
        floorWindow.Replace(power[b + guard], power[b + farthest]);
    else if (rightOut)
        floorWindow.Remove(power[b + guard]);
    else if (rightIn)
        floorWindow.Insert(power[b + farthest]);
    floorWindowBin = b;
}

float FeedbackDetector::BinProminence(std::uint64_t bin) const {
    if (bin < minBin || bin > maxBin) return -1000.0f;
    return ProminenceOf(bin);
}

std::uint64_t FeedbackDetector::GatherNeighbours(std::uint64_t b, double* neighbours) const {
    // Distances guard+1 .. neighbourhood, nearest first, left before right;
    // neighbours outside the analysed range are missing (one-sided floors at
    // the edges). The distances are compared against the room on each side so
    // that no sum can wrap.
    const std::uint64_t guard = config.guardBins;
    const std::uint64_t distances = std::min<std::uint64_t>(config.neighbourhoodBins - guard, kMaxFloorNeighbours / 2);
    std::uint64_t count = 0;
    for (std::uint64_t j = 0; j < distances; ++j) {
        const std::uint64_t d = guard + 1 + j;
        if (d <= b - minBin) neighbours[count++] = power[b - d];
        if (d <= maxBin - b) neighbours[count++] = power[b + d];
    }
    return count;
}

float FeedbackDetector::ProminenceOf(std::uint64_t b) const {
    if (config.neighbourhoodBins <= config.guardBins) return -1000.0f;
    double neighbours[kMaxFloorNeighbours];
    const std::uint64_t count = GatherNeighbours(b, neighbours);
    if (count == 0) return -1000.0f;
    return ProminenceOverFloor(b, SelectNth(neighbours, count, count / 2));  // upper median
}

float FeedbackDetector::ProminenceOverFloor(std::uint64_t b, double floor) const {
    return RatioDb(AtLeast(power[b], 1e-30) / AtLeast(floor, 1e-30));
}

float FeedbackDetector::InterpolatePeak(std::uint64_t bin) const {
    const float result = static_cast<float>(bin);
    if (!(minBin < bin && bin < maxBin)) return result;
    const double p0 = power[bin - 1];
    const double p1 = power[bin];
    const double p2 = power[bin + 1];
    if (!(p1 >= p0 && p1 >= p2 && p1 > 0.0)) return result;
    // A parabola through the logarithms of the three powers: a Gaussian fit.
    const double a = std::log(AtLeast(p0, 1e-300));
    const double c = std::log(AtLeast(p2, 1e-300));
    const double m = std::log(AtLeast(p1, 1e-300));
    const double den = a - 2.0 * m + c;
    if (!(den < 0.0)) return result;
    const double offset = (a - c) * 0.5 / den;
    if (!std::isfinite(offset)) return result;
    // Clamping before the conversion gives the same value as after it and
    // keeps the conversion in range.
    return result + static_cast<float>(std::clamp(offset, -0.5, 0.5));
}

float FeedbackDetector::DepthForProminence(float prominenceDb, float maxDepthDb) const {
    if (!std::isfinite(prominenceDb)) return 0.0f;
    const float d = (prominenceDb - config.prominenceDb) * config.depthSlope;
    if (d < 0.0f) return 0.0f;
    if (d > maxDepthDb) return maxDepthDb;
    return d;
}

float FeedbackDetector::Directionality() const {
    return pathLength > 0.0f ? std::fabs(netDrift) / pathLength : 1.0f;
}

float FeedbackDetector::BinToHz(float fractionalBin) const {
    return (fractionalBin * config.sampleRate) * 0.00048828125f;
}

}  // namespace morvelt::dsp
