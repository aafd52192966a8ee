#pragma once
// One instance of a plug-in class, set up and torn down in the order a DAW
// uses:
//   create component -> initialize(host context) -> find the edit controller
//   (the component itself, or the class it names, initialised and connected)
//   -> setComponentHandler -> setBusArrangements + activateBus
//   -> setupProcessing -> setActive(true) -> setProcessing(true)
//   ... process ...
//   setProcessing(false) -> setActive(false) -> terminate -> release.
// Each step is also callable on its own, so tests can take them out of order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_context.h"
#include "plugin_module.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt::testhost {

struct ParameterDescription {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    std::int32_t stepCount = 0;
    double defaultNormalized = 0;
    std::int32_t unitId = 0;
    std::int32_t flags = 0;
};

class PluginInstance {
public:
    // Creates and initialises one instance of `cls`; null with `error` set
    // when the factory, the component or its controller fails.
    static std::unique_ptr<PluginInstance> Create(PluginModule& module, const ClassInfo& cls, HostContext& context,
                                                  ComponentHandler* handler, std::string* error = nullptr);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* Component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* Processor() const { return processor_; }
    Steinberg::Vst::IEditController* Controller() const { return controller_; }
    bool SingleComponent() const { return !separateController_; }

    // Main input and output bus with the given channel counts (1 = mono,
    // 2 = stereo, others as the speaker arrangement of that many channels);
    // activates both buses when accepted. Returns setBusArrangements' result.
    Steinberg::tresult SetChannels(int inputChannels, int outputChannels);
    Steinberg::tresult ActivateBuses(bool state);
    Steinberg::tresult Setup(double sampleRate, int maxBlock, int symbolicSampleSize,
                             int processMode = Steinberg::Vst::kRealtime);
    Steinberg::tresult SetActive(bool state);
    Steinberg::tresult SetProcessing(bool state);
    // The whole start sequence; false (with `error`) on the first failing step.
    bool Start(double sampleRate, int maxBlock, int symbolicSampleSize, int channels, std::string* error = nullptr);
    // setProcessing(false) and setActive(false) when they are on.
    void Stop();
    bool Active() const { return active_; }
    bool Processing() const { return processing_; }

    std::vector<ParameterDescription> Parameters() const;
    // A parameter by its position in the controller's list ("3"), by its ID
    // ("#65536"), or by its title (exact, then ignoring case).
    std::optional<Steinberg::Vst::ParamID> FindParameter(const std::string& key) const;
    double PlainToNormalized(Steinberg::Vst::ParamID id, double plain) const;
    double NormalizedToPlain(Steinberg::Vst::ParamID id, double normalized) const;
    std::optional<double> TextToNormalized(Steinberg::Vst::ParamID id, const std::string& text) const;
    std::string DisplayText(Steinberg::Vst::ParamID id, double normalized) const;
    double Normalized(Steinberg::Vst::ParamID id) const;
    // The host telling the controller about a value it also sends to the
    // processor (automation read, a host-generic editor).
    Steinberg::tresult SetNormalized(Steinberg::Vst::ParamID id, double normalized);

    // IComponent::getState into a fresh memory stream; `result` receives the
    // call's result.
    std::vector<std::uint8_t> GetState(Steinberg::tresult* result = nullptr) const;
    // IComponent::setState from the bytes (and setComponentState on a
    // separate controller).
    Steinberg::tresult SetState(const std::vector<std::uint8_t>& bytes);

private:
    PluginInstance() = default;

    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    bool separateController_ = false;
    bool connected_ = false;
    bool active_ = false;
    bool processing_ = false;
};

}  // namespace morvelt::testhost
