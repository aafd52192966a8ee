#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/byte_chunk.h"
#include "framework/editor_link.h"
#include "framework/host_callbacks.h"
#include "framework/param.h"
#include "framework/param_editor_delegate.h"
#include "framework/plugin_config.h"
#include "pluginterfaces/base/funknown.h"

namespace morvelt::fw {

class Graphics;  // the editor toolkit's graphics context (framework/graphics)

// Per-instance information that a format wrapper hands to the plug-in's
// constructor. The plug-in passes it on to PluginBase unchanged.
struct InstanceInfo {};

// Who changed a parameter, as reported to PluginBase::UiParameterChanged.
enum class ParamSource {
    Host,    // the host set it through the edit controller
    Ui,      // the editor (or plug-in code acting for it) sent it
    Recall,  // a state or preset was loaded
};

// The plug-in base: what a plug-in derives from. It is independent of the
// plug-in format; the VST3 wrapper (framework/vst3/vst3_plugin.h) owns one
// instance and translates the host's calls into the hooks below.
//
// Lifecycle, in order:
//
//  1. Construction, on the thread the host creates instances on (under the
//     module's creation lock). The derived constructor passes its
//     PluginConfig, declares its parameters (GetParam(i)->InitXxx(...)) and
//     may install the editor hooks. It may allocate and may throw; nothing
//     is processed yet and no host interface is available.
//  2. AttachToHost(context), on the UI thread, when the host initialises the
//     instance. The default calls InitializeFramework(context); an override
//     may look at the host context first and must then call
//     InitializeFramework and return its result. A host may initialise the
//     one object through both its component and its controller interface:
//     after a successful AttachToHost the second call does not reach the
//     plug-in. After terminate (step 5a) the host may initialise it again.
//  3. PrepareProcessing(), on the thread of the host's set-up call: after
//     every processing set-up (SampleRate() and MaxBlockSize() already hold
//     the new values) and whenever the host switches processing off. This is
//     where buffers are sized: it may allocate, but should only do so when
//     the sample rate or maximum block size changed. The host never runs it
//     concurrently with ProcessAudioBlock.
//  4. ProcessAudioBlock(inputs, outputs, nFrames), on the host's audio
//     thread, once per host block (or slice of one; see below), only after
//     the first set-up. Must not allocate, lock, block, do I/O or throw.
//  5. IdleTick(), every 20 ms on the host's UI thread, from the moment the
//     host initialises the instance until it terminates it, with or without
//     an editor. The timer runs on the host's Linux run loop, taken from the
//     context the host gave the module's factory, else from the initialise
//     context, else from the editor's frame while an editor is open. With no
//     run loop from any of these, IdleTick runs only while an editor is open.
//     Editor updates that were asked for on another thread (see "Editor"
//     below) are carried out just before each tick.
//  5a. DetachFromHost(), on the UI thread, when the host terminates the
//     instance, and once more before destruction: the plug-in releases every
//     host object it took in AttachToHost and stops using it, since the host
//     may tear its context down now. Must not throw.
//  5b. The editor, on the UI thread, any number of times between 2 and 5a:
//     the host asks the edit controller for a view ("editor"), which exists
//     only when the constructor installed both editor hooks. Opening it
//     (IPlugView::attached) calls the make-graphics hook, then the layout
//     hook on the new graphics context, sends every parameter's value to
//     the controls and attaches the context as the plug-in's EditorLink
//     (Editor()). Closing it (removed, or the host releasing the view)
//     stops the editor's frame timer (and an idle timer running on the
//     editor's frame), detaches the context, then destroys every control:
//     nothing of the editor runs afterwards. One editor is open at a time;
//     a view keeps the instance alive until the host releases it.
//  6. Destruction, on the UI thread, after the host terminated the
//     instance. The idle timer is stopped before the plug-in object is
//     destroyed, so no IdleTick can run during or after the destructor.
//
// State: SaveState and LoadState run on a host thread of the host's choice
// (typically the UI thread), possibly while the audio thread is processing;
// parameter values are atomic, so the audio thread sees each one either old
// or new. The host's copy of the state is the plug-in's chunk followed by one
// int32 (1 when the host's own bypass is on, else 0); the wrapper appends it
// behind what SaveState wrote and reads it back at the position LoadState
// returns.
//
// Processing buffers: ProcessAudioBlock always gets valid double-precision
// pointers: inputs[0] and inputs[1] (a zeroed buffer where the host gives no
// channel), and outputs[0 .. max(1, NOutChansConnected()) - 1] (scratch
// where the host gives none). The host may pass the same buffer as input and
// output. 32-bit hosts are converted through scratch buffers sized at set-up
// and are processed in slices of at most MaxBlockSize() frames; 64-bit blocks
// are passed through unsliced unless a substitute buffer would be too short.
// nFrames may be 0 (parameter flush). While the host's bypass is on, the
// wrapper copies input to output itself and ProcessAudioBlock is not called.
//
// Parameters: the host's changes are applied before each block, one value per
// parameter (the last point of its queue). Reading Param::Value() is
// lock-free from any thread.
//
// Editor: the base is the toolkit's EditorDelegate (its parameter side read
// from the Params, ParamEditorDelegate), the editor's only way to
// the plug-in (parameters by index, edits, window size). The open editor is
// touched only on the UI thread (the thread that opened it): a host that
// recalls a state on another thread has its parameter values sent to the
// editor's controls just before the next idle tick instead.
//
// Threads in brief: audio thread -> ProcessAudioBlock (and PrepareProcessing
// when the host switches processing off from there); UI thread -> everything
// else, including every editor-related call; UiParameterChanged comes from
// the UI thread too, except for the recall notifications of a state that the
// host restores on another thread. Nothing in the base allocates on the
// audio thread.
class PluginBase : public ParamEditorDelegate {
public:
    using MakeGraphicsFunc = std::function<std::unique_ptr<Graphics>()>;
    using LayoutFunc = std::function<void(Graphics&)>;

    PluginBase(const PluginConfig& config, const InstanceInfo& info);
    ~PluginBase() override;
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // ---------------------------------------------------------------------
    // Hooks the plug-in overrides
    // ---------------------------------------------------------------------

    // Audio thread. See "Processing buffers" above.
    virtual void ProcessAudioBlock(double** inputs, double** outputs, int nFrames) = 0;
    // Set-up calls. See the lifecycle above.
    virtual void PrepareProcessing() {}
    // Appends the plug-in's state to `chunk` (which may already hold bytes);
    // true when it was written. Default: the parameter values
    // (SerializeParams).
    virtual bool SaveState(ByteChunk& chunk) const;
    // Applies a state that starts at `pos`; returns the position after what
    // it consumed (never negative for a non-negative `pos`). Default: the
    // parameter values written by the default SaveState.
    virtual int LoadState(const ByteChunk& chunk, int pos);
    // UI thread, every 20 ms (see above).
    virtual void IdleTick() {}
    // A parameter changed through the editor, the host's edit controller, or
    // a state/preset recall (once per parameter). UI thread, except for a
    // recall on the thread the host restores a state on: an override that
    // touches the editor checks OnUiThread() (framework/graphics/ui_thread.h).
    virtual void UiParameterChanged(int paramIndex, ParamSource source);
    // UI thread: the host initialises the instance. Must call
    // InitializeFramework(context) and return its result.
    virtual Steinberg::tresult AttachToHost(Steinberg::FUnknown* context);
    // UI thread: the host terminates the instance (see the lifecycle).
    virtual void DetachFromHost() noexcept {}
    // UI thread (and LoadState's thread): corrects a proposed editor size in
    // physical pixels; true when it needed no change. The editor's view asks
    // it for the host's proposals (checkSizeConstraint) and for every resize
    // the editor asks for.
    bool ConstrainWindowSize(int& width, int& height) override;
    // UI thread: the host resized the editor's window to this size
    // (IPlugView::onSize).
    void HostWindowResized(int width, int height) override;
    // Any thread: an interface of the plug-in's own that a host asks the
    // component for by identifier, when none of the wrapper's matches. Null
    // when there is none; otherwise the object must count its references on
    // `owner` (the component), on which the wrapper adds the reference it
    // hands out.
    virtual void* QueryPrivateInterface(const Steinberg::TUID /*iid*/, Steinberg::FUnknown* /*owner*/) noexcept {
        return nullptr;
    }

    // ---------------------------------------------------------------------
    // Configuration and parameters
    // ---------------------------------------------------------------------

    const PluginConfig& Config() const noexcept { return config_; }
    // The declared channel layouts ("1-1 2-2" -> {1,1}, {2,2}).
    const std::vector<ChannelIo>& ChannelLayouts() const noexcept { return layouts_; }

    int NParams() const noexcept override { return static_cast<int>(params_.size()); }
    // Null when `index` is out of range.
    Param* GetParam(int index) noexcept;
    const Param* GetParam(int index) const noexcept;

    // The editor's edit gesture for a parameter (UI thread): begin, send one
    // or more values, end. SetParameterFromUi sets the value (a non-finite
    // one is ignored), tells the host and calls UiParameterChanged with
    // ParamSource::Ui.
    void BeginEditFromUi(int paramIndex) override;
    void SetParameterFromUi(int paramIndex, double normalized) override;
    void EndEditFromUi(int paramIndex) override;
    // The host set a parameter through its edit controller (UI thread):
    // sets it, updates the editor, calls UiParameterChanged(Host). False when
    // the index is unknown or the value not finite.
    bool SetParameterFromHost(int paramIndex, double normalized);
    // Sends every parameter's value to the editor's controls. Off the UI
    // thread it is left for RunDeferredEditorWork.
    void SendAllParametersToEditor();

    // Appends every parameter's plain value as a little-endian double.
    bool SerializeParams(ByteChunk& chunk) const;
    // Reads `n` doubles at `pos` (n limited to NParams()) into parameters
    // 0..n-1 and announces a recall for every parameter. Returns the
    // position after them, or -1 (nothing changed) when they do not all lie
    // inside the chunk.
    int UnserializeParams(const ByteChunk& chunk, int pos, int n);
    // Sets parameters 0..n-1 from plain values (each by Param::Set: rounded,
    // limited, non-finite ones ignored), then announces a recall for every
    // parameter (UiParameterChanged(Recall) and the editor's controls).
    void ApplyParamValues(const double* values, int n);

    // ---------------------------------------------------------------------
    // Processing state (set by the wrapper before the calls that need it)
    // ---------------------------------------------------------------------

    double SampleRate() const noexcept { return sampleRate_; }
    int MaxBlockSize() const noexcept { return maxBlockSize_; }
    // Channels the host connects: the bus's channel count while the bus is
    // active, else 0.
    int NInChansConnected() const noexcept { return inputsConnected_.load(std::memory_order_relaxed); }
    int NOutChansConnected() const noexcept { return outputsConnected_.load(std::memory_order_relaxed); }
    // The most input/output channels any declared layout has (2 for "1-1 2-2").
    int NInChansDeclared() const noexcept { return inputsDeclared_; }
    int NOutChansDeclared() const noexcept { return outputsDeclared_; }
    // The host's own bypass switch.
    bool HostBypassed() const noexcept { return hostBypassed_.load(std::memory_order_relaxed); }
    // Transport of the current block (audio thread).
    std::int64_t ProjectTimeSamples() const noexcept { return projectTimeSamples_; }
    bool TransportPlaying() const noexcept { return transportPlaying_; }

    // ---------------------------------------------------------------------
    // Editor
    // ---------------------------------------------------------------------

    // The editor's construction hooks, installed by the plug-in's
    // constructor and called by the editor view when it opens.
    void SetMakeGraphicsFunc(MakeGraphicsFunc f) { makeGraphics_ = std::move(f); }
    void SetLayoutFunc(LayoutFunc f) { layout_ = std::move(f); }
    const MakeGraphicsFunc& GetMakeGraphicsFunc() const noexcept { return makeGraphics_; }
    const LayoutFunc& GetLayoutFunc() const noexcept { return layout_; }

    // The open editor, or null.
    EditorLink* Editor() const noexcept { return editor_.load(std::memory_order_acquire); }
    // The open editor's graphics context, or null (also while the open
    // editor is not one of the toolkit's, as in headless tests). UI thread.
    Graphics* EditorGraphics() const noexcept;
    bool EditorOpen() const noexcept { return Editor() != nullptr; }
    // Of the open editor; 1 when none is open. Any thread: these read a
    // copy the editor keeps up to date on the UI thread, never the editor
    // itself, which the UI thread may be closing.
    float EditorDrawScale() const noexcept;
    float EditorScreenScale() const noexcept;
    // The same, but 0 when no editor is open (one read decides both).
    float OpenEditorDrawScale() const noexcept { return editorDrawScale_.load(std::memory_order_acquire); }
    float OpenEditorScreenScale() const noexcept { return editorScreenScale_.load(std::memory_order_acquire); }
    // The size in physical pixels the editor opens with and the host resizes
    // (starts at the design size).
    int EditorWidth() const noexcept override { return editorWidth_.load(std::memory_order_relaxed); }
    int EditorHeight() const noexcept override { return editorHeight_.load(std::memory_order_relaxed); }
    void SetEditorSize(int width, int height) noexcept override;
    // Sends a message / a value to the control with `ctrlTag`; discarded
    // when no editor is open.
    void SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data);
    void SendControlValue(int ctrlTag, double normalized);

    // ---------------------------------------------------------------------
    // Host services
    // ---------------------------------------------------------------------

    // Asks the host to mark its project as changed (no-op without a host).
    void MarkHostDirty();
    // The host's component handler, without an added reference, or null
    // (the editor opens the host's parameter context menu through it).
    Steinberg::FUnknown* HostComponentHandler() const override {
        return host_ != nullptr ? host_->ComponentHandler() : nullptr;
    }
    // The per-user application-data folder (see framework/user_folder.h).
    std::string UserAppSupportPath() const;
    // The host's channel context (VST3 channel-context info), UI thread.
    struct ChannelContext {
        bool hasName = false;
        std::string name;        // UTF-8
        bool hasIndex = false;
        std::int64_t index = 0;
        // The index as an int, limited to the int range.
        int IndexAsInt() const noexcept {
            constexpr std::int64_t lo = std::numeric_limits<int>::min();
            constexpr std::int64_t hi = std::numeric_limits<int>::max();
            return static_cast<int>(index < lo ? lo : index > hi ? hi : index);
        }
        bool hasColour = false;
        std::uint32_t colour = 0;  // ARGB, alpha in the top byte
    };
    const ChannelContext& GetChannelContext() const noexcept { return channelContext_; }

    // ---------------------------------------------------------------------
    // For format wrappers and headless drivers only
    // ---------------------------------------------------------------------

    void AttachHost(HostCallbacks* host) noexcept { host_ = host; }
    HostCallbacks* Host() const noexcept { return host_; }
    void SetProcessingSetup(double sampleRate, int maxBlockSize) noexcept;
    void SetConnectedChannels(int inputs, int outputs) noexcept;
    void SetHostBypassed(bool on) noexcept { hostBypassed_.store(on, std::memory_order_relaxed); }
    void SetTransport(std::int64_t projectTimeSamples, bool playing) noexcept;
    void AttachEditor(EditorLink* editor) noexcept override;
    void DetachEditor() noexcept override;
    void EditorScalesChanged(float drawScale, float screenScale) noexcept override;
    void SetChannelContext(ChannelContext context) { channelContext_ = std::move(context); }
    // UI thread, before every idle tick: the editor updates that were asked
    // for on another thread.
    void RunDeferredEditorWork();

    // ---------------------------------------------------------------------
    // EditorDelegate: the parameters as the editor sees them (UI thread)
    // ---------------------------------------------------------------------

    // GetParam(index): the editor reads the plug-in's own parameters.
    const Param* EditorParam(int index) const override;

protected:
    // The framework's part of initialisation (see AttachToHost).
    Steinberg::tresult InitializeFramework(Steinberg::FUnknown* context);

private:
    void AnnounceRecall();
    void StoreEditorScales(float drawScale, float screenScale) noexcept;

    PluginConfig config_;
    std::vector<ChannelIo> layouts_;
    int inputsDeclared_ = 0;
    int outputsDeclared_ = 0;
    std::vector<Param> params_;

    HostCallbacks* host_ = nullptr;
    double sampleRate_ = 44100.0;
    int maxBlockSize_ = 1024;
    std::atomic<int> inputsConnected_{0};
    std::atomic<int> outputsConnected_{0};
    std::atomic<bool> hostBypassed_{false};
    std::int64_t projectTimeSamples_ = 0;
    bool transportPlaying_ = false;

    MakeGraphicsFunc makeGraphics_;
    LayoutFunc layout_;

    std::atomic<EditorLink*> editor_{nullptr};
    // The open editor's scales for other threads (0 while none is open).
    std::atomic<float> editorDrawScale_{0.0f};
    std::atomic<float> editorScreenScale_{0.0f};
    // A recall off the UI thread left the editor's controls to be updated.
    std::atomic<bool> parameterResendPending_{false};
    std::atomic<int> editorWidth_{0};
    std::atomic<int> editorHeight_{0};
    ChannelContext channelContext_;
};

}  // namespace morvelt::fw
