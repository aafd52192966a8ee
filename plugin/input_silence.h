#pragma once

#include <cmath>
#include <cstdint>

namespace morvelt {

// The rest after exact digital silence. While a host's transport stands it
// keeps feeding the plug-in zeros, for as long as the session happens to be
// open; processed, those zeros keep moving the chain's adaptive states (the
// de-bleed network's recurrent state never settles on silent frames, the
// voice activity detector, air and the rider take seconds). So whatever
// sound comes next would start from a state that depends on how long the
// silence lasted, and two bounces of one track would differ.
//
// Instead, once every input sample has been exactly 0 for kHoldSeconds, the
// instance returns to the state a new instance has after set-up (the DSP
// reset, the saturators' and air's amounts to fade in from 0 again, the
// ramps at their targets) and stays there, writing exact zeros without
// running the chain, until a block holds a sample that is not 0; that block
// is processed from the rest state. Right after set-up the instance is at
// rest already: nothing has been processed, so there is no tail to wait for.
//
// The hold is there for the tails: a second is far longer than any of the
// chain's (the limiter's 0.15 s release, the longest notch and filter
// ringing, the saturators' 10 Hz DC blockers; with every stage at its most
// resonant the output is below -110 dBFS 0.1 s after the sound stops), so
// nothing is cut off when the rest begins. A silence shorter than the hold,
// and any signal, are processed exactly as they always were.
//
// Plain data; the block routine drives it (audio thread).
struct InputSilence {
    static constexpr double kHoldSeconds = 1.0;

    // The hold in frames (PrepareProcessing sets it from the sample rate).
    std::int64_t holdFrames = 48000;
    // Exact-zero frames since the last frame with a sample that is not 0,
    // counted up to holdFrames.
    std::int64_t silentFrames = 0;
    // The DSP state is the set-up state and the chain has not run since
    // (the block routine sets it when the hold has passed, and clears it
    // when it runs the chain).
    bool atRest = true;

    // Set-up: the hold for this rate; at rest (nothing processed yet).
    void Prepare(double sampleRate) noexcept {
        const double frames = std::trunc(sampleRate * kHoldSeconds);
        holdFrames = frames >= 1.0 && frames < 9.0e18 ? static_cast<std::int64_t>(frames) : 48000;
        silentFrames = 0;
        atRest = true;
    }

    // The frames at the end of a block after its last frame in which any of
    // the first `channels` inputs is not exactly 0 (a NaN is not 0); all
    // `frames` for a silent block. Under the block's denormals-are-zero mode
    // a subnormal double compares equal to 0, as it is 0 to every stage.
    static int TrailingSilentFrames(const double* const* inputs, int channels, int frames) noexcept {
        for (int i = frames - 1; i >= 0; --i) {
            for (int c = 0; c < channels; ++c) {
                if (inputs[c][i] != 0.0) return frames - 1 - i;
            }
        }
        return frames < 0 ? 0 : frames;
    }

    // Block step, before anything is processed: counts the block's silence
    // (`trailingSilentFrames` as TrailingSilentFrames gives it).
    void CountBlock(int trailingSilentFrames, int frames) noexcept {
        if (trailingSilentFrames >= frames) {
            const std::int64_t left = holdFrames - silentFrames;
            silentFrames += frames < left ? frames : left;
        } else {
            silentFrames = trailingSilentFrames < holdFrames ? trailingSilentFrames : holdFrames;
        }
    }

    // The input has been exactly 0 for the whole hold.
    bool HoldPassed() const noexcept { return silentFrames >= holdFrames; }
};

}  // namespace morvelt
