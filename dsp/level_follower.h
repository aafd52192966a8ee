#pragma once

#include <cstdint>

namespace morvelt::dsp {

struct LevelFollowerConfig {
    float sampleRate = 48000.0f;
    float averagingSeconds = 0.15f;   // mean-square time constant
    float activityThreshold = 0.5f;   // updates only while the activity exceeds this
    float holdSeconds = 0.15f;        // warm-up before the level counts
    float floorDb = -96.0f;           // reported when not ready; the lowest level
    float attackSeconds = 0.001f;     // peak follower, rising
    float releaseSeconds = 0.15f;     // peak follower, otherwise
};

// Mean-square and peak follower with a floor and a warm-up, gated by a voice
// activity value.
class LevelFollower {
public:
    static constexpr std::uint32_t kSamplesSeenLimit = 1u << 30;

    void Configure(const LevelFollowerConfig& c) noexcept;
    void Clear() noexcept;

    void Step(float x, float activity) noexcept;

    bool IsReady() const noexcept;
    float LevelDb() const noexcept;
    float PeakDb() const noexcept;

    float floorPower = 1.0f;
    LevelFollowerConfig config;
    float averagingCoefficient = 1.0f;
    float meanSquare = 0.0f;
    float peak = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    std::uint32_t samplesSeen = 0;
    std::int32_t holdSamples = 0;
};

}  // namespace morvelt::dsp
