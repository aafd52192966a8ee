#pragma once

#include <cstdint>
#include <vector>

namespace morvelt {

// True when every sample of channels[0..channelCount-1][0..frames-1] is
// finite and within single-precision range (|x| <= FLT_MAX, compared in
// double). Zero channels or frames give true.
bool AllSamplesFinite(const double* const* channels, int channelCount, int frames) noexcept;

// A copy of the block's dry input, taken before processing, that the output
// guard falls back to when processing produced a non-finite sample.
struct DryFallback {
    bool enabled = true;         // off only with MORVELT_OUTPUT_GUARD=off
    std::vector<double> buffer;  // maxChannels x capacity, channel c at c x capacity
    std::int32_t capacity = 0;   // samples per channel
    std::int32_t maxChannels = 0;
    std::int32_t channels = 0;   // captured in the current block
    std::int32_t frames = 0;     // frame count of the current block

    // Set-up: holds `newCapacity` x `newMaxChannels` samples afterwards.
    // Reallocates (zeroed) only when either differs from what is held. When
    // the allocation fails the buffer keeps its old storage, capacity and
    // maxChannels become 0 (so nothing is ever captured into it) and the
    // exception propagates.
    void Resize(std::int32_t newCapacity, std::int32_t newMaxChannels);

    // Audio thread: copies the input unless the guard is off or the block is
    // longer than the capacity.
    void Capture(const double* const* inputs, int channelCount, int nFrames) noexcept;

    // Audio thread: writes the captured input (channel 0 for outputs beyond
    // the captured ones) with every sample outside single-precision range
    // set to 0; zeros when nothing usable was captured for this block.
    void Restore(double* const* outputs, int channelCount, int nFrames) const noexcept;
};

}  // namespace morvelt
