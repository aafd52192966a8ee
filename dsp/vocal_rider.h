#pragma once

#include <cstdint>

namespace morvelt::dsp {

// The vocal rider: moves the voice towards "Vocal Target" by up to "Ride
// Strength" dB of boost (and 1.5 times that of cut), the way an engineer
// rides a fader. Once per block it turns a level estimate of the voice into a
// desired gain; per sample it moves the applied gain towards it, slowly, and
// applies it only while a voice is present (a gate with attack, hold and
// release). While a feedback notch is active the gain never rises.
//
// Plain data, single precision. Owned by the signal chain, which feeds it
// the level followers' readings and the voice activity.
class RideState {
public:
    // The constants and coefficients for a sample rate, then the rest state.
    void Setup(float sampleRate) noexcept;

    // Gains back to 0 dB, gate shut, no crest average (levelDb, levelValid
    // and notchActive are recomputed every block and left alone).
    void Rest() noexcept;

    // Per block, first: "Ride Strength" (0 when bypassed; limited to 0..24,
    // non-finite gives 0) and "Vocal Target" (kept when not finite).
    void SetStrengthAndTarget(double strength, double target, bool bypass) noexcept;

    // Per block, after the Voice Floor gate: the level estimate from the ride
    // follower's readings (`ready`, its RMS and peak in dB), whether a notch
    // is engaged and the block's frame count (the crest average's time
    // constant is crestSeconds at every block size). Returns whether the
    // rider is idle: no strength and the gain back at 0 dB.
    bool BeginBlock(bool ready, float rmsDb, float peakDb, bool notchActiveNow, int nFrames) noexcept;

    // Per sample while not idle: the linear gain for this sample, given the
    // voice activity of this sample.
    float Step(float activity) noexcept;

    // Constants (Setup).
    float sampleRate = 48000.0f;
    float targetDb = -20.0f;
    float cutRatio = 1.5f;
    float riseSeconds = 1.1f;
    float fallSeconds = 0.3f;
    float crestSeconds = 1.0f;
    float maxCrestExcessDb = 8.0f;
    float maxSlewDbPerSecond = 24.0f;
    float activityThreshold = 0.5f;
    float gateAttackSeconds = 0.004f;
    float holdSeconds = 0.1f;
    float gateReleaseSeconds = 0.06f;

    // Per block.
    float strengthDb = 0.0f;
    float levelDb = -96.0f;
    bool levelValid = false;
    bool notchActive = false;
    float desiredDb = 0.0f;

    // Gain state.
    float currentDb = 0.0f;
    float appliedDb = 0.0f;
    float smoothedCrestDb = -1.0f;  // below 0: none measured yet
    float gate = 0.0f;
    float effectiveDb = 0.0f;
    std::int32_t holdCounter = 0;
    float linearGain = 1.0f;

    // Coefficients (Setup; crestCoefficient per block).
    float crestCoefficient = 0.0f;
    float riseCoefficient = 0.0f;
    float fallCoefficient = 0.0f;
    float maxStepDb = 0.0f;
    std::int32_t holdSamples = 0;
    float gateAttackCoefficient = 0.0f;
    float gateReleaseCoefficient = 0.0f;
};

}  // namespace morvelt::dsp
