#pragma once

#include <cstdint>

#include "dsp/air_processor.h"
#include "dsp/bleed_reducer.h"
#include "dsp/feedback_reducer.h"
#include "dsp/high_low_pass_channel.h"
#include "dsp/level_follower.h"
#include "dsp/linear_ramp.h"
#include "dsp/saturator.h"
#include "dsp/vocal_rider.h"
#include "dsp/voice_activity_detector.h"
#include "plugin/audio_readouts.h"
#include "plugin/chain_parameters.h"
#include "plugin/meter_traces.h"
#include "plugin/stage_idle_flags.h"

namespace morvelt {

// What the diagnostic capture takes from a normal block's end.
struct BlockOutcome {
    float bleedReductionDb = 0.0f;  // clamped to -24..0
    float deepestNotchDb = 0.0f;    // depth x mix of channel 0's deepest notch
    int frames = 0;
    float bleedAmount = 0.0f;       // before the warm-up hold
};

// The plug-in's signal chain between input gain and output gain: per sample
// and per processed channel, high-pass, de-bleed (analysed on the mono sum,
// applied to each channel), low-pass, voice activity, add air, the vocal
// rider's gain, saturation, top saturation and the feedback notches; plus the
// level followers and power meters behind the readouts.
//
// The block routine drives it in this order per block: SetChannelCount,
// (ChannelStatesMatch when entering the mono path), SetProcessedChannels,
// PushParameters, ApplyStageResets, ProcessBlock over the frames (the
// routine records the output trace), then PublishReadouts. Everything but
// Prepare runs on the audio thread and neither allocates nor locks; Prepare
// runs in the host's set-up calls.
//
// Every stage whose amount is zero is idle: skipped, and reset at the moment
// it falls idle. The chain computes in single precision on at most two
// channels; with two identical inputs it runs channel 0 alone (the mono
// path) once every per-channel state of channel 1 matches channel 0's.
class SignalChain {
public:
    static constexpr int kMaxChannels = 2;

    explicit SignalChain(AudioReadouts& readouts) noexcept : readouts_(readouts) {}
    SignalChain(const SignalChain&) = delete;
    SignalChain& operator=(const SignalChain&) = delete;

    // Configures every block for the sample rate from the current parameter
    // values and publishes the readouts' rest values. Throws what the blocks
    // throw; the caller then resets.
    void Prepare(double sampleRate, const ChainParameters& p, std::uint64_t instanceNumber);

    // Every stage, follower, power meter and the rider back to rest; the
    // level readouts to their rest values. Keeps the configuration, the idle
    // flags and the channel bookkeeping.
    void Reset() noexcept;

    // Block step: the connected channel count (1..2). A change resets the
    // feedback reducer, the saturators and the air processor.
    void SetChannelCount(int nCh) noexcept;
    // Whether channel 1's per-channel states equal channel 0's bit for bit,
    // so the two may run as one.
    bool ChannelStatesMatch() const noexcept;
    // Block step: the number of channels processed (1 in the mono path and
    // with the left channel only). A channel that starts being processed
    // continues from a copy of channel 0's states.
    void SetProcessedChannels(int processed) noexcept;

    // The per-block parameter pushes. Retargets the de-bleed ramp (held at
    // 0 until 16 analysis hops followed a de-bleed reset).
    void PushParameters(const ChainParameters& p, int nFrames, dsp::LinearRamp& bleedAmountRamp) noexcept;
    // After the fully bypassed test: resets the stages that fell idle.
    void ApplyStageResets() noexcept;

    // Up to kMaxFrames frames: x[c][t] holds the gained input of processed
    // channel c at frame t, y[c][t] receives the chain's output, and
    // bleedAmount[t] is the de-bleed ramp's value for that frame. `first` is
    // the block's index of frame 0, where `trace` records the input meter
    // trace.
    //
    // The chain is feed-forward: no stage reads a later one within a block
    // (what the stages share, they exchange in the per-block pushes). So the
    // frames run stage by stage: the high-pass over all of them, then
    // de-bleed over all of them (which lets it compute several frames'
    // filter sums at once), then the remaining stages frame by frame, each
    // stage seeing the very inputs, in the very order, of a frame-by-frame
    // run.
    static constexpr int kMaxFrames = 128;
    void ProcessBlock(const float* const* x, float* const* y, const float* bleedAmount, int first, int frames,
                      bool trace) noexcept;

    // After the output guard, for a normal block: the readouts for the
    // editor, published by exchange.
    BlockOutcome PublishReadouts(int nFrames) noexcept;

    // --- DSP blocks, owned by value ---
    dsp::BleedReducer bleed;
    dsp::VoiceActivityDetector voiceActivity;
    dsp::FeedbackReducer feedback;
    dsp::HighLowPassChannel filters[kMaxChannels];
    dsp::LevelFollower inputLevelFollower;
    dsp::LevelFollower rideLevelFollower;
    dsp::LevelFollower floorLevelFollower;
    dsp::RideState ride;
    dsp::Saturator saturators[2];  // 0 "Saturation", 1 "Top Saturation"
    dsp::AirProcessor air;

    // --- bookkeeping ---
    StageIdleFlags stageIdle;
    bool voiceFloorOpen = false;          // the Voice Floor gate
    std::uint64_t syncedFilterChannels = 1;  // filter channels holding a current state
    int processedChannels = 1;
    float bleedPowerPre = 0.0f;   // smoothed power of the mono sum before de-bleed
    float bleedPowerPost = 0.0f;  // ... and after it
    float bleedPowerCoefficient = 1.0f;
    float blockBleedAmount = 0.0f;  // this block's de-bleed amount, before the warm-up hold
    MeterTraces traces;

private:
    void PushFilters(const ChainParameters& p, int nFrames) noexcept;
    void PushSaturator(int index, double amount, double focus, double driveDb, bool bypass, bool& idle) noexcept;
    void UpdateVoiceFloorGate(double voiceFloorDb) noexcept;
    // The stages after de-bleed for one frame: d holds de-bleed's output of
    // each processed channel, mono the high-passed mono sum.
    void ProcessAfterBleed(const float* d, float mono, float* y) noexcept;

    AudioReadouts& readouts_;
};

}  // namespace morvelt
