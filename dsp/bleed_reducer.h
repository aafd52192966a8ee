#pragma once

#include "dsp/band_gain_panels.h"
#include "dsp/band_gain_weights.h"
#include "dsp/bleed_reducer_fir.h"
#include "dsp/fft.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvelt::dsp {

// The de-bleed engine: removes the spill of other sources from a vocal
// microphone without latency.
//
// It keeps the last 1024 samples of a mono analysis signal; every 128 samples
// it windows them, takes a 1024-point spectrum, lets the band-gain network cut
// each of the 513 bins by some decibels, turns those cuts into a 512-tap
// minimum-phase FIR by the real-cepstrum method, and cross-fades every
// channel's filtering from the previous filter to the new one over the next
// 128 samples. Causal, minimum-phase filtering needs no look-ahead.
//
// Plain data: fixed-size arrays, no virtual functions, no heap of its own but
// a panel copy of the weights when InstallWeights is not handed a shared one
// (dsp/band_gain_panels.h); the members
// are public so the plug-in and the tests can inspect the state. Everything
// but InstallWeights runs on the audio thread (Reset also from the sample-rate
// set-up, never concurrently with processing).
//
// The network step, InferBandGains, can be used on its own: construct a
// reducer, InstallWeights, then call it once per frame of features; Reset
// returns the recurrent state to zero.
class BleedReducer {
public:
    static constexpr std::size_t kFrameSize = 1024;  // analysis frame, samples
    static constexpr std::size_t kHopSize = 128;     // analysis hop = cross-fade length
    static constexpr std::size_t kBins = kFrameSize / 2 + 1;
    static constexpr std::size_t kHidden = 128;
    static constexpr std::size_t kFirTaps = 512;
    static constexpr std::size_t kMaxChannels = 2;
    static_assert(kFirTaps == bleedfir::kTaps);

    using Weights = BandGainWeights<kBins, kHidden>;

    BleedReducer();

    // Clears the signal state: histories, hidden state, hop and fade counters,
    // both filters back to the unit impulse. Keeps the weights, the amount,
    // the channel counts, the window and the FFT tables.
    void Reset();

    // One sample frame: in and out hold channelCount samples, one per channel.
    void ProcessFrame(const float* in, float* out);

    // `frames` frames at once, channel c's samples in in[c][0..frames) and
    // out[c][0..frames) for c below channelCount; amounts[i], when amounts is
    // not null, is the amount in effect from frame i on (what SetAmount before
    // each ProcessFrame would give). The same results, bit for bit, as that
    // many ProcessFrame calls, however the frames are cut into blocks.
    void ProcessBlock(const float* const* in, float* const* out, const float* amounts, std::size_t frames);

    // Filters `processed` channels (clamped to 1..2) and analyses the mean of
    // the first `summed` of them (clamped to 1..channelCount). A channel that
    // starts being filtered takes over channel 0's history, so its first 511
    // outputs are not filtered over stale samples.
    void SetChannelCounts(std::size_t processed, std::size_t summed);

    // De-bleed amount 0..1 (the caller clamps and sanitises it); it scales the
    // network's cuts from the next hop on.
    void SetAmount(float a) { amount = a; }

    // Analysis hops since the last reset.
    std::uint64_t HopCount() const { return hopCount; }

    // The coefficient set to use, or null for none. Not owned: it must outlive
    // the reducer. Called before processing starts. The network reads the
    // panel copy of the set: the one given, which must outlive the reducer
    // too (the plug-in shares one between its instances), or else one made
    // here and owned by the reducer.
    void InstallWeights(const Weights* w);
    void InstallWeights(const Weights* w, const BandGainPanelWeights* sharedPanels);

    // One network step: 513 features in, 513 cuts in dB out. Returns false,
    // writing nothing and leaving the recurrent state alone, when no weights
    // are installed.
    //
    // Every dot product runs in ascending index order starting from its bias
    // (dsp/band_gain_kernels.h): the dense layers as bias + w0 x0 + w1 x1 +
    // ..., the reset and update gates as (b + c) + (W0 x0 + U0 h0) + (W1 x1 +
    // U1 h1) + ..., the candidate's input and recurrent parts as two such sums
    // of their own. tanh and the sigmoid's exp are SLEEF's 1.0-ULP vector
    // functions (dsp/vector_math.h).
    bool InferBandGains(const float* featuresIn, float* gainsDbOut);

    // One step of a GRU layer of 128 units over a 128-value input; `state` is
    // updated in place only after every gate has been computed from the old
    // state.
    void StepGruLayer(const float* input, const BandGainPanelWeights::Layer& layer, float* state);

    static void FillHiddenState(float* state, float value);

    // The hop: analysis frame, features, network, filter design.
    void AnalyseHop();

    // The hop's analysis: the windowed frame, its spectrum, power and the
    // network's features (log10 on the vector path, within 1 ulp).
    void HopFeatures();

    // logMagnitude from gainsDb: each cut scaled by the amount, clamped to
    // floorDb and turned from dB into a natural-log magnitude.
    void LogMagnitudeFromCuts(float floorDb);

    // Designs currentFir from logMagnitude (natural log of the target
    // magnitude per bin) by the real-cepstrum method.
    void MinimumPhaseFir();

    static void ResetFirToImpulse(float* fir);

    // Frames that can be taken in before the next hop is due (1..kHopSize).
    std::size_t FramesBeforeNextHop() const;
    // Frames from..from+count-1 of a block, no hop among them.
    void ProcessRun(const float* const* in, float* const* out, std::size_t from, std::size_t count);

    // Network (see InferBandGains).
    const Weights* weights = nullptr;
    const BandGainPanelWeights* panels = nullptr;  // what the kernels read
    // The SIMD path of the network's kernels, the hop's vector maths and the
    // filter sums: the fastest this CPU has (a test may pick the baseline).
    BandGainKernel simdPath = FastestBandGainKernel();
    std::shared_ptr<const BandGainPanelWeights> ownPanels;
    float inputActivations[kHidden];
    float hidden1[kHidden];
    float hidden2[kHidden];
    float resetGate[kHidden];
    float updateGate[kHidden];
    float candidateInput[kHidden];
    float candidateRecurrent[kHidden];

    Fft<kFrameSize> fft;
    float window[kFrameSize];       // periodic Hann
    float monoHistory[kFrameSize];  // ring; monoWritePos is the oldest sample
    // Per channel the last 512 inputs, each written at p and p + 512, so the
    // 512 newest samples are always contiguous and the dot product needs no
    // wrap test.
    float channelHistory[kMaxChannels][2 * kFirTaps];
    float frame[kFrameSize];
    float binRe[kBins];
    float binIm[kBins];
    float power[kBins];
    float features[kBins];
    float gainsDb[kBins];
    float logMagnitude[kBins];
    float zeroImag[kBins];
    float cepstrum[kFrameSize];
    float foldedCepstrum[kFrameSize];
    float impulseResponse[kFrameSize];
    float previousFir[kFirTaps];  // being faded out
    float currentFir[kFirTaps];   // being faded in, or playing
    // Scratch of a run of frames: per channel the two filter sums.
    float runOld[kMaxChannels][kHopSize];
    float runNew[kMaxChannels][kHopSize];

    std::uint64_t channelCount = 1;
    std::uint64_t summedChannels = 1;
    float monoScale = 1.0f;
    std::uint64_t monoWritePos = 0;
    std::uint64_t channelWritePos = 0;
    std::uint64_t monoFill = 0;
    std::uint64_t samplesSinceHop = 0;
    std::uint64_t crossfadePos = kHopSize;  // kHopSize: no cross-fade running
    bool firReady = false;
    std::uint64_t hopCount = 0;
    float amount = 1.0f;

    // Recovery from non-finite input. Such a sample enters the histories as
    // 0; a hop whose analysis frame holds one does not step the network (on
    // a steady input the recurrent state, once pushed by the gap, can take
    // many seconds to come back) and leaves the playing filter on. When the
    // frames stay unclean longer than kMaxHeldHops hops, the network runs on
    // them again so that de-bleed keeps following the input, and the first
    // clean frame after that resumes from the recurrent state of the last
    // clean hop. Either way the bad input's effect ends with the frame that
    // no longer holds it.
    static constexpr std::uint64_t kMaxHeldHops = 16;
    std::uint64_t cleanRun = kFrameSize;  // mono samples since the last replaced one, saturating at kFrameSize
    std::uint64_t heldHops = 0;           // hops in a row held for an unclean frame
    bool stateDisturbed = false;          // the network has stepped on unclean frames since the last clean hop
    float cleanHidden1[kHidden];          // the recurrent state of the last clean hop, while stateDisturbed
    float cleanHidden2[kHidden];
};

}  // namespace morvelt::dsp
