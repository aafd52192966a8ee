#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/meter_sender.h"
#include "framework/plugin_base.h"
#include "plugin/band_gain_model.h"
#include "plugin/ceiling_limiter.h"
#include "plugin/channel_mode.h"
#include "plugin/dry_fallback.h"
#include "plugin/linear_ramp.h"
#include "plugin/parameter_index.h"

namespace morvelt {

// The Quelmar plug-in: one object per instance, created by the module's
// factory and destroyed by the host. It owns all of its processing state by
// value; the only buffer sized after construction is the dry copy
// (PrepareProcessing).
//
// Processing runs input gain, the signal chain, output gain, the ceiling
// limiter, the hard clip at the ceiling, the soft-bypass cross-fade and the
// output guard, with zero latency, on at most two channels.
class MorveltDeFeedback final : public fw::PluginBase {
public:
    // Control tags of the editor's level meters.
    static constexpr int kInputMeterTag = 100;
    static constexpr int kOutputMeterTag = 101;

    explicit MorveltDeFeedback(const fw::InstanceInfo& info);
    ~MorveltDeFeedback() override;

    // fw::PluginBase
    void ProcessAudioBlock(double** inputs, double** outputs, int nFrames) override;
    void PrepareProcessing() override;
    bool SaveState(fw::ByteChunk& chunk) const override;
    int LoadState(const fw::ByteChunk& chunk, int pos) override;
    void IdleTick() override;

    // Returns every stage of the chain, the limiter and the readouts to rest.
    // Audio thread (or set-up); allocates nothing.
    void ResetDspState() noexcept;

    double ParamValue(ParameterIndex p) const noexcept { return GetParam(ToIndex(p))->Value(); }

    // Finds, reads and installs the de-bleed model and sets modelStatus.
    // Constructor only, after the parameters are declared.
    void LoadBandGainModel();
    // Takes over a model read by ReadBandGainModel: keeps its set (if any)
    // for de-bleed and its status text. Before processing starts only.
    void AdoptBandGainModel(BandGainModel model);

    // --- de-bleed model ---
    // Owned here; the bleed reducer only points at it. Empty when no valid
    // model was found.
    std::unique_ptr<BandGainWeightSet> bandGainWeights;
    // One line for the status line: the product, the de-bleed kind and the
    // model, or why there is none (UTF-8).
    std::string modelStatus = "no model loaded";

    // --- instance identity ---
    // From a process-wide counter starting at 0; never reused.
    const std::uint64_t instanceNumber;

    // --- block frame state (written on the audio thread) ---
    DryFallback dryFallback;
    LinearRamp inputGainRamp;
    LinearRamp outputGainRamp;
    LinearRamp bypassRamp;
    LinearRamp bleedAmountRamp;
    bool fullyBypassed = false;
    bool dspFailed = false;
    CeilingLimiter limiter;

    // --- meters ---
    double meterSampleRate = 0.0;
    fw::PeakAvgMeterSender meterInputSender{-90.0, true, 5.0, 1.0, 100.0, 500.0};
    fw::PeakAvgMeterSender meterOutputSender{-90.0, true, 5.0, 1.0, 100.0, 500.0};

    // --- channel handling ---
    bool monoPathActive = false;
    // ChannelMode of the last block; read by the idle routine.
    std::atomic<std::int32_t> channelMode{static_cast<std::int32_t>(ChannelMode::Mono)};
    // InputMode; written by the settings menu and the state loader, read
    // once per block.
    std::atomic<std::int32_t> leftChannelOnly{static_cast<std::int32_t>(InputMode::Auto)};

private:
    void RunFullyBypassedPath(double** inputs, double** outputs, int nCh, int nOut, int nFrames) noexcept;
    void CopyChannelZeroToExtraOutputs(double** outputs, int from, int nOut, int nFrames) noexcept;
    void RunOutputGuard(double** outputs, int nOut, int nFrames) noexcept;
    void SendMeters(const double* input0, const double* output0, int nFrames) noexcept;
    // The per-channel states of channel 1 equal channel 0's, so the two may
    // run as one.
    bool DspChannelStatesMatch() const noexcept;
};

}  // namespace morvelt
