#pragma once

#include <cstdint>

namespace morvelt::dsp {

// Voice activity from the short-term energy of the mono signal compared with
// its own recent peak: 1 at the peak, falling to 0 rangeDb below it, with a
// fast attack, a hold and a slow release. The core clears aboveFloor while its
// Voice Floor gate is shut, which drives the activity towards 0.
class VoiceActivityDetector {
public:
    void Configure(float sampleRate, float floorDb, float energyAttackSeconds,
                   float energyReleaseSeconds, float activityAttackSeconds,
                   float activityReleaseSeconds, float holdSeconds, float rangeDb,
                   float peakDecaySeconds) noexcept;
    void Restart() noexcept;
    void ProcessSample(float x) noexcept;

    float sampleRate = 48000.0f;
    float floorDb = -6.0f;
    float energyAttackSeconds = 0.005f;
    float energyReleaseSeconds = 0.12f;
    float activityAttackSeconds = 0.002f;
    float activityReleaseSeconds = 0.5f;
    float holdSeconds = 0.25f;
    float rangeDb = 16.0f;
    float peakDecaySeconds = 2.0f;
    float energyAttackCoefficient = 0.0f;
    float energyReleaseCoefficient = 0.0f;
    float activityAttackCoefficient = 1.0f;
    float activityReleaseCoefficient = 1.0f;
    float peakDecayCoefficient = 0.0f;
    float floorGain = 1.0f;  // linear gain of the gate when no voice is detected
    float energy = 0.0f;
    float peak = 0.0f;
    float activity = 1.0f;
    bool aboveFloor = true;
    std::uint64_t holdSamples = 0;
    std::uint64_t holdCounter = 0;
};

}  // namespace morvelt::dsp
