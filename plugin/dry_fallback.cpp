/*
 * Keeps a copy of a block's input so that the block can be put out unprocessed. Resize allocates
 * and must come first; then each block goes through Capture and, if needed, Restore with the same
 * frame count. The stored channel and frame counts tell Restore whether the buffer holds that
 * block, and if not it writes silence.
 */
#include "plugin/dry_fallback.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

}  // namespace

bool AllSamplesFinite(const double* const* channels, int channelCount, int frames) noexcept {
    for (int c = 0; c < channelCount; ++c) {
        const double* x = channels[c];
        for (int i = 0; i < frames; ++i) {
            // The negated comparison also catches NaN, which x > kFloatMax would let through.
            if (!(std::fabs(x[i]) <= kFloatMax)) return false;
        }
    }
    return true;
}

void DryFallback::Resize(std::int32_t newCapacity, std::int32_t newMaxChannels) {
    if (newCapacity == capacity && newMaxChannels == maxChannels) return;
    try {
        buffer.assign(static_cast<std::size_t>(std::max(0, newCapacity)) *
                          static_cast<std::size_t>(std::max(0, newMaxChannels)),
                      0.0);
    } catch (...) {
        // Claim nothing: Capture then never writes and Restore writes zeros.
        capacity = 0;
        maxChannels = 0;
        channels = 0;
        frames = 0;
        throw;
    }
    capacity = newCapacity;
    maxChannels = newMaxChannels;
    channels = 0;
    frames = 0;
}

void DryFallback::Capture(const double* const* inputs, int channelCount, int nFrames) noexcept {
    // Cleared before the early return, so a skipped capture cannot leave an older block looking
    // usable.
    channels = 0;
    frames = nFrames;
    if (!enabled || capacity < nFrames) return;
    channels = std::clamp(channelCount, 0, maxChannels);
    const int n = std::max(0, nFrames);
    for (int c = 0; c < channels; ++c) {
        // Channels start capacity samples apart whatever the block length: with capacity 512,
        // channel 1 begins at 512 even for 64 frames.
        std::copy(inputs[c], inputs[c] + n, buffer.begin() + static_cast<std::ptrdiff_t>(c) * capacity);
    }
}

void DryFallback::Restore(double* const* outputs, int channelCount, int nFrames) const noexcept {
    const bool usable = channels > 0 && nFrames == frames;
    const int n = std::max(0, nFrames);
    for (int c = 0; c < channelCount; ++c) {
        double* out = outputs[c];
        if (!usable) {
            std::fill(out, out + n, 0.0);
            continue;
        }
        // Outputs beyond the captured channels repeat channel 0, so a mono capture fills both
        // sides of a stereo output.
        const double* src = buffer.data() + static_cast<std::ptrdiff_t>(c < channels ? c : 0) * capacity;
        for (int i = 0; i < n; ++i) out[i] = std::fabs(src[i]) <= kFloatMax ? src[i] : 0.0;
    }
}

}  // namespace morvelt
