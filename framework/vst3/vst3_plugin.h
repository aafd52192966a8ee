#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "framework/host_callbacks.h"
#include "framework/plugin_base.h"
#include "framework/vst3/com_object.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt::fw {

class IdleTimer;

namespace detail {

// IComponent and IEditController both declare getState/setState with the
// same signature; a class deriving from both could only override them
// together. These shims route each interface's pair to its own name so the
// component keeps the state and the controller's pair stays empty.
class ComponentStateShim : public Steinberg::Vst::IComponent {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return SetComponentState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return GetComponentState(state); }
    virtual Steinberg::tresult SetComponentState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult GetComponentState(Steinberg::IBStream* state) = 0;
};

class ControllerStateShim : public Steinberg::Vst::IEditController {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return SetControllerState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return GetControllerState(state); }
    virtual Steinberg::tresult SetControllerState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult GetControllerState(Steinberg::IBStream* state) = 0;
};

}  // namespace detail

// The VST3 face of one plug-in instance: a single component that is at once
// the audio component, the audio processor and the edit controller (there is
// no separate controller class and no connection point). It owns the
// PluginBase and translates the host's calls into its hooks; see
// framework/plugin_base.h for the lifecycle and threads.
//
// What the host sees:
//  - buses: one audio input and one audio output, in the layouts of the
//    plug-in's channel I/O string (mono->mono and stereo->stereo for
//    "1-1 2-2"); other arrangements are refused. Stereo by default, both
//    active.
//  - 32- and 64-bit processing; latency from the configuration; no tail.
//  - parameters: the plug-in's parameters with ID = index, followed by the
//    host bypass (ID kBypassParamId, "Bypass", list "off"/"on",
//    kIsBypass | kCanAutomate | kIsList). While the bypass is on, process()
//    copies input to output and the plug-in is not called.
//  - state: the plug-in's chunk plus an int32 bypass word (see PluginBase).
//    setState reads at most kMaxStateBytes; a longer stream is refused
//    untouched. The controller's own getState/setState carry nothing.
//  - initialize: the first successful call (through the component or the
//    controller interface) reaches PluginBase::AttachToHost; further calls
//    answer kResultOk until terminate, which calls
//    PluginBase::DetachFromHost and releases the host's objects.
//  - channel context (IInfoListener): name, index and colour, kept for the
//    plug-in (PluginBase::GetChannelContext); keys the host leaves out keep
//    their previous values.
//  - the dirty mark (PluginBase::MarkHostDirty) is IComponentHandler2::
//    setDirty(true) on the component handler, when the host offers it.
//  - editor: createView("editor") makes the toolkit's EditorView
//    (framework/vst3/editor_view.h) on the plug-in's editor hooks; null
//    for other names, when the plug-in installed no hooks, or while an
//    editor is open. The view holds a reference on this component; while it
//    is open, its host frame's run loop drives the idle timer when no other
//    run loop is known.
//  - no program lists, root unit only.
//
// Every entry point catches every exception; process() neither allocates
// nor locks.
class Vst3Plugin final : public detail::ComponentStateShim,
                         public Steinberg::Vst::IAudioProcessor,
                         public detail::ControllerStateShim,
                         public Steinberg::Vst::IProcessContextRequirements,
                         public Steinberg::Vst::ChannelContext::IInfoListener,
                         private HostCallbacks {
public:
    static constexpr Steinberg::Vst::ParamID kBypassParamId = 65536;
    // Period of the idle timer that calls PluginBase::IdleTick.
    static constexpr Steinberg::uint32 kIdlePeriodMs = 20;
    // The largest state stream setState reads.
    static constexpr int kMaxStateBytes = 1 << 20;

    // Takes ownership of the plug-in; starts with one reference.
    explicit Vst3Plugin(std::unique_ptr<PluginBase> plugin);

    PluginBase& Plugin() noexcept { return *plugin_; }

    // For the editor view: the host frame's run loop drives the idle timer
    // while the editor is open, when no other run loop is known. Attaching
    // while the timer already runs changes nothing; detaching stops it only
    // when it runs on a frame's loop.
    void AttachFrameRunLoop(Steinberg::IPlugFrame* frame);
    void DetachFrameRunLoop();
    bool IdleTimerRunning() const noexcept;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase (shared by the component and the controller)
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult SetComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult GetComponentState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult SetControllerState(Steinberg::IBStream* state) override;
    Steinberg::tresult GetControllerState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

private:
    ~Vst3Plugin();
    friend class ReferenceCount;

    // HostCallbacks
    void BeginEdit(int paramIndex) override;
    void PerformEdit(int paramIndex, double normalized) override;
    void EndEdit(int paramIndex) override;
    void MarkDirty() override;
    Steinberg::FUnknown* ComponentHandler() const override { return componentHandler_; }
    Steinberg::tresult InitializeFramework(Steinberg::FUnknown* context) override;

    enum class RunLoopSource { None, Factory, Initialize, Frame };

    IdleTimer* MakeIdleTimer();
    bool StartIdleTimer(Steinberg::FUnknown* source, RunLoopSource kind);
    void StopIdleTimer();
    void UpdateConnectedChannels() noexcept;
    int ArrangementChannels(Steinberg::Vst::SpeakerArrangement arr) const noexcept;
    void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes) noexcept;
    void Process64(Steinberg::Vst::ProcessData& data, int nFrames);
    void Process32(Steinberg::Vst::ProcessData& data, int nFrames);
    template <typename Sample>
    void CopyInputToOutput(Steinberg::Vst::ProcessData& data, int nFrames) noexcept;
    template <typename Sample>
    void SilenceOutputs(Steinberg::Vst::ProcessData& data, int nFrames) noexcept;

    static constexpr int kMaxChannels = 2;

    ReferenceCount refCount_;
    std::unique_ptr<PluginBase> plugin_;

    Steinberg::FUnknown* hostContext_ = nullptr;
    Steinberg::Vst::IComponentHandler* componentHandler_ = nullptr;
    bool initialized_ = false;
    IdleTimer* idleTimer_ = nullptr;
    RunLoopSource runLoopSource_ = RunLoopSource::None;

    Steinberg::Vst::SpeakerArrangement inputArrangement_ = Steinberg::Vst::SpeakerArr::kStereo;
    Steinberg::Vst::SpeakerArrangement outputArrangement_ = Steinberg::Vst::SpeakerArr::kStereo;
    bool inputActive_ = true;
    bool outputActive_ = true;

    // Processing: set up by setupProcessing, used by process().
    bool setupDone_ = false;
    int capacity_ = 0;                  // frames per channel of the buffers below
    std::vector<double> zeroBuffer_;    // capacity_
    std::vector<double> inputScratch_;  // kMaxChannels x capacity_
    std::vector<double> outputScratch_; // kMaxChannels x capacity_
};

}  // namespace morvelt::fw
