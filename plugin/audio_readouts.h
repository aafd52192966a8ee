#pragma once

#include <atomic>
#include <cstdint>

namespace morvelt {

// One reading of the readouts (see AudioReadouts).
struct AudioReadoutValues {
    float inputLevelDb = -96.0f;
    float bleedReductionMeter = 0.0f;
    float notchDepthMeter = 0.0f;
    float rideMeter = 0.5f;
    float strongestNotchHz = 0.0f;
    std::int32_t activeNotchCount = 0;
};

// What the audio thread tells the editor once per block. Each field is an
// atomic of its own, written with an exchange by the audio thread only and
// read by the UI thread; a reader may see fields of two consecutive blocks,
// which only affects the displays.
struct AudioReadouts {
    // Input level in dB (mean square, 0.4 s), floor -96.
    std::atomic<float> inputLevelDb{-96.0f};
    // De-bleed reduction as a fraction of 24 dB: 0 none, 1 for 24 dB or more.
    std::atomic<float> bleedReductionMeter{0.0f};
    // The deepest active notch as a fraction of 18 dB.
    std::atomic<float> notchDepthMeter{0.0f};
    // Rider gain: 0.5 is 0 dB, 0 is -12 dB, 1 is +12 dB.
    std::atomic<float> rideMeter{0.5f};
    // Frequency of channel 0's deepest notch, 0 when none.
    std::atomic<float> strongestNotchHz{0.0f};
    // Engaged notches on channel 0.
    std::atomic<std::int32_t> activeNotchCount{0};

    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free);

    // Audio thread: the four level readouts back to their rest values; the
    // notch frequency and count stay until the next block's readouts.
    void PublishRest() noexcept {
        inputLevelDb.exchange(-96.0f, std::memory_order_release);
        bleedReductionMeter.exchange(0.0f, std::memory_order_release);
        notchDepthMeter.exchange(0.0f, std::memory_order_release);
        rideMeter.exchange(0.5f, std::memory_order_release);
    }

    // Audio thread: a whole block's values.
    void Publish(const AudioReadoutValues& v) noexcept {
        inputLevelDb.exchange(v.inputLevelDb, std::memory_order_release);
        bleedReductionMeter.exchange(v.bleedReductionMeter, std::memory_order_release);
        notchDepthMeter.exchange(v.notchDepthMeter, std::memory_order_release);
        rideMeter.exchange(v.rideMeter, std::memory_order_release);
        activeNotchCount.exchange(v.activeNotchCount, std::memory_order_release);
        strongestNotchHz.exchange(v.strongestNotchHz, std::memory_order_release);
    }

    // Any thread.
    AudioReadoutValues Snapshot() const noexcept {
        AudioReadoutValues v;
        v.inputLevelDb = inputLevelDb.load(std::memory_order_acquire);
        v.bleedReductionMeter = bleedReductionMeter.load(std::memory_order_acquire);
        v.notchDepthMeter = notchDepthMeter.load(std::memory_order_acquire);
        v.rideMeter = rideMeter.load(std::memory_order_acquire);
        v.strongestNotchHz = strongestNotchHz.load(std::memory_order_acquire);
        v.activeNotchCount = activeNotchCount.load(std::memory_order_acquire);
        return v;
    }
};

// The readouts' scalings, shared by the block routine and its tests.
//
// De-bleed reduction in dB from the smoothed powers of the mono sum before
// and after de-bleed: 10 log10(post / pre) when both exceed 1e-9, else 0; a
// non-finite result is 0; limited to -24..0 (a louder output reads 0).
float BleedReductionDb(float powerPre, float powerPost) noexcept;
// clamp(db / -24, 0, 1).
float BleedReductionMeter(float reductionDb) noexcept;
// clamp(depthDb / 18, 0, 1).
float NotchDepthMeter(float deepestDepthDb) noexcept;
// clamp(effectiveDb / 24 + 0.5, 0, 1).
float RideMeter(float effectiveDb) noexcept;

}  // namespace morvelt
