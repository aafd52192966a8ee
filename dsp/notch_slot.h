#pragma once

#include <cstdint>

namespace morvelt::dsp {

// One engaged notch of the feedback reducer; slot i drives notch i of every
// bank. An empty slot is all zero. Sample times count frames since the last
// reset and are at least 1 for any hit, so a zero deepHitSample means the slot
// never had a deep hit.
struct NotchSlot {
    float frequencyHz = 0.0f;
    float depthDb = 0.0f;  // before the user amount
    std::uint64_t lastHitSample = 0;
    std::uint64_t deepHitSample = 0;
    std::uint64_t firstHitSample = 0;
    bool active = false;
};

}  // namespace morvelt::dsp
