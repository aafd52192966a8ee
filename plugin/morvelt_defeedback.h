#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/control_tags.h"
#include "dsp/ceiling_limiter.h"
#include "dsp/linear_ramp.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/ui_thread.h"
#include "framework/meter_sender.h"
#include "framework/plugin_base.h"
#include "plugin/audio_readouts.h"
#include "plugin/band_gain_model.h"
#include "plugin/channel_mode.h"
#include "plugin/dry_fallback.h"
#include "plugin/input_silence.h"
#include "plugin/parameter_index.h"
#include "plugin/readouts_extension.h"
#include "plugin/reaper_host.h"
#include "plugin/signal_chain.h"
#include "plugin/presets_extension.h"
#include "plugin/track_colour.h"
#include "services/diagnostic_log.h"
#include "services/presets/preset_format.h"
#include "services/settings_folder.h"
#include "services/updates/update_check.h"
#include "services/updates/update_worker.h"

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
    // Control tags of the editor's level meters (controls/control_tags.h).
    static constexpr int kInputMeterTag = controls::ControlTag::InputMeter;
    static constexpr int kOutputMeterTag = controls::ControlTag::OutputMeter;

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

    // End of a normal block, while logging is on: pushes a change row when
    // notches engaged, released or the deepest one moved by more than 0.02
    // octave, and a status row every 0.1 s of audio. Audio thread; neither
    // allocates nor locks.
    void CaptureDiagnosticEvents(float reductionDb, float notchDepthDb, std::int32_t frames,
                                 float bleedAmount) noexcept;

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
    // this instance's reference keeps it alive, the bleed reducer only points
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
    // Whether diagnostic events are captured and written: the live switch,
    // set from the preferences at construction and by the settings menu,
    // read by the block routine and the log's writer.
    std::atomic<bool> loggingEnabled{false};
    dsp::LinearRamp inputGainRamp;
    dsp::LinearRamp outputGainRamp;
    dsp::LinearRamp bypassRamp;
    dsp::LinearRamp bleedAmountRamp;
    bool fullyBypassed = false;
    // The last sample-rate set-up failed; read by the idle routine.
    std::atomic<bool> dspFailed{false};
    // The logging preference as read from or written to preferences.ini.
    bool loggingPreference = false;
    dsp::CeilingLimiter limiter;

    // --- rest after exact digital silence (audio thread; plugin/input_silence.h) ---
    // Silent blocks at rest write zeros and leave the chain at its set-up
    // state; PrepareProcessing starts the instance at rest.
    InputSilence inputSilence;

    // --- diagnostic capture (audio thread; see CaptureDiagnosticEvents) ---
    // Blocks captured while logging was on; never reset.
    std::uint64_t capturedBlocks = 0;
    // The ring of diagnostic events and its CSV writer thread, draining into
    // the logs folder while loggingEnabled is set.
    DiagnosticLog diagnosticLog{LogsFolder(), loggingEnabled};
    // The notch situation of the last change row.
    std::int32_t lastNotchCount = 0;
    float lastStrongestNotchHz = 0.0f;
    // Samples since the last status row.
    std::uint64_t samplesSinceStatus = 0;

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
    // True while ApplyPreset loads a state: the loader then leaves the input
    // mode alone (a preset never changes it, and the audio thread must not
    // see the preset's mode for a block).
    bool applyingPreset = false;

    // --- presets (morvelt_defeedback_presets.cpp; all on the UI thread) ---
    // Loads a preset's state chunk and tells the host of every parameter as
    // an edit; makes it the current preset. For a user preset the window
    // takes the scale the preset was saved with. A state that is not a
    // headed chunk of a known version changes nothing (false).
    bool ApplyPreset(const PresetEntry& entry, bool isFactory);
    // Saves the current state as the user preset `name` and makes it the
    // current preset. False, the current preset unchanged, when it could not
    // be written (no presets folder, no free file, a name that is not UTF-8).
    bool SaveUserPreset(const std::string& name);
    // Loads the user preset `name` (its own file, also one renamed by hand);
    // false when none is found or it does not apply.
    bool LoadUserPreset(const std::string& name);
    // Deletes the user preset `name`; when it was the current one there is no
    // current preset any more. False when no file was removed.
    bool DeleteUserPreset(const std::string& name);
    // Applies the first factory preset of exactly this name; false for none.
    bool LoadFactoryPreset(const std::string& name);
    // The current plain value of every parameter, in ParameterIndex order.
    std::vector<double> ParameterValues() const;
    // The values now become the snapshot; the preset counts as unmodified.
    void TakeParameterSnapshot();
    // The idle routine's rule: while a current preset is unmodified, a value
    // that moved from its snapshot by more than max(|v|, 1) x 1e-6 marks it
    // modified (until the next snapshot). True when it did so now.
    bool UpdatePresetModified();
    // The window scale now: the open editor's width (the design width at its
    // draw scale, truncated) / 542; without an editor the framework's width /
    // (screen scale x 542); 1 when neither is known.
    float CurrentWindowScale() const;
    // The current preset; empty name = none. Not part of the saved state.
    std::string presetName;
    bool presetIsFactory = false;
    // The parameter values when the current preset was applied or saved.
    std::vector<double> parameterSnapshot;
    bool presetModified = false;
    // The presets for our own test host (IQuelmarPresets).
    PresetsExtension presetsExtension{*this};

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
    // The open editor's controls: laid out again, all redrawn, the text of
    // the text control `tag` set (false when the editor has none). UI
    // thread; nothing without an editor (morvelt_defeedback_ui.cpp).
    void RebuildEditorControls();
    void RedrawEditorControls();
    bool SetEditorText(int tag, std::string_view text);
    bool EditorHasText(int tag);
    // A retarget asked for off the UI thread (a state recall on the host's
    // loader thread); the idle routine runs it.
    fw::DeferredUiRequest saturationRetarget;
    // The title the idle routine last produced (track number and name);
    // empty: the editor shows "QUELMAR".
    std::string titleText;
    // The title's full rectangle at the current layout scale, written by the
    // layout.
    fw::Rect titleRect;

    // --- idle routine (morvelt_defeedback_idle.cpp; UI thread) ---
    // The host track's colour (0xRRGGBB) at the last poll, -1 for none.
    std::int32_t lastTrackColour = -1;
    // The status line as last written into the editor.
    std::string statusText;
    // The status line being composed (its storage is kept between ticks).
    std::string statusScratch;
    // Set by the layout when it built the editor's controls: the next tick
    // writes the whole status line even when the text is unchanged.
    bool editorControlsBuilt = false;
    // The feedback reducer's DetectionEnabled as the last set-up left it,
    // for the UI thread.
    std::atomic<bool> feedbackDetectionEnabled{true};

    // --- update check ---
    // The instance's update check; the editor's update pill and the settings
    // menu read it through a plain pointer (the instance outlives its
    // editor). The worker's job holds its own reference.
    std::shared_ptr<updates::UpdateCheck> updateCheck;
    // The background thread that runs the update job. Declared after the
    // check so that it is stopped and joined first; its stop hook abandons a
    // download in progress, so closing an instance never waits on the
    // network.
    std::optional<updates::UpdateWorker> updateWorker;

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
