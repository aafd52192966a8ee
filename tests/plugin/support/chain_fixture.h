#pragma once

// A Quelmar instance driven directly through its block routine, with the
// helpers the signal-chain suites share: test models, block-wise rendering,
// and level measurements.

#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/morvelt_defeedback.h"

namespace morvelt::testing {

using Signal = std::vector<double>;
using Channels = std::vector<Signal>;

// A prepared instance (48 kHz unless told) with helpers to set parameters
// and run blocks.
class ChainHarness {
public:
    explicit ChainHarness(int channels = 2, int maxBlock = 1024, double rate = 48000.0);

    void Set(ParameterIndex p, double plain) { plugin->GetParam(ToIndex(p))->Set(plain); }
    // A model whose network is all zeros: a flat cut of half its -40 dB
    // floor (-20 dB) in every bin once de-bleed has warmed up.
    void InstallZeroModel();
    // Seeded random coefficients: a model that cuts unevenly over time and
    // frequency (for paths, not for amounts).
    void InstallRandomModel(std::uint32_t seed = 3);
    // Every stage switched on at a moderate setting (and the filters inside
    // their ranges).
    void ActivateEveryStage();

    // Runs `in` (one signal per input channel; a single one is fed to both
    // inputs of a stereo instance) in blocks of `block` frames and returns
    // the outputs. `perBlock` runs before each block with its start frame.
    template <typename F>
    Channels Render(const Channels& in, int block, F&& perBlock);
    Channels Render(const Channels& in, int block) {
        return Render(in, block, [](std::size_t) {});
    }
    // One block of host buffers.
    void Process(std::vector<double*>& in, std::vector<double*>& out, int frames) {
        plugin->ProcessAudioBlock(in.data(), out.data(), frames);
    }

    int channels;
    std::unique_ptr<MorveltDeFeedback> plugin;
};

template <typename F>
Channels ChainHarness::Render(const Channels& in, int block, F&& perBlock) {
    const std::size_t frames = in.front().size();
    Channels out(static_cast<std::size_t>(channels), Signal(frames, 0.0));
    // The framework always passes two input pointers.
    std::vector<double*> ip(2), op(static_cast<std::size_t>(channels));
    Channels scratch(2, Signal(static_cast<std::size_t>(block), 0.0));
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - start));
        perBlock(start);
        for (std::size_t c = 0; c < 2; ++c) {
            const Signal& src = in[c < in.size() ? c : 0];
            std::copy(src.begin() + static_cast<std::ptrdiff_t>(start),
                      src.begin() + static_cast<std::ptrdiff_t>(start) + n, scratch[c].begin());
            ip[c] = scratch[c].data();
        }
        for (std::size_t c = 0; c < op.size(); ++c) op[c] = out[c].data() + start;
        Process(ip, op, n);
    }
    return out;
}

// Signals at 48 kHz unless told.
Signal Sine(double peak, double hz, std::size_t n, double rate = 48000.0, double phase = 0.0);
Signal WhiteNoise(double rms, std::size_t n, std::uint32_t seed);
// Drum-like bleed: decaying noise bursts (kick-like low thumps and
// hat-like bright ticks) with nothing in between.
Signal DrumBleed(std::size_t n, std::uint32_t seed, double rate = 48000.0);
// A sung-vowel-like signal: a 180 Hz fundamental with falling harmonics,
// syllable envelope, a little vibrato.
Signal VoiceLike(double peak, std::size_t n, std::uint32_t seed, double rate = 48000.0);
Signal Add(const Signal& a, const Signal& b);

// Level of x[from, to) in dB (mean square); -inf for silence.
double RmsDb(const Signal& x, std::size_t from = 0, std::size_t to = SIZE_MAX);
// Amplitude of the `hz` component of x[from, to) in dB (a single-bin DFT
// with a Hann window, scaled so a full-scale sine reads 0 dB).
double ToneDb(const Signal& x, double hz, std::size_t from, std::size_t to, double rate = 48000.0);
double Peak(const Channels& x);

}  // namespace morvelt::testing
