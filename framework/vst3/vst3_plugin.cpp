/*
 * Presents one PluginBase to a VST3 host as a single object that is component, audio processor and
 * edit controller together. For each block, process passes on transport and parameter changes,
 * then runs the plug-in in double precision, using host buffers directly or scratch buffers where
 * they are missing or hold floats. setupProcessing allocates those buffers, so process only writes
 * silence until it has succeeded. Bus activation and arrangements feed UpdateConnectedChannels,
 * which sets how many channels take part. Edits made in the plug-in travel the other way through
 * the component handler, and an idle timer on the UI thread runs deferred work.
 */
#include "framework/vst3/vst3_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "dsp/float_narrow.h"
#if !defined(_WIN32)
#include "framework/vst3/editor_view.h"
#endif
#include "framework/vst3/idle_timer.h"
#include "framework/vst3/utf16.h"
#include "framework/vst3/vst3_factory.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace morvelt::fw {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// AudioBusBuffers keeps the float and double pointer arrays in a union, so Sample must match the
// block's symbolicSampleSize; the wrong one would read the same pointers as another type.
template <typename Sample>
Sample** ChannelBuffers(AudioBusBuffers& bus) noexcept;
template <>
float** ChannelBuffers<float>(AudioBusBuffers& bus) noexcept { return bus.channelBuffers32; }
template <>
double** ChannelBuffers<double>(AudioBusBuffers& bus) noexcept { return bus.channelBuffers64; }

// Channel `c` of the first bus, or null when the host gives none.
template <typename Sample>
Sample* HostChannel(AudioBusBuffers* buses, int32 numBuses, int c) noexcept {
    if (buses == nullptr || numBuses < 1 || c < 0 || c >= buses[0].numChannels) return nullptr;
    Sample** channels = ChannelBuffers<Sample>(buses[0]);
    return channels != nullptr ? channels[c] : nullptr;
}

// Marks each of the first `written` channels of the output bus whose
// `nFrames` samples are all exactly zero as silent; every other channel and
// bus is marked as carrying sound.
template <typename Sample>
void SetSilenceFlags(ProcessData& data, int nFrames, int written) noexcept {
    if (data.outputs == nullptr) return;
    // Cleared for each bus before any early return, so that no flag left by the host can mark a
    // bus silent by mistake.
    for (int32 b = 0; b < data.numOutputs; ++b) data.outputs[b].silenceFlags = 0;
    if (data.numOutputs < 1 || nFrames <= 0) return;
    // The mask has 64 bits, one for each channel, so a shift beyond 63 must not happen. A caller
    // that wrote every channel passes the largest int, and the bus's own channel count then
    // decides.
    const int channels = std::min({written, static_cast<int>(data.outputs[0].numChannels), 64});
    // Bit c stands for channel c: with two channels, a silent first and a sounding second give 1,
    // and two silent ones give 3. A channel without a buffer keeps its bit clear.
    uint64 flags = 0;
    for (int c = 0; c < channels; ++c) {
        const Sample* buffer = HostChannel<Sample>(data.outputs, data.numOutputs, c);
        if (buffer == nullptr) continue;
        bool silent = true;
        for (int i = 0; i < nFrames && silent; ++i) silent = buffer[i] == Sample(0);
        if (silent) flags |= uint64{1} << c;
    }
    data.outputs[0].silenceFlags = flags;
}

void SetSilenceFlags(ProcessData& data, int nFrames, int written, bool is64) noexcept {
    if (is64) SetSilenceFlags<double>(data, nFrames, written); else SetSilenceFlags<float>(data, nFrames, written);
}

// Reads the stream to its end; false when it is longer than `limit` bytes.
// Streams differ in how they report the end (kResultFalse, or kResultOk with
// no bytes), so either ends the read.
bool ReadAll(IBStream* stream, ByteChunk& chunk, int limit) {
    char buffer[4096];
    for (;;) {
        int32 got = 0;
        const tresult r = stream->read(buffer, static_cast<int32>(sizeof buffer), &got);
        if (got > 0) {
            // Checked before the bytes are added, and summed in 64 bits so that the addition
            // cannot overflow. Exactly `limit` bytes are still accepted.
            if (chunk.Size() + static_cast<std::int64_t>(got) > limit) return false;
            // The minimum keeps the copy inside the local buffer even when a stream reports more
            // bytes than it was asked for.
            chunk.PutBytes(buffer, std::min<int32>(got, static_cast<int32>(sizeof buffer)));
        }
        if (r != kResultOk || got <= 0) return true;
    }
}

bool WriteAll(IBStream* stream, const ByteChunk& chunk) {
    int done = 0;
    while (done < chunk.Size()) {
        int32 written = 0;
        const tresult r = stream->write(const_cast<std::uint8_t*>(chunk.Data()) + done,
                                        static_cast<int32>(chunk.Size() - done), &written);
        // A write that succeeds with no bytes counts as a failure; otherwise the loop would never
        // advance. Partial writes are fine and continue at `done`.
        if (r != kResultOk || written <= 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

// Takes ownership of the plug-in, which must not be null. The connected channel counts are set
// here from the default arrangements, so the plug-in has them even if the host never negotiates
// buses.
Vst3Plugin::Vst3Plugin(std::unique_ptr<PluginBase> plugin) : plugin_(std::move(plugin)) {
    plugin_->AttachHost(this);
    UpdateConnectedChannels();
}

Vst3Plugin::~Vst3Plugin() {
    // First of all: no idle tick may reach the plug-in while it is destroyed.
    StopIdleTimer();
    // The run loop may hold a reference of its own, so the timer object can outlive this one. Its
    // callback captures `this`, which is why it had to be stopped before this release.
    if (idleTimer_ != nullptr) idleTimer_->release();
    // A host that never terminated: the plug-in's host objects go before
    // the context they came from.
    plugin_->DetachFromHost();
    if (componentHandler_ != nullptr) componentHandler_->release();
    if (hostContext_ != nullptr) hostContext_->release();
    // The plug-in keeps its callback pointer to this object up to here, so calls it makes while
    // detaching still find a live host object.
    plugin_->AttachHost(nullptr);
}

// ---------------------------------------------------------------------------
// FUnknown

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    // FUnknown and IPluginBase are reachable through several bases of this object, so a cast has
    // to name one path. Going through IComponent each time gives the same FUnknown pointer for
    // every query, which hosts rely on to compare object identity.
    void* found = FindInterface<Offer<FUnknown, IComponent>, Offer<IPluginBase, IComponent>, Offer<IComponent>,
                                Offer<IAudioProcessor>, Offer<IEditController>, Offer<IProcessContextRequirements>,
                                Offer<ChannelContext::IInfoListener>>(this, iid);
    // The plug-in is asked only when none of the interfaces above matched, so it can add
    // interfaces but not replace these.
    if (found == nullptr) found = plugin_->QueryPrivateInterface(iid, static_cast<IComponent*>(this));
    return AnswerQuery(this, found, obj);
}

uint32 PLUGIN_API Vst3Plugin::addRef() { return refCount_.AddRef(); }

uint32 PLUGIN_API Vst3Plugin::release() { return refCount_.Release(this); }

// ---------------------------------------------------------------------------
// IPluginBase

tresult PLUGIN_API Vst3Plugin::initialize(FUnknown* context) {
    // Hosts that see both the component and the controller interface may
    // initialise the single object through each; the second call is a no-op.
    if (initialized_) return kResultOk;
    try {
        // Referenced before the earlier context is released, since both may be the same object
        // after a failed first attempt.
        if (context != nullptr) context->addRef();
        if (hostContext_ != nullptr) hostContext_->release();
        hostContext_ = context;
        const tresult result = plugin_->AttachToHost(context);
        // Set on success only, so that a host can call initialize again after a failure. The
        // context stays referenced in that case until the next attempt, terminate or the
        // destructor releases it.
        if (result == kResultOk) initialized_ = true;
        return result;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
}

tresult Vst3Plugin::InitializeFramework(FUnknown* context) {
    // Parameters and buses exist since construction; what initialisation
    // adds is the idle timer on the host's run loop.
#if defined(_WIN32)
    // Windows has no run-loop interface: a timer of the thread the host
    // initialises on, its UI thread, whose message loop the host pumps.
    if (!IdleTimerRunning()) StartIdleTimer(nullptr, RunLoopSource::Initialize);
    (void)context;
#else
    // The context given to the factory is tried first, then the one given to initialize. When
    // neither has a run loop, initialisation still succeeds and the timer can start later on an
    // editor's frame.
    if (!IdleTimerRunning()) {
        FUnknown* factoryContext = ModuleHostContext();
        const bool started = StartIdleTimer(factoryContext, RunLoopSource::Factory);
        if (factoryContext != nullptr) factoryContext->release();
        if (!started) StartIdleTimer(context, RunLoopSource::Initialize);
    }
#endif
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::terminate() {
    try {
        // Same order as in the destructor: the timer stops first so that no tick meets a
        // half-detached plug-in, and the host context goes last because the plug-in's host objects
        // came from it.
        StopIdleTimer();
        plugin_->DetachFromHost();
        if (componentHandler_ != nullptr) {
            componentHandler_->release();
            componentHandler_ = nullptr;
        }
        if (hostContext_ != nullptr) {
            hostContext_->release();
            hostContext_ = nullptr;
        }
        // Allows a later initialize to run in full again. The timer object itself is kept and
        // reused.
        initialized_ = false;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// ---------------------------------------------------------------------------
// Idle timer

IdleTimer* Vst3Plugin::MakeIdleTimer() {
    // Built on first use and kept until the destructor, so that stopping and starting on another
    // run loop reuses the same object and callback.
    if (idleTimer_ == nullptr) {
        idleTimer_ = IdleTimer::Create([this] {
            try {
                // Both calls share one try block: when the deferred editor work throws, this tick
                // skips IdleTick and the next tick runs both again.
                plugin_->RunDeferredEditorWork();
                plugin_->IdleTick();
            } catch (...) {
            }
        });
    }
    return idleTimer_;
}

#if defined(_WIN32)
bool Vst3Plugin::StartIdleTimer(FUnknown* /*source*/, RunLoopSource kind) {
    // Start replaces a running timer, so a refusal leaves none running and the source is reset to
    // match.
    const bool started = MakeIdleTimer()->Start(kIdlePeriodMs);
    runLoopSource_ = started ? kind : RunLoopSource::None;
    return started;
}
#else
bool Vst3Plugin::StartIdleTimer(FUnknown* source, RunLoopSource kind) {
    // Without a source or a run loop the method returns before touching the timer, so one that
    // already runs keeps going and keeps its recorded source.
    if (source == nullptr) return false;
    Linux::IRunLoop* runLoop = nullptr;
    if (source->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk ||
        runLoop == nullptr) {
        return false;
    }
    const bool started = MakeIdleTimer()->Start(runLoop, kIdlePeriodMs);
    // Drops the reference queryInterface added. A successful Start has taken its own, so the run
    // loop lives as long as the registration.
    runLoop->release();
    // Start has already ended an earlier registration by the time it fails, so None is the true
    // state after a refusal.
    runLoopSource_ = started ? kind : RunLoopSource::None;
    return started;
}
#endif

void Vst3Plugin::StopIdleTimer() {
    if (idleTimer_ != nullptr) idleTimer_->Stop();
    runLoopSource_ = RunLoopSource::None;
}

bool Vst3Plugin::IdleTimerRunning() const noexcept {
    return idleTimer_ != nullptr && idleTimer_->Running();
}

void Vst3Plugin::AttachFrameRunLoop(IPlugFrame* frame) {
    try {
        // An editor's frame is only a fallback: a timer already driven by the factory's or the
        // initialize context keeps its run loop. StartIdleTimer ignores a null frame.
        if (!IdleTimerRunning()) StartIdleTimer(frame, RunLoopSource::Frame);
    } catch (...) {
    }
}

void Vst3Plugin::DetachFrameRunLoop() {
    // Stops only a timer that was borrowed from the editor's frame, since that run loop must not
    // be used once the frame is gone. A timer from another source goes on ticking after the editor
    // closes.
    if (runLoopSource_ == RunLoopSource::Frame) StopIdleTimer();
}

// ---------------------------------------------------------------------------
// IComponent

tresult PLUGIN_API Vst3Plugin::getControllerClassId(TUID /*classId*/) {
    return kNotImplemented;  // single component: the controller is this object
}

tresult PLUGIN_API Vst3Plugin::setIoMode(IoMode /*mode*/) { return kNotImplemented; }

int32 PLUGIN_API Vst3Plugin::getBusCount(MediaType type, BusDirection dir) {
    // One audio bus in each direction and no event buses, so the other bus methods accept index 0
    // only.
    if (type != kAudio) return 0;
    return (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PLUGIN_API Vst3Plugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    try {
        std::memset(&bus, 0, sizeof bus);
        bus.mediaType = kAudio;
        bus.direction = dir;
        // The count follows the arrangement last accepted by setBusArrangements, and does not
        // change when the bus is deactivated.
        bus.channelCount = SpeakerArr::getChannelCount(dir == kInput ? inputArrangement_ : outputArrangement_);
        CopyToUtf16(dir == kInput ? "Input" : "Output", bus.name, 128);
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Plugin::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) {
    // Each input channel leads to the output channel of the same number on the single output bus.
    if (inInfo.mediaType != kAudio || inInfo.busIndex != 0) return kResultFalse;
    outInfo.mediaType = kAudio;
    outInfo.busIndex = 0;
    outInfo.channel = inInfo.channel;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    (dir == kInput ? inputActive_ : outputActive_) = state != 0;
    UpdateConnectedChannels();
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setActive(TBool /*state*/) { return kResultOk; }

void Vst3Plugin::UpdateConnectedChannels() noexcept {
    // An inactive bus counts as having no channels. With stereo on both sides and the input
    // switched off, the plug-in is told 0 in and 2 out. Called after each change to activation or
    // arrangement, as these counts steer the processing methods.
    plugin_->SetConnectedChannels(inputActive_ ? SpeakerArr::getChannelCount(inputArrangement_) : 0,
                                  outputActive_ ? SpeakerArr::getChannelCount(outputArrangement_) : 0);
}

tresult Vst3Plugin::GetComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        ByteChunk chunk;
        if (!plugin_->SaveState(chunk)) return kResultFalse;
        // The bypass state follows the plug-in's own data as a 32-bit little-endian word, so a
        // bypassed plug-in ends its state with the bytes 1, 0, 0, 0. SetComponentState must read
        // in the same order.
        chunk.PutInt32LE(plugin_->HostBypassed() ? 1 : 0);
        return WriteAll(state, chunk) ? kResultOk : kResultFalse;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
}

tresult Vst3Plugin::SetComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        ByteChunk chunk;
        // The whole stream is read before anything is applied, so one that exceeds the limit
        // leaves the plug-in's state as it was.
        if (!ReadAll(state, chunk, kMaxStateBytes)) return kResultFalse;
        const int pos = plugin_->LoadState(chunk, 0);
        // The bypass word sits where the plug-in's reader stopped. What the
        // reader applied stays applied even when the word is missing.
        std::int32_t bypass = 0;
        // A negative position means the plug-in's reader gave none, so there is no place to look
        // for the word. Only 0 and 1 are accepted: a word of 2 leaves the bypass unchanged and
        // makes the call answer kResultFalse.
        const bool haveWord = pos >= 0 && chunk.GetInt32(bypass, pos) >= 0 && (bypass == 0 || bypass == 1);
        if (haveWord) plugin_->SetHostBypassed(bypass == 1);
        // Sent even when the word is missing, because the parameters may have changed and an open
        // editor has to show them.
        plugin_->SendAllParametersToEditor();
        return haveWord ? kResultOk : kResultFalse;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
}

// ---------------------------------------------------------------------------
// IAudioProcessor

int Vst3Plugin::ArrangementChannels(SpeakerArrangement arr) const noexcept {
    // Plain mono and plain stereo only; other speaker sets with the same
    // channel count (e.g. a surround pair) are not what the layouts mean.
    if (arr == SpeakerArr::kMono) return 1;
    if (arr == SpeakerArr::kStereo) return 2;
    // A negative count marks an unsupported arrangement, which setBusArrangements turns into a
    // refusal.
    return -1;
}

tresult PLUGIN_API Vst3Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) {
    if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1) return kResultFalse;
    const int ins = ArrangementChannels(inputs[0]);
    const int outs = ArrangementChannels(outputs[0]);
    if (ins < 0 || outs < 0) return kResultFalse;
    const auto& layouts = plugin_->ChannelLayouts();
    // The pair must be one the plug-in lists: mono in with stereo out looks for {1, 2}. Nothing is
    // stored until each check has passed, so a refusal keeps the previous arrangements.
    if (std::find(layouts.begin(), layouts.end(), ChannelIo{ins, outs}) == layouts.end()) return kResultFalse;
    inputArrangement_ = inputs[0];
    outputArrangement_ = outputs[0];
    UpdateConnectedChannels();
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    arr = dir == kInput ? inputArrangement_ : outputArrangement_;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(int32 symbolicSampleSize) {
    return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Plugin::getLatencySamples() {
    // Limited at zero before the cast, since a negative latency would become a huge unsigned
    // number: -1 would read as 4294967295.
    return static_cast<uint32>(std::max(0, plugin_->Config().latency));
}

uint32 PLUGIN_API Vst3Plugin::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API Vst3Plugin::getProcessContextRequirements() {
    // process reads the playing flag and the sample position from the process context, and no
    // tempo or bar data.
    return IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API Vst3Plugin::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
    // Infinite and NaN rates are refused here along with zero and negative ones, before any buffer
    // or plug-in setting changes.
    if (!std::isfinite(setup.sampleRate) || !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock <= 0) {
        return kInvalidArgument;
    }
    try {
        const int capacity = setup.maxSamplesPerBlock;
        // A change of sample rate alone keeps the buffers. When the block size changes, all three
        // buffers and capacity_ have to change together, because the channel offsets are computed
        // from capacity_.
        if (capacity != capacity_) {
            // Built aside first, so a failed allocation keeps the previous set-up.
            const std::size_t n = static_cast<std::size_t>(capacity);
            // One channel long, as all missing inputs share it. The scratch buffers hold
            // kMaxChannels channels one after another: with a capacity of 512, channel 1 starts at
            // element 512.
            std::vector<double> zero(n, 0.0);
            std::vector<double> in(n * kMaxChannels, 0.0);
            std::vector<double> out(n * kMaxChannels, 0.0);
            // Swapping vectors does not throw, so from here on the new buffers and the new
            // capacity take effect as a whole.
            zeroBuffer_.swap(zero);
            inputScratch_.swap(in);
            outputScratch_.swap(out);
            capacity_ = capacity;
        }
        plugin_->SetProcessingSetup(setup.sampleRate, setup.maxSamplesPerBlock);
        plugin_->PrepareProcessing();
        // Set last, so that a first set-up that throws leaves process on its silent path.
        setupDone_ = true;
        return kResultOk;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Plugin::setProcessing(TBool state) {
    try {
        // Prepares when processing stops, so the plug-in is ready for the next start. A start does
        // nothing more, and before the first set-up there is nothing to prepare.
        if (!state && setupDone_) plugin_->PrepareProcessing();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

void Vst3Plugin::ApplyParameterChanges(IParameterChanges* changes) noexcept {
    if (changes == nullptr) return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of each queue counts, and its offset is not used: points of 0.2, 0.5
        // and 0.9 within one block set 0.9 for the whole block.
        if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        const ParamID id = queue->getParameterId();
        // The bypass has an id of its own and is no Param of the plug-in, so it is handled before
        // the id is taken as an index. Ids from 0x80000000 up would turn negative as an int and
        // are passed over.
        if (id == kBypassParamId) {
            // The finite check belongs here because SetHostBypassed gets only the result of the
            // comparison, and NaN would silently switch the bypass off.
            if (std::isfinite(value)) plugin_->SetHostBypassed(value > 0.5);
        } else if (Param* p = plugin_->GetParam(static_cast<int>(id)); p != nullptr && id < 0x80000000u) {
            p->SetNormalized(value);  // limits to 0..1, ignores non-finite values
        }
    }
}

tresult PLUGIN_API Vst3Plugin::process(ProcessData& data) {
    try {
        if (data.processContext != nullptr) {
            plugin_->SetTransport(data.processContext->projectTimeSamples,
                                  (data.processContext->state & ProcessContext::kPlaying) != 0);
        }
        // Applied before the checks on format and set-up, so that changes arrive even with a block
        // that is not processed. A host may also send a block of no samples just to deliver them.
        ApplyParameterChanges(data.inputParameterChanges);
        const int nFrames = std::max(0, data.numSamples);
        const bool is64 = data.symbolicSampleSize == kSample64;
        if (!is64 && data.symbolicSampleSize != kSample32) return kInvalidArgument;
        // Until the first set-up the scratch and zero buffers are not allocated, so neither
        // Process64 nor Process32 may run.
        if (!setupDone_) {
            // No block routine before the first set-up: silence.
            if (is64) SilenceOutputs<double>(data, nFrames); else SilenceOutputs<float>(data, nFrames);
            // The largest int says that each channel of the bus was written, unlike the normal
            // path, which counts only connected ones.
            SetSilenceFlags(data, nFrames, std::numeric_limits<int>::max(), is64);
            return kNotInitialized;
        }
        // Read after the parameter changes, so a bypass sent with this block takes effect for the
        // whole of it. The plug-in's audio routine does not run while bypassed.
        if (plugin_->HostBypassed()) {
            if (is64) CopyInputToOutput<double>(data, nFrames); else CopyInputToOutput<float>(data, nFrames);
        } else if (is64) {
            Process64(data, nFrames);
        } else {
            Process32(data, nFrames);
        }
        // Processing ran whatever the input (tails, meters); the flags say
        // what it wrote.
        SetSilenceFlags(data, nFrames, plugin_->NOutChansConnected(), is64);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

void Vst3Plugin::Process64(ProcessData& data, int nFrames) {
    // Limited to kMaxChannels because the pointer arrays and scratch buffers have no room for
    // more.
    const int nIn = std::min(plugin_->NInChansConnected(), kMaxChannels);
    const int nOut = std::min(plugin_->NOutChansConnected(), kMaxChannels);
    double* in[kMaxChannels];
    double* out[kMaxChannels];
    bool substituted = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        in[c] = c < nIn ? HostChannel<double>(data.inputs, data.numInputs, c) : nullptr;
        if (in[c] == nullptr) {
            // Missing inputs all point at the same zeros, so the plug-in must treat its inputs as
            // read-only; writing there would be heard in later blocks.
            in[c] = zeroBuffer_.data();
            substituted = true;
        }
        out[c] = c < nOut ? HostChannel<double>(data.outputs, data.numOutputs, c) : nullptr;
        if (out[c] == nullptr) {
            // Missing outputs each get their own scratch channel, so the plug-in can write every
            // output without a null test. What lands there is discarded.
            out[c] = outputScratch_.data() + static_cast<std::size_t>(c) * capacity_;
            substituted = true;
        }
    }
    // Host buffers cover the whole block whatever its length, so without substitutes one call is
    // enough even beyond capacity_.
    if (!substituted || nFrames <= capacity_) {
        plugin_->ProcessAudioBlock(in, out, nFrames);
        return;
    }
    // A substitute buffer holds only capacity_ frames: walk the host's
    // longer block in slices, advancing only the host's own pointers.
    double* hostIn[kMaxChannels];
    double* hostOut[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        // Null now marks a substitute. Its pointer stays at the start of its buffer for every
        // slice, while host pointers move on.
        hostIn[c] = in[c] == zeroBuffer_.data() ? nullptr : in[c];
        const double* scratch = outputScratch_.data() + static_cast<std::size_t>(c) * capacity_;
        hostOut[c] = out[c] == scratch ? nullptr : out[c];
    }
    for (int done = 0; done < nFrames; done += capacity_) {
        // With a capacity of 512, a block of 1200 frames runs as slices of 512, 512 and 176.
        const int len = std::min(capacity_, nFrames - done);
        for (int c = 0; c < kMaxChannels; ++c) {
            if (hostIn[c] != nullptr) in[c] = hostIn[c] + done;
            if (hostOut[c] != nullptr) out[c] = hostOut[c] + done;
        }
        plugin_->ProcessAudioBlock(in, out, len);
    }
}

void Vst3Plugin::Process32(ProcessData& data, int nFrames) {
    const int nIn = std::min(plugin_->NInChansConnected(), kMaxChannels);
    const int nOut = std::min(plugin_->NOutChansConnected(), kMaxChannels);
    float* hostIn[kMaxChannels];
    float* hostOut[kMaxChannels];
    double* in[kMaxChannels];
    double* out[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        // The plug-in works in doubles, so float blocks go through scratch buffers in both
        // directions. Inputs the host does not give read the shared zeros and need no copying.
        hostIn[c] = c < nIn ? HostChannel<float>(data.inputs, data.numInputs, c) : nullptr;
        hostOut[c] = c < nOut ? HostChannel<float>(data.outputs, data.numOutputs, c) : nullptr;
        in[c] = hostIn[c] != nullptr ? inputScratch_.data() + static_cast<std::size_t>(c) * capacity_
                                     : zeroBuffer_.data();
        out[c] = outputScratch_.data() + static_cast<std::size_t>(c) * capacity_;
    }
    int done = 0;
    // The body runs at least once, so a block of no samples still reaches the plug-in with a
    // length of 0, as it does in Process64.
    do {
        const int len = std::min(capacity_, nFrames - done);
        for (int c = 0; c < kMaxChannels; ++c) {
            if (hostIn[c] == nullptr) continue;
            const float* src = hostIn[c] + done;
            // A slice is copied in for all channels before any of its output is written, so a host
            // that uses the same buffers for input and output gets the right result.
            for (int i = 0; i < len; ++i) in[c][i] = src[i];
        }
        plugin_->ProcessAudioBlock(in, out, len);
        for (int c = 0; c < kMaxChannels; ++c) {
            if (hostOut[c] == nullptr) continue;
            float* dst = hostOut[c] + done;
            // The scratch pointers do not move between slices; only the host side is offset by
            // `done`.
            for (int i = 0; i < len; ++i) dst[i] = dsp::NarrowToFloat(out[c][i]);
        }
        done += len;
    } while (done < nFrames);
}

template <typename Sample>
void Vst3Plugin::CopyInputToOutput(ProcessData& data, int nFrames) noexcept {
    const int nIn = plugin_->NInChansConnected();
    const int nOut = plugin_->NOutChansConnected();
    for (int c = 0; c < nOut; ++c) {
        Sample* dst = HostChannel<Sample>(data.outputs, data.numOutputs, c);
        if (dst == nullptr) continue;
        // Outputs without a matching input become silent: with mono in and stereo out, the first
        // output gets the input and the second gets zeros.
        const Sample* src = c < nIn ? HostChannel<Sample>(data.inputs, data.numInputs, c) : nullptr;
        if (src == nullptr) {
            std::fill(dst, dst + nFrames, Sample(0));
        } else if (src != dst) {
            // Buffers that are the same need no copy, and memmove also copes with a partial
            // overlap, where memcpy would be undefined.
            std::memmove(dst, src, static_cast<std::size_t>(nFrames) * sizeof(Sample));
        }
    }
}

template <typename Sample>
void Vst3Plugin::SilenceOutputs(ProcessData& data, int nFrames) noexcept {
    if (data.outputs == nullptr || data.numOutputs < 1) return;
    // Takes the bus's own channel count instead of the connected one, so that each buffer the host
    // gave is cleared.
    for (int c = 0; c < data.outputs[0].numChannels; ++c) {
        Sample* dst = HostChannel<Sample>(data.outputs, data.numOutputs, c);
        if (dst != nullptr) std::fill(dst, dst + nFrames, Sample(0));
    }
}

// ---------------------------------------------------------------------------
// IEditController

tresult PLUGIN_API Vst3Plugin::setComponentState(IBStream* /*state*/) {
    return kResultOk;  // single component: the state was applied by IComponent::setState
}

// The controller keeps no state of its own: parameters and bypass travel in the component state.
// Both calls succeed without touching the stream.
tresult Vst3Plugin::SetControllerState(IBStream* /*state*/) { return kResultOk; }

tresult Vst3Plugin::GetControllerState(IBStream* /*state*/) { return kResultOk; }

int32 PLUGIN_API Vst3Plugin::getParameterCount() { return plugin_->NParams() + 1; }

tresult PLUGIN_API Vst3Plugin::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // The index equal to NParams is valid and means the bypass. With 10 plug-in parameters, 0 to 9
    // are theirs, 10 is the bypass and 11 is refused.
    if (paramIndex < 0 || paramIndex > plugin_->NParams()) return kInvalidArgument;
    try {
        std::memset(&info, 0, sizeof info);
        info.unitId = kRootUnitId;
        if (paramIndex == plugin_->NParams()) {
            // The bypass is listed last but carries a fixed id, so its id does not shift when the
            // number of parameters changes.
            info.id = kBypassParamId;
            CopyToUtf16("Bypass", info.title, 128);
            CopyToUtf16("Bypass", info.shortTitle, 128);
            info.stepCount = 1;
            info.defaultNormalizedValue = 0.0;
            info.flags = ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
            return kResultOk;
        }
        const Param& p = *plugin_->GetParam(paramIndex);
        // Id and index are the same number. Hosts store automation by id, so reordering or
        // inserting parameters would attach saved automation to other ones.
        info.id = static_cast<ParamID>(paramIndex);
        CopyToUtf16(p.Name(), info.title, 128);
        CopyToUtf16(p.Name(), info.shortTitle, 128);
        CopyToUtf16(p.Label(), info.units, 128);
        info.stepCount = p.StepCount();
        info.defaultNormalizedValue = p.DefaultNormalized();
        info.flags = (p.Automatable() ? ParameterInfo::kCanAutomate : 0) | (p.IsList() ? ParameterInfo::kIsList : 0);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Plugin::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    if (string == nullptr || !std::isfinite(valueNormalized)) return kInvalidArgument;
    try {
        if (id == kBypassParamId) {
            // Exactly 0.5 reads as off, the same threshold as in the other bypass conversions.
            CopyToUtf16(valueNormalized > 0.5 ? "on" : "off", string, 128);
            return kResultOk;
        }
        const Param* p = id < 0x80000000u ? plugin_->GetParam(static_cast<int>(id)) : nullptr;
        if (p == nullptr) return kInvalidArgument;
        // Parameters format plain values, so the normalized value is converted first. The
        // parameter's current value is neither used nor changed.
        CopyToUtf16(p->DisplayText(p->FromNormalized(valueNormalized)), string, 128);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr) return kInvalidArgument;
    try {
        const std::string text = Utf16ToUtf8(string, 128);
        if (id == kBypassParamId) {
            // A temporary on/off parameter lends its text parser, so the bypass accepts the same
            // words as the plug-in's own switches. Its plain value needs no conversion, as off and
            // on are 0 and 1 in normalized form too.
            Param bypass;
            bypass.InitBool("Bypass", false);
            double plain = 0.0;
            if (!bypass.TextToValue(text, plain)) return kResultFalse;
            valueNormalized = plain;
            return kResultOk;
        }
        const Param* p = id < 0x80000000u ? plugin_->GetParam(static_cast<int>(id)) : nullptr;
        if (p == nullptr) return kInvalidArgument;
        double plain = 0.0;
        // Text that cannot be parsed leaves valueNormalized as the caller had it.
        if (!p->TextToValue(text, plain)) return kResultFalse;
        valueNormalized = p->ToNormalized(plain);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

ParamValue PLUGIN_API Vst3Plugin::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    if (id == kBypassParamId) return valueNormalized > 0.5 ? 1.0 : 0.0;
    const Param* p = id < 0x80000000u ? plugin_->GetParam(static_cast<int>(id)) : nullptr;
    // The return type has no room for an error, so an unknown id answers 0.0, as in the two
    // methods below.
    return p != nullptr ? p->FromNormalized(valueNormalized) : 0.0;
}

ParamValue PLUGIN_API Vst3Plugin::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (id == kBypassParamId) return plainValue > 0.5 ? 1.0 : 0.0;
    const Param* p = id < 0x80000000u ? plugin_->GetParam(static_cast<int>(id)) : nullptr;
    return p != nullptr ? p->ToNormalized(plainValue) : 0.0;
}

ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(ParamID id) {
    if (id == kBypassParamId) return plugin_->HostBypassed() ? 1.0 : 0.0;
    const Param* p = id < 0x80000000u ? plugin_->GetParam(static_cast<int>(id)) : nullptr;
    return p != nullptr ? p->GetNormalized() : 0.0;
}

tresult PLUGIN_API Vst3Plugin::setParamNormalized(ParamID id, ParamValue value) {
    try {
        if (!std::isfinite(value)) return kInvalidArgument;
        if (id == kBypassParamId) {
            plugin_->SetHostBypassed(value > 0.5);
            return kResultOk;
        }
        // Tested before the cast, as such an id would become a negative index. Unlike process,
        // which skips unknown ids, this call reports them to the host.
        if (id >= 0x80000000u) return kInvalidArgument;
        return plugin_->SetParameterFromHost(static_cast<int>(id), value) ? kResultOk : kInvalidArgument;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Plugin::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler_) return kResultOk;
    // The handler is referenced for as long as it is stored. Null is allowed and removes the old
    // one; edits are then dropped until another is set.
    if (handler != nullptr) handler->addRef();
    if (componentHandler_ != nullptr) componentHandler_->release();
    componentHandler_ = handler;
    return kResultOk;
}

#if defined(_WIN32)
// No editor window on Windows yet: the host shows its generic parameter view.
IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString /*name*/) { return nullptr; }
#else
IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    // The view needs both callbacks to build its window, so a plug-in that lacks either has no
    // editor.
    const PluginBase::MakeGraphicsFunc& makeGraphics = plugin_->GetMakeGraphicsFunc();
    const PluginBase::LayoutFunc& layout = plugin_->GetLayoutFunc();
    // One editor at a time: the plug-in has one EditorLink.
    if (!makeGraphics || !layout || plugin_->EditorOpen()) return nullptr;
    try {
        const PluginConfig& config = plugin_->Config();
        // The view starts with one reference, which passes to the host with the return value.
        auto* view = new EditorView(*plugin_, makeGraphics, layout, config.editorWidth, config.editorHeight);
        // The view reaches the plug-in until the host releases it, whatever
        // the host releases first.
        view->KeepAlive(static_cast<IComponent*>(this));
        // Capturing `this` relies on the KeepAlive reference above, which holds this object for
        // the view's whole life.
        view->SetFrameListener([this](IPlugFrame* frame) {
            // Detaching first moves a timer from the old frame's run loop to the new one. With a
            // null frame it only stops, and a timer from another source is left alone by both
            // calls.
            DetachFrameRunLoop();
            if (frame != nullptr) AttachFrameRunLoop(frame);
        });
        return view;
    } catch (...) {
        return nullptr;
    }
}
#endif

// ---------------------------------------------------------------------------
// IInfoListener

tresult PLUGIN_API Vst3Plugin::setChannelContextInfos(IAttributeList* list) {
    if (list == nullptr) return kInvalidArgument;
    try {
        // Starts from the context known so far, so an attribute the host leaves out keeps its
        // earlier value.
        PluginBase::ChannelContext context = plugin_->GetChannelContext();
        TChar name[256] = {};
        // getString takes the size in bytes, 512 here, while Utf16ToUtf8 below counts 256 units.
        if (list->getString(ChannelContext::kChannelNameKey, name, sizeof name) == kResultOk) {
            context.hasName = true;
            context.name = Utf16ToUtf8(name, 256);
        }
        int64 value = 0;
        if (list->getInt(ChannelContext::kChannelIndexKey, value) == kResultOk) {
            context.hasIndex = true;
            context.index = value;
        }
        if (list->getInt(ChannelContext::kChannelColorKey, value) == kResultOk) {
            context.hasColour = true;
            // The attribute comes as 64 bits, of which the lower 32 are kept as the colour.
            context.colour = static_cast<std::uint32_t>(value);
        }
        plugin_->SetChannelContext(std::move(context));
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// ---------------------------------------------------------------------------
// HostCallbacks (UI thread)

void Vst3Plugin::BeginEdit(int paramIndex) {
    // A parameter's index is its id, so the cast is the whole translation. Without a handler the
    // edit is dropped, here and in the two methods below.
    if (componentHandler_ != nullptr) componentHandler_->beginEdit(static_cast<ParamID>(paramIndex));
}

void Vst3Plugin::PerformEdit(int paramIndex, double normalized) {
    if (componentHandler_ != nullptr) componentHandler_->performEdit(static_cast<ParamID>(paramIndex), normalized);
}

void Vst3Plugin::EndEdit(int paramIndex) {
    if (componentHandler_ != nullptr) componentHandler_->endEdit(static_cast<ParamID>(paramIndex));
}

void Vst3Plugin::MarkDirty() {
    if (componentHandler_ == nullptr) return;
    IComponentHandler2* handler2 = nullptr;
    // IComponentHandler2 is an optional extension, so it is asked for at each call; a host that
    // lacks it is simply not told.
    if (componentHandler_->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&handler2)) ==
            kResultOk &&
        handler2 != nullptr) {
        handler2->setDirty(true);
        // Gives back the reference that queryInterface added; componentHandler_ keeps its own.
        handler2->release();
    }
}

}  // namespace morvelt::fw
