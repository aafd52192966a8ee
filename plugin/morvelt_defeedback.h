#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/ui_thread.h"
#include "framework/meter_sender.h"
#include "framework/plugin_base.h"
#include "plugin/audio_readouts.h"
#include "plugin/band_gain_model.h"
#include "dsp/ceiling_limiter.h"
#include "plugin/channel_mode.h"
#include "plugin/dry_fallback.h"
#include "dsp/linear_ramp.h"
#include "plugin/parameter_index.h"
#include "plugin/readouts_extension.h"
#include "plugin/reaper_host.h"
#include "plugin/signal_chain.h"
#include "plugin/track_colour.h"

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
    void* QueryPrivateInterface(const Steinberg::TUID iid, Steinberg::FUnknown* owner) noexcept override;
    Steinberg::tresult AttachToHost(Steinberg::FUnknown* context) override;
    void DetachFromHost() noexcept override;
    bool ConstrainWindowSize(int& width, int& height) override;
    void HostWindowResized(int width, int height) override;
    void UiParameterChanged(int paramIndex, fw::ParamSource source) override;

    // Returns every stage of the chain, the limiter and the readouts to rest.
    // Audio thread (or set-up); allocates nothing.
    void ResetDspState() noexcept;

    double ParamValue(ParameterIndex p) const noexcept { return GetParam(ToIndex(p))->Value(); }
    using fw::PluginBase::ParamValue;  // by index, as the editor asks

    // Finds, reads and installs the de-bleed model and sets modelStatus.
    // Constructor only, after the parameters are declared.
    void LoadBandGainModel();
    // Takes over a model read by ReadBandGainModel: keeps its set (if any)
    // for de-bleed and its status text. Before processing starts only.
    void AdoptBandGainModel(BandGainModel model);

    // --- de-bleed model ---
    // Shared read-only with the module's other instances (ModuleBandGainModel);
    // this instance's holding keeps it alive, the bleed reducer only points
    // at it. Empty when no valid model was found.
    std::shared_ptr<const BandGainWeightSet> bandGainWeights;
    std::shared_ptr<const dsp::BandGainPanelWeights> bandGainPanels;  // the set's, for the kernels
    // One line for the status line: the product, the de-bleed kind and the
    // model, or why there is none (UTF-8).
    std::string modelStatus = "no model loaded";

    // --- instance identity ---
    // From a process-wide counter starting at 0; never reused.
    const std::uint64_t instanceNumber;

    // --- block frame state (written on the audio thread) ---
    DryFallback dryFallback;
    dsp::LinearRamp inputGainRamp;
    dsp::LinearRamp outputGainRamp;
    dsp::LinearRamp bypassRamp;
    dsp::LinearRamp bleedAmountRamp;
    bool fullyBypassed = false;
    bool dspFailed = false;
    dsp::CeilingLimiter limiter;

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

    // --- signal chain and readouts ---
    // What the audio thread publishes for the editor once per block.
    AudioReadouts readouts;
    // Every DSP block between input gain and output gain, by value.
    SignalChain chain{readouts};
    // The readouts for our own test host (IQuelmarReadouts).
    ReadoutsExtension readoutsExtension{readouts, channelMode, modelStatus};

    // --- state chunk (plugin/state_chunk.h) ---
    // Reads a state of the releases before the chunk had a header; returns
    // the position after it.
    int LoadLegacyState(const fw::ByteChunk& chunk, int pos);
    // Applies the float64 parameter values between two positions (at most
    // one per parameter); returns from + 8 x the number of values.
    int LoadParameterBlock(const fw::ByteChunk& chunk, int from, int to);
    // True only while a factory preset is loaded: its chunk then leaves
    // "Input", the accent colour and the editor size alone.
    bool applyingFactoryPreset = false;
    // The editor width (logical pixels) last read from a chunk; 0 = none.
    std::int32_t storedEditorWidth = 0;

    // --- host integration and accent colour ---
    // The accent colour now, with `alpha` (editor layout).
    fw::Color AccentColour(int alpha) const;
    // The host track's colour (REAPER's custom colour, else the VST3
    // channel colour), or none. Asks the host every time.
    std::optional<TrackColour> CurrentTrackColour() const;
    // Asks the host to mark its project as changed (a setting that is not a
    // parameter changed).
    void MarkProjectDirty();
    // Sets the accent colour index (outside 0..5: 0) and requests an
    // editor rebuild when it changed. Any thread.
    void StoreAccentColourIndex(std::int32_t index) noexcept;
    // REAPER's interface and track functions; empty in other hosts.
    ReaperHost reaperHost;
    // Row of the accent colour table; written by the state loader (host
    // thread) and the settings menu, read by the idle routine and layout.
    std::atomic<std::int32_t> accentColourIndex{5};
    // Set when the accent colour changed: the idle routine rebuilds the editor.
    std::atomic<bool> editorRebuildPending{false};

    // --- editor size ---
    // Resizes the open editor to `scale` x the design size (constrained);
    // without an editor, or for a non-finite scale, nothing happens.
    void SetWindowScale(float scale);
    // The screen's DPI scale the editor last reported (1 until then). Also
    // read by the state loader on the host's restore thread.
    std::atomic<float> screenScale{1.0f};

    // --- editor (plugin/editor_layout.h; hooks installed by the constructor) ---
    // Points the saturation knob and its caption at "Top Saturation" while
    // "BEEF Knob" is High, else at "Saturation". UI thread; nothing without
    // an editor.
    void RetargetSaturationKnob();
    // A retarget asked for off the UI thread (a state recall on the host's
    // loader thread); the idle routine runs it.
    fw::DeferredUiRequest saturationRetarget;
    // The title the idle routine last produced (track number and name);
    // empty: the editor shows "QUELMAR".
    std::string titleText;
    // The title's full rectangle at the current layout scale, written by the
    // layout.
    fw::Rect titleRect;

private:
    void RunFullyBypassedPath(double** inputs, double** outputs, int nCh, int nOut, int nFrames) noexcept;
    void CopyChannelZeroToExtraOutputs(double** outputs, int from, int nOut, int nFrames) noexcept;
    // True when it replaced the block by its dry input.
    bool RunOutputGuard(double** outputs, int nOut, int nFrames) noexcept;
    void SendMeters(const double* input0, const double* output0, int nFrames) noexcept;
    // The per-channel states of channel 1 equal channel 0's, so the two may
    // run as one.
    bool DspChannelStatesMatch() const noexcept;
};

}  // namespace morvelt
