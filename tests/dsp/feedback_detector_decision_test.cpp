#include "dsp/feedback_detector.h"

#include "feedback_detector_probe.h"
#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackDetectorConfig;
using morvelt::dsp::FeedbackDetectorProbe;
using feedback_probe::Decision;
using feedback_probe::FirstConfirmed;
using feedback_probe::MakeDetector;
using feedback_probe::RunDetector;
using namespace feedback_signals;

constexpr double kFs = 48000.0;
constexpr double kBinHz = kFs / 2048.0;
constexpr double kNoise = 0.001;
// Tone amplitudes over kNoise that put a bin-centred tone's prominence near
// 55 dB (between the threshold and the strong level) and near 73 dB (strong).
constexpr double kModerate = 0.025;
constexpr double kStrong = 0.2;

std::vector<Decision> Decisions(const Signal& x, const FeedbackDetectorConfig& c = {}) {
    auto d = MakeDetector(c);
    return RunDetector(*d, x);
}

struct HowlCase {
    const char* what;
    std::function<Signal()> make;
    double hz;
    std::uint64_t framesToConfirm;  // the persistence the detector must apply
};

TEST(FeedbackDetectorDecision, HowlsAreConfirmedAtTheirBinAfterTheirPersistence) {
    const double out = 85 * kBinHz;  // 1992 Hz: outside the vocal guard band
    const HowlCase cases[] = {
        // Present from the reset: never a growing howl, so the sustained
        // persistence applies, or the strong one.
        {"steady tone", [=] { return SteadyTone(kFs, 1.5, out, kModerate, kNoise); }, out, 96},
        {"strong steady tone", [=] { return SteadyTone(kFs, 0.5, out, kStrong, kNoise); }, out, 8},
        // Switched on over a quiet bin: growing in each of its first frames.
        {"howl starting", [=] { return SteadyTone(kFs, 1.2, out, kModerate, kNoise, 0.4); }, out, 24},
        // Rising 6 dB per second out of the noise: slower than the history,
        // so not "growing"; it is confirmed as sustained once prominent.
        {"howl building at 6 dB/s", [=] { return RisingTone(kFs, 7.0, out, 0.0005, 6.0, 0.05, kNoise); }, out, 96},
        // A steady glide of about 0.1 bin per frame is not stable but
        // directional, which is as good.
        {"gliding howl", [=] { return GlidingTone(kFs, 1.5, 2500.0, 9.0, kModerate, kNoise); }, 0.0, 96},
    };
    for (const HowlCase& c : cases) {
        const auto decisions = Decisions(c.make());
        const long first = FirstConfirmed(decisions);
        ASSERT_GE(first, 0) << c.what;
        const Decision& hit = decisions[first];
        EXPECT_EQ(hit.trackedFrames, c.framesToConfirm) << c.what;
        // The track ran unbroken over those frames.
        ASSERT_GE(first, static_cast<long>(c.framesToConfirm) - 1) << c.what;
        EXPECT_EQ(decisions[first - (c.framesToConfirm - 1)].trackedFrames, 1u) << c.what;
        if (c.hz > 0.0) {
            EXPECT_NEAR(hit.candidateHz, c.hz, 0.5 * kBinHz) << c.what;
        }
        // Confirmation is re-earned by every following decision.
        for (std::size_t i = first; i < std::min(decisions.size(), static_cast<std::size_t>(first) + 10); ++i)
            EXPECT_TRUE(decisions[i].confirmed) << c.what << " at decision " << i;
    }
}

TEST(FeedbackDetectorDecision, HowlBuildingAt6DbPerSecondIsConfirmedAboutASecondAfterItStandsOut) {
    // 0.0005 rising 6 dB/s over a noise of 0.001 reaches the prominence
    // threshold (about 8 times the noise) after about 4 s; 96 frames later is
    // about 1.02 s on.
    const double hz = 85 * kBinHz;
    const auto decisions = Decisions(RisingTone(kFs, 7.0, hz, 0.0005, 6.0, 0.05, kNoise));
    const long first = FirstConfirmed(decisions);
    ASSERT_GE(first, 0);
    const double seconds = static_cast<double>(decisions[first].sample) / kFs;
    EXPECT_GT(seconds, 4.4);
    EXPECT_LT(seconds, 6.0);
}

TEST(FeedbackDetectorDecision, GrowthIsMeasuredAgainstTheHistoryBeforeItIsUpdated) {
    const auto decisions = Decisions(SteadyTone(kFs, 0.2, 85 * kBinHz, kModerate, kNoise));
    ASSERT_GE(decisions.size(), 3u);
    EXPECT_EQ(decisions[0].growthDb, 0.0f);  // no history yet
    EXPECT_FALSE(decisions[0].growing);
    EXPECT_EQ(decisions[0].trackedFrames, 1u);
    EXPECT_EQ(decisions[0].directionality, 1.0f);
    // Second frame over a history of 2 % of the first: 10 log10(50).
    EXPECT_NEAR(decisions[1].growthDb, 16.99f, 0.1f);
    EXPECT_TRUE(decisions[1].growing);
    EXPECT_FALSE(decisions[1].growingHowl);  // its first frame did not count as growing
}

TEST(FeedbackDetectorDecision, TracksRestartOnAJumpAndUnsteadyTonesAreNeverConfirmed) {
    // A tone that jumps by 6 bins (more than the allowed drift) after 0.6 s
    // starts a new track there; at its new place it is a howl starting over a
    // quiet bin, confirmed after the growing persistence of that new track.
    Signal jump = Tone(kFs, 1.2, [](double t) { return (t < 0.6 ? 85 : 91) * kBinHz; },
                       [](double) { return kModerate; });
    AddNoise(jump, kNoise, 4);
    const auto jumped = Decisions(jump);
    bool restarted = false;
    for (std::size_t i = 1; i < jumped.size(); ++i) {
        if (jumped[i - 1].trackedFrames > 20 && jumped[i].trackedFrames <= 1) restarted = true;
    }
    EXPECT_TRUE(restarted);
    const long first = FirstConfirmed(jumped);
    ASSERT_GE(first, 0);
    EXPECT_GT(static_cast<double>(jumped[first].sample) / kFs, 0.6);
    EXPECT_EQ(jumped[first].trackedFrames, 24u);
    EXPECT_NEAR(jumped[first].candidateHz, 91 * kBinHz, 0.5 * kBinHz);

    // A tone that wavers by about half a bin is tracked but neither stable
    // nor gliding.
    const auto wavering = Decisions(WaveringTone(kFs, 2.5, 85 * kBinHz, 0.6, kModerate, kNoise));
    EXPECT_EQ(FirstConfirmed(wavering), -1);
    std::uint64_t trackedFor = 0;
    for (const Decision& d : wavering) trackedFor = std::max(trackedFor, d.trackedFrames);
    EXPECT_GT(trackedFor, 96u);
    EXPECT_LT(wavering.back().directionality, 0.85f);
}

// A pure tone with optional vibrato (5.5 Hz) and a second harmonic
// `secondDb` below it (none when secondDb is 0), switched on at `start`.
Signal GuardTone(double hz, double vibratoCents, double secondDb, double amp, double seconds,
                 double start = 0.0) {
    Signal x(Samples(kFs, seconds), 0.0f);
    const double second = secondDb < 0.0 ? std::pow(10.0, secondDb / 20.0) : 0.0;
    double phase = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / kFs;
        const double f = hz * std::pow(2.0, vibratoCents * std::sin(kTwoPi * 5.5 * t) / 1200.0);
        phase += kTwoPi * f / kFs;
        if (t >= start) x[n] = static_cast<float>(amp * (std::sin(phase) + second * std::sin(2.0 * phase + 0.7)));
    }
    AddNoise(x, kNoise, 9);
    return x;
}

struct GuardCase {
    const char* what;
    double hz, vibratoCents, secondDb, start;
    std::uint64_t growingWait;  // vocalGuard.growingWaitFrames
    bool eitherTest;
    std::uint64_t framesToConfirm;  // 0: never confirmed
};

TEST(FeedbackDetectorDecision, VocalGuardWantsASteadyPitchOrAWeakSecondHarmonicInsideItsBand) {
    const double in = 25 * kBinHz;   // 586 Hz
    const double out = 85 * kBinHz;  // 1992 Hz
    const GuardCase cases[] = {
        // Strong tones (8 frames) inside the band wait for 16 frames of history.
        {"steady pure tone", in, 0, 0, 0, 0, true, 17},
        {"vibrato, weak second harmonic", in, 40, 0, 0, 0, true, 17},
        {"steady, second harmonic at -25 dB", in, 0, -25, 0, 0, true, 17},
        {"vibrato and a second harmonic at -25 dB (a voice)", in, 40, -25, 0, 0, true, 0},
        {"both tests needed: vibrato fails", in, 40, 0, 0, 0, false, 0},
        {"both tests needed: steady pure tone", in, 0, 0, 0, 0, false, 17},
        // Outside the band the guard does not apply.
        {"outside the band, vibrato and harmonic", out, 40, -25, 0, 0, true, 8},
        // The short wait for a strong growing howl with a weak second harmonic.
        {"growing howl, short wait 8", in, 0, 0, 0.3, 8, true, 9},
        {"growing howl, no short wait", in, 0, 0, 0.3, 0, true, 17},
        // -45 dB misses the short wait's -55 dB bar but meets the usual -40 dB.
        {"growing howl, short wait, harmonic too strong for it", in, 40, -45, 0.3, 8, true, 17},
    };
    for (const GuardCase& c : cases) {
        FeedbackDetectorConfig config;
        config.vocalGuard.growingWaitFrames = c.growingWait;
        config.vocalGuard.eitherTest = c.eitherTest;
        const auto decisions = Decisions(GuardTone(c.hz, c.vibratoCents, c.secondDb, kStrong, 1.0, c.start), config);
        const long first = FirstConfirmed(decisions);
        if (c.framesToConfirm == 0) {
            EXPECT_EQ(first, -1) << c.what;
            continue;
        }
        ASSERT_GE(first, 0) << c.what;
        EXPECT_EQ(decisions[first].trackedFrames, c.framesToConfirm) << c.what;
    }
}

TEST(FeedbackDetectorDecision, GuardBandEdgesFollowTheIntegerBin) {
    // At 51200 Hz a bin is 25 Hz wide: bin 10 is 250 Hz (inside), bin 44 is
    // 1100 Hz (outside).
    FeedbackDetectorConfig config;
    config.sampleRate = 51200.0f;
    const double bin = 25.0;
    struct Edge {
        int bin;
        std::uint64_t framesToConfirm;
    };
    for (const Edge e : {Edge{9, 8}, Edge{10, 17}, Edge{43, 17}, Edge{44, 8}}) {
        Signal x = Tone(51200.0, 0.6, [&](double) { return e.bin * bin; }, [](double) { return kStrong; });
        AddNoise(x, kNoise, 2);
        auto d = MakeDetector(config);
        const auto decisions = RunDetector(*d, x);
        const long first = FirstConfirmed(decisions);
        ASSERT_GE(first, 0) << e.bin;
        EXPECT_EQ(decisions[first].trackedFrames, e.framesToConfirm) << e.bin;
    }
}

// A crafted spectrum: a floor of 1e-6 with the candidate at bin 120 (power 1,
// 60 dB prominent) and extra peaks as (bin, power) pairs. Each extra peak
// sits on a floor 40 dB below it, so that it stays less prominent than the
// candidate even where it holds more power.
struct IsolationCase {
    const char* what;
    std::vector<std::pair<int, double>> peaks;
    bool isolated;
};

TEST(FeedbackDetectorDecision, HarmonicsOfALowerToneOrARichSpectrumAreNotIsolated) {
    const double at29 = std::pow(10.0, -2.9);  // -29 dB
    const double at31 = std::pow(10.0, -3.1);
    const IsolationCase cases[] = {
        {"alone", {}, true},
        {"half bin at 2.1x", {{60, 2.1}}, false},
        {"half bin at 1.9x", {{60, 1.9}}, true},
        {"two bins off half at 2.1x", {{62, 2.1}}, false},
        {"three bins off half at 2.1x", {{63, 2.1}}, true},
        {"third bin at 2.1x", {{40, 2.1}}, false},
        {"2nd and 3rd harmonics at -29 dB", {{240, at29}, {360, at29}}, false},
        {"2nd harmonic only at -29 dB", {{240, at29}}, true},
        {"2nd and 3rd harmonics at -31 dB", {{240, at31}, {360, at31}}, true},
        {"3rd and 4th harmonics, within two bins", {{362, at29}, {478, at29}}, false},
    };
    for (const IsolationCase& c : cases) {
        auto d = MakeDetector();
        double* power = FeedbackDetectorProbe::Power(*d);
        for (int b = 4; b <= 512; ++b) power[b] = 1e-6;
        power[120] = 1.0;
        for (const auto& [bin, p] : c.peaks)
            for (int b = std::max(4, bin - 24); b <= std::min(512, bin + 24); ++b)
                if (b < 96 || b > 144) power[b] = std::max(power[b], p * 1e-4);
        for (const auto& [bin, p] : c.peaks) power[bin] = p;
        FeedbackDetectorProbe::DecideOnPower(*d, 0.1f);
        EXPECT_TRUE(d->IsLoud()) << c.what;
        EXPECT_TRUE(d->IsProminent()) << c.what;
        EXPECT_NEAR(d->ProminenceDb(), 60.0f, 0.01f) << c.what;
        EXPECT_EQ(d->IsIsolated(), c.isolated) << c.what;
        EXPECT_EQ(d->TrackedFrames(), c.isolated ? 1u : 0u) << c.what;
    }
}

TEST(FeedbackDetectorDecision, HugeSearchWidthsEndAndStayInsideTheSpectrum) {
    // Widths that only code can set: the searches are bounded by the range.
    FeedbackDetectorConfig c;
    c.harmonicWindowBins = std::numeric_limits<std::uint64_t>::max();
    c.harmonicsChecked = std::numeric_limits<std::uint64_t>::max() - 1;
    auto d = MakeDetector(c);
    double* power = FeedbackDetectorProbe::Power(*d);
    for (int b = 4; b <= 512; ++b) power[b] = 1e-6;
    power[120] = 1.0;
    FeedbackDetectorProbe::DecideOnPower(*d, 0.1f);
    // Every bin is inside the harmonic windows, the candidate included.
    EXPECT_FALSE(d->IsIsolated());

    // A guard so wide that guard + neighbourhood passes the wrap-around
    // checks: no bin has floor neighbours, so none is prominent.
    FeedbackDetectorConfig wide;
    wide.guardBins = std::uint64_t{1} << 63;
    wide.neighbourhoodBins = wide.guardBins + 64;
    auto w = MakeDetector(wide);
    const auto decisions = RunDetector(*w, SteadyTone(kFs, 0.3, 85 * kBinHz, kStrong, kNoise));
    ASSERT_FALSE(decisions.empty());
    for (const Decision& x : decisions) {
        EXPECT_EQ(x.prominenceDb, -1000.0f);
        EXPECT_FALSE(x.prominent);
    }
}

TEST(FeedbackDetectorDecision, ExcludedBinsAreSkipped) {
    const Signal tone = SteadyTone(kFs, 0.5, 85 * kBinHz, kStrong, kNoise);
    auto d = MakeDetector();
    d->SetExclusion(5, 83.5f, 86.5f);
    const auto skipped = RunDetector(*d, tone);
    EXPECT_EQ(FirstConfirmed(skipped), -1);
    EXPECT_LT(skipped.back().prominenceDb, 45.0f);  // the rest is noise
    EXPECT_GT(std::fabs(skipped.back().candidateHz - 85 * kBinHz), 3 * kBinHz);

    auto all = MakeDetector();
    all->SetExclusion(0, 0.0f, 2000.0f);
    const auto none = RunDetector(*all, tone);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none.back().prominenceDb, -1000.0f);
    EXPECT_FALSE(none.back().prominent);
    EXPECT_EQ(none.back().trackedFrames, 0u);
    EXPECT_NEAR(none.back().candidateHz, 4 * kBinHz, 0.5 * kBinHz);  // minBin
    EXPECT_FALSE(none.back().confirmed);
}

struct QuietCase {
    std::string what;
    std::function<Signal()> make;
};

// Voice-like sounds: the harmonic and vocal-guard tests must keep every one
// of them from being confirmed.
TEST(FeedbackDetectorDecision, VoicesSpeechAndChordsAreNeverConfirmed) {
    std::vector<QuietCase> cases;
    const Formants vowels[] = {kVowelA, kVowelI, kVowelU, kVowelO};
    const double pitches[] = {110, 220, 330, 440, 660, 880};
    for (int p = 0; p < 6; ++p)
        for (int vibrato : {0, 40}) {
            const Formants v = vowels[(p + vibrato) % 4];
            cases.push_back({"sung vowel " + std::to_string(pitches[p]) + " Hz vibrato " + std::to_string(vibrato),
                             [=] { return SungVowel(kFs, 3.0, pitches[p], v, vibrato, 0.1, 21 + p); }});
        }
    for (std::uint32_t seed : {1u, 2u, 3u})
        for (double f0 : {110.0, 210.0})
            cases.push_back({"speech f0 " + std::to_string(f0) + " seed " + std::to_string(seed),
                             [=] { return SpeechLike(kFs, 4.0, f0, seed, 0.1); }});
    cases.push_back({"chord on C4", [] { return Chord(kFs, 3.0, 261.6); }});
    cases.push_back({"chord on A2", [] { return Chord(kFs, 3.0, 110.0); }});

    for (const QuietCase& c : cases) {
        const auto decisions = Decisions(c.make());
        ASSERT_FALSE(decisions.empty()) << c.what;
        EXPECT_EQ(FirstConfirmed(decisions), -1) << c.what;
    }
}

bool Finite(const Decision& d) {
    return std::isfinite(d.prominenceDb) && std::isfinite(d.growthDb) && std::isfinite(d.candidateHz) &&
           std::isfinite(d.frameRms) && std::isfinite(d.directionality);
}

TEST(FeedbackDetectorDecision, SilenceNoiseAndBurstsStayFiniteAndUnconfirmed) {
    std::vector<QuietCase> cases;
    cases.push_back({"silence", [] { return Signal(Samples(kFs, 1.0), 0.0f); }});
    cases.push_back({"full-scale noise", [] { return FullScaleNoise(kFs, 2.0, 8); }});
    cases.push_back({"speech with NaN and inf bursts", [] {
                         Signal x = SpeechLike(kFs, 2.0, 150.0, 5, 0.1);
                         AddNonFiniteBursts(x, 3000, 40, 7000);
                         return x;
                     }});
    cases.push_back({"speech with a burst near FLT_MAX", [] {
                         Signal x = SpeechLike(kFs, 2.0, 150.0, 6, 0.1);
                         AddHugeBurst(x, 30000, 600);
                         return x;
                     }});
    for (const QuietCase& c : cases) {
        const auto decisions = Decisions(c.make());
        ASSERT_FALSE(decisions.empty()) << c.what;
        for (const Decision& d : decisions) {
            ASSERT_TRUE(Finite(d)) << c.what << " at sample " << d.sample;
            ASSERT_FALSE(d.confirmed) << c.what << " at sample " << d.sample;
            ASSERT_GE(d.prominenceDb, -1000.0f) << c.what;
            ASSERT_LE(d.prominenceDb, 386.0f) << c.what;
            ASSERT_GE(d.candidateHz, 80.0f) << c.what;
            ASSERT_LE(d.candidateHz, 12000.0f) << c.what;
        }
    }
    EXPECT_FALSE(Decisions(Signal(Samples(kFs, 0.2), 0.0f)).back().loud);
}

TEST(FeedbackDetectorDecision, AHowlIsStillFoundAfterAnOverflowingBurst) {
    // The transform overflows on the burst; the history must come out of it
    // finite, so that the later howl is judged as usual.
    Signal x = SteadyTone(kFs, 2.5, 85 * kBinHz, kStrong, kNoise, 1.0);
    AddHugeBurst(x, 10000, 2000);
    auto d = MakeDetector();
    const auto decisions = RunDetector(*d, x);
    for (int b = 4; b <= 512; ++b) ASSERT_TRUE(std::isfinite(FeedbackDetectorProbe::History(*d)[b])) << b;
    const long first = FirstConfirmed(decisions);
    ASSERT_GE(first, 0);
    EXPECT_GT(static_cast<double>(decisions[first].sample) / kFs, 1.0);
    EXPECT_NEAR(decisions[first].candidateHz, 85 * kBinHz, 0.5 * kBinHz);
}

TEST(FeedbackDetectorDecision, DepthFollowsProminenceAboveTheThreshold) {
    auto d = MakeDetector();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float prominence, maxDepth, depth;
    };
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 30, 0},
                          {inf, 30, 0},
                          {-inf, 30, 0},
                          {40, 30, 0},
                          {45, 30, 0},
                          {65, 30, 16},
                          {82.5, 30, 30},
                          {100, 30, 30},
                          {100, 18, 18}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(d->DepthForProminence(c.prominence, c.maxDepth), c.depth) << c.prominence;
}

}  // namespace
