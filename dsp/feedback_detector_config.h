#pragma once

#include <cstdint>

namespace morvelt::dsp {

// Vocal guard: in the band where voices have their fundamentals a candidate
// must also show a steady pitch or a weak second harmonic.
struct VocalGuardConfig {
    float lowHz = 250.0f;   // inclusive
    float highHz = 1100.0f; // exclusive
    std::uint64_t waitFrames = 16;
    float maxSpreadCents = 0.0f;
    float maxMedianStepCents = 0.5f;
    float secondHarmonicBarDb = -40.0f;
    bool eitherTest = true;
    std::uint64_t growingWaitFrames = 0;
    float growingSecondHarmonicBarDb = -55.0f;
};

// Settings of the howl detector. A frame is one analysis, made every `hop`
// samples; a bin is a bin of the 2048-point transform, bin b lying at
// b * sampleRate / 2048 Hz. The defaults are the detector's own; the feedback
// reducer overrides the sample rate, the band, the threshold, the analysis
// phase and the vocal-guard block.
struct FeedbackDetectorConfig {
    float sampleRate = 48000.0f;
    float minHz = 80.0f;
    float maxHz = 12000.0f;
    std::uint64_t hop = 512;            // 1..2048
    std::uint64_t analysisPhase = 0;    // extra wait (mod hop) before the first analysis
    float prominenceDb = 45.0f;         // prominence threshold and zero of the depth rule
    float growthDb = 6.0f;              // growth over the smoothed history that counts as growing
    float binSmoothing = 0.02f;         // one-pole coefficient of the per-bin history, (0, 1]
    float levelThreshold = 0.003f;      // window RMS of a loud frame
    std::uint64_t guardBins = 3;        // bins next to a bin left out of its floor
    std::uint64_t neighbourhoodBins = 24;
    float subharmonicPowerRatio = 2.0f;
    std::uint64_t harmonicWindowBins = 2;
    float harmonicBarDb = -30.0f;
    std::uint64_t harmonicsNeeded = 2;
    std::uint64_t harmonicsChecked = 4;
    float maxDriftBins = 3.0f;
    float trackSmoothing = 0.5f;
    float stablePathBins = 0.05f;
    float glideDirectionality = 0.85f;
    std::uint64_t growingPersistence = 24;
    std::uint64_t growthFrames = 8;
    std::uint64_t sustainedPersistence = 96;
    float strongProminenceDb = 65.0f;

    // Vocal guard (see VocalGuardConfig); the reducer hands its own on.
    VocalGuardConfig vocalGuard;

    std::uint64_t strongPersistence = 8;
    float exclusionOctaves = 0.05f;     // half-width of the band skipped around an engaged notch
    float depthSlope = 0.8f;            // dB of notch depth per dB of prominence over the threshold
};

}  // namespace morvelt::dsp
