/*
 * Builds a plug-in instance from a factory class, drives its start and stop, and passes parameters
 * and state between host and plug-in. Create fills the object in stages, and the destructor tears
 * down whatever part was reached, so it tests pointers and flags. The three interface pointers
 * each own one reference, even when component and controller are the same object. Bus layout and
 * setup must come before activation, and processing is switched on last and off first. Parameter
 * calls go to the controller, while state is read from the component and, on loading, also given
 * to a separate controller.
 */
#include "plugin_instance.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "host_object.h"
#include "memory_stream_bytes.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "text.h"

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

Vst::SpeakerArrangement ArrangementFor(int channels) {
    switch (channels) {
        case 0: return Vst::SpeakerArr::kEmpty;
        case 1: return Vst::SpeakerArr::kMono;
        case 2: return Vst::SpeakerArr::kStereo;
        case 3: return Vst::SpeakerArr::k30Cine;
        case 4: return Vst::SpeakerArr::k40Music;
        case 5: return Vst::SpeakerArr::k50;
        case 6: return Vst::SpeakerArr::k51;
        default: return Vst::SpeakerArr::k71Cine;
    }
}

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// from_chars stops at the first character it cannot use, so the end check is what rejects trailing
// text: "12" gives 12, "12 dB" gives nothing. A number too large for long long sets ec and gives
// nothing either.
std::optional<long long> WholeNumber(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(PluginModule& module, const ClassInfo& cls, HostContext& context,
                                                       ComponentHandler* handler, std::string* error) {
    if (!module.Factory()) {
        SetError(error, "module not loaded: " + module.Error());
        return nullptr;
    }
    std::unique_ptr<PluginInstance> self(new PluginInstance());
    TUID cid;
    std::memcpy(cid, cls.classId.data(), sizeof cid);
    TUID componentIid;
    Vst::IComponent::iid.toTUID(componentIid);
    void* obj = nullptr;
    if (module.Factory()->createInstance(reinterpret_cast<FIDString>(cid), reinterpret_cast<FIDString>(componentIid),
                                         &obj) != kResultOk ||
        !obj) {
        SetError(error, "the factory created no component for class \"" + cls.name + "\"");
        return nullptr;
    }
    self->component_ = static_cast<Vst::IComponent*>(obj);
    if (self->component_->initialize(&context) != kResultOk) {
        SetError(error, "IComponent::initialize failed");
        // Released by hand and cleared, so that the destructor does not call terminate on a
        // component that never initialised.
        self->component_->release();
        self->component_ = nullptr;
        return nullptr;
    }
    self->processor_ = QueryInterfaceOf<Vst::IAudioProcessor>(self->component_);
    if (!self->processor_) {
        SetError(error, "the component is no IAudioProcessor");
        return nullptr;  // the destructor terminates and releases the component
    }

    // A component that also implements the controller answers here with a further reference;
    // separateController_ stays false, so the destructor releases that reference but leaves
    // terminate to the component.
    self->controller_ = QueryInterfaceOf<Vst::IEditController>(self->component_);
    if (!self->controller_) {
        TUID controllerId;
        if (self->component_->getControllerClassId(controllerId) == kResultOk) {
            TUID controllerIid;
            Vst::IEditController::iid.toTUID(controllerIid);
            void* c = nullptr;
            if (module.Factory()->createInstance(reinterpret_cast<FIDString>(controllerId),
                                                 reinterpret_cast<FIDString>(controllerIid), &c) == kResultOk &&
                c) {
                self->controller_ = static_cast<Vst::IEditController*>(c);
                self->separateController_ = true;
                if (self->controller_->initialize(&context) != kResultOk) {
                    SetError(error, "IEditController::initialize failed");
                    return nullptr;
                }
                // The connection points are needed only for the connect calls, so both references
                // go back at once and the destructor asks for them again. If either side has none,
                // connected_ stays false and creation carries on.
                auto* a = QueryInterfaceOf<Vst::IConnectionPoint>(self->component_);
                auto* b = QueryInterfaceOf<Vst::IConnectionPoint>(self->controller_);
                if (a && b) {
                    a->connect(b);
                    b->connect(a);
                    self->connected_ = true;
                }
                if (a) a->release();
                if (b) b->release();
                // A separate controller learns the component's initial state.
                tresult r = kResultOk;
                // The bytes are copied into a second stream, so the controller reads from the
                // start. If getState fails, the controller is told nothing and creation still goes
                // on.
                std::vector<std::uint8_t> state = self->GetState(&r);
                if (r == kResultOk) {
                    MemoryStream* stream = StreamFromBytes(state);
                    self->controller_->setComponentState(stream);
                    stream->release();
                }
            }
        }
    }
    if (!self->controller_) {
        SetError(error, "the plug-in offers no edit controller");
        return nullptr;
    }
    if (handler) self->controller_->setComponentHandler(handler);
    return self;
}

// Also runs when Create gives up halfway. Stop comes first because VST3 wants a component inactive
// before terminate; the component itself goes last, since the controller and the connection may
// still refer to it.
PluginInstance::~PluginInstance() {
    Stop();
    if (controller_) controller_->setComponentHandler(nullptr);
    if (connected_) {
        auto* a = QueryInterfaceOf<Vst::IConnectionPoint>(component_);
        auto* b = QueryInterfaceOf<Vst::IConnectionPoint>(controller_);
        if (a && b) {
            a->disconnect(b);
            b->disconnect(a);
        }
        if (a) a->release();
        if (b) b->release();
    }
    if (controller_) {
        // In the single-component case this would terminate the same object twice, here and below
        // through component_.
        if (separateController_) controller_->terminate();
        controller_->release();
    }
    if (processor_) processor_->release();
    if (component_) {
        component_->terminate();
        component_->release();
    }
}

tresult PluginInstance::SetChannels(int inputChannels, int outputChannels) {
    Vst::SpeakerArrangement in = ArrangementFor(inputChannels);
    Vst::SpeakerArrangement out = ArrangementFor(outputChannels);
    const tresult r = processor_->setBusArrangements(&in, 1, &out, 1);
    if (r == kResultOk) ActivateBuses(true);
    return r;
}

// Touches only bus 0 of each direction and skips a direction without audio buses, so an instrument
// with no input can still succeed. Both calls are made even if the first fails, and the first
// failure is returned: input refused and output accepted gives the input's result.
tresult PluginInstance::ActivateBuses(bool state) {
    tresult r = kResultOk;
    if (component_->getBusCount(Vst::kAudio, Vst::kInput) > 0)
        r = component_->activateBus(Vst::kAudio, Vst::kInput, 0, state);
    if (component_->getBusCount(Vst::kAudio, Vst::kOutput) > 0) {
        const tresult r2 = component_->activateBus(Vst::kAudio, Vst::kOutput, 0, state);
        if (r == kResultOk) r = r2;
    }
    return r;
}

tresult PluginInstance::Setup(double sampleRate, int maxBlock, int symbolicSampleSize, int processMode) {
    // ProcessSetup is filled by position, in the reverse order of this method's parameters.
    // Swapped integers would compile without complaint.
    Vst::ProcessSetup setup{processMode, symbolicSampleSize, maxBlock, sampleRate};
    return processor_->setupProcessing(setup);
}

tresult PluginInstance::SetActive(bool state) {
    const tresult r = component_->setActive(state);
    if (r == kResultOk) active_ = state;
    return r;
}

tresult PluginInstance::SetProcessing(bool state) {
    const tresult r = processor_->setProcessing(state);
    // Hosts do not stop on a refusal here: the SDK's own processors answer
    // kNotImplemented and process all the same.
    processing_ = state;
    return r;
}

// VST3 fixes the order: arrangement and setup belong to the inactive state, and setProcessing
// follows setActive(true). A failing step returns at once without undoing earlier ones; active_
// and processing_ are set only by the last two steps.
bool PluginInstance::Start(double sampleRate, int maxBlock, int symbolicSampleSize, int channels, std::string* error) {
    if (SetChannels(channels, channels) != kResultOk) {
        SetError(error,
                 "the plug-in refused " + std::to_string(channels) + " in, " + std::to_string(channels) + " out");
        return false;
    }
    if (processor_->canProcessSampleSize(symbolicSampleSize) != kResultOk) {
        SetError(error, symbolicSampleSize == Vst::kSample64 ? "the plug-in cannot process 64-bit"
                                                             : "the plug-in cannot process 32-bit");
        return false;
    }
    if (Setup(sampleRate, maxBlock, symbolicSampleSize) != kResultOk) {
        SetError(error, "setupProcessing failed");
        return false;
    }
    if (SetActive(true) != kResultOk) {
        SetError(error, "setActive(true) failed");
        return false;
    }
    SetProcessing(true);
    return true;
}

// Calls the interfaces directly and clears both flags whatever they answer, so a second Stop does
// nothing. Processing must go off before the component is deactivated.
void PluginInstance::Stop() {
    if (processing_ && processor_) processor_->setProcessing(false);
    processing_ = false;
    if (active_ && component_) component_->setActive(false);
    active_ = false;
}

std::vector<ParameterDescription> PluginInstance::Parameters() const {
    std::vector<ParameterDescription> out;
    const int32 n = controller_->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        Vst::ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk) continue;
        ParameterDescription d;
        d.id = info.id;
        d.title = ToUtf8(info.title, 128);
        d.shortTitle = ToUtf8(info.shortTitle, 128);
        d.units = ToUtf8(info.units, 128);
        d.stepCount = info.stepCount;
        d.defaultNormalized = info.defaultNormalizedValue;
        d.unitId = info.unitId;
        d.flags = info.flags;
        out.push_back(d);
    }
    return out;
}

std::optional<Vst::ParamID> PluginInstance::FindParameter(const std::string& key) const {
    const std::vector<ParameterDescription> params = Parameters();
    // The form of the key decides the lookup and there is no falling back: "#gain" is not tried as
    // a title, and with five parameters "7" finds nothing even if one is titled 7.
    if (!key.empty() && key[0] == '#') {
        if (auto id = WholeNumber(key.substr(1))) {
            for (const auto& p : params)
                if (p.id == static_cast<Vst::ParamID>(*id)) return p.id;
        }
        return std::nullopt;
    }
    if (auto index = WholeNumber(key)) {
        if (*index >= 0 && static_cast<std::size_t>(*index) < params.size())
            return params[static_cast<std::size_t>(*index)].id;
        return std::nullopt;
    }
    for (const auto& p : params)
        if (p.title == key) return p.id;
    // A separate pass, so that an exact title later in the list wins over an earlier one that
    // differs only in case: with "gain" before "Gain", the key "Gain" finds the second.
    for (const auto& p : params)
        if (SameLetters(p.title, key)) return p.id;
    return std::nullopt;
}

double PluginInstance::PlainToNormalized(Vst::ParamID id, double plain) const {
    return controller_->plainParamToNormalized(id, plain);
}

double PluginInstance::NormalizedToPlain(Vst::ParamID id, double normalized) const {
    return controller_->normalizedParamToPlain(id, normalized);
}

std::optional<double> PluginInstance::TextToNormalized(Vst::ParamID id, const std::string& text) const {
    Vst::String128 wide{};
    CopyToString128(text, wide);
    Vst::ParamValue value = 0;
    if (controller_->getParamValueByString(id, wide, value) != kResultOk) return std::nullopt;
    return value;
}

std::string PluginInstance::DisplayText(Vst::ParamID id, double normalized) const {
    Vst::String128 wide{};
    if (controller_->getParamStringByValue(id, normalized, wide) != kResultOk) return {};
    return ToUtf8(wide, 128);
}

double PluginInstance::Normalized(Vst::ParamID id) const { return controller_->getParamNormalized(id); }

tresult PluginInstance::SetNormalized(Vst::ParamID id, double normalized) {
    return controller_->setParamNormalized(id, normalized);
}

std::vector<std::uint8_t> PluginInstance::GetState(tresult* result) const {
    MemoryStream* stream = new MemoryStream();
    const tresult r = component_->getState(stream);
    // Whatever the component wrote before failing is still returned, so a partial state can be
    // told from a good one only through result.
    if (result) *result = r;
    std::vector<std::uint8_t> bytes = BytesOf(*stream);
    stream->release();
    return bytes;
}

tresult PluginInstance::SetState(const std::vector<std::uint8_t>& bytes) {
    MemoryStream* stream = StreamFromBytes(bytes);
    const tresult r = component_->setState(stream);
    if (separateController_) {
        // The component's reading may have moved the position, and the controller must see the
        // same bytes from the start.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(stream);
    }
    stream->release();
    return r;
}

}  // namespace morvelt::testhost
