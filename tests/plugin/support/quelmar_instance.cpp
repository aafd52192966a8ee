/*
 * Creates the plug-in through the module factory, holds one reference to it and shuts it down in
 * the destructor. The interface pointers are casts of that one object and own nothing, so they are
 * valid only as long as this instance. Setup brings the component into the active, processing
 * state that the destructor leaves again.
 */
#include "support/quelmar_instance.h"

#include <cstring>
#include <stdexcept>

#include "plugin/plugin_factory.h"

namespace morvelt::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

QuelmarInstance::QuelmarInstance() {
    IPluginFactory* factory = QuelmarPluginFactory();
    if (factory == nullptr) throw std::runtime_error("no factory");
    TUID iid;
    std::memcpy(iid, IComponent::iid, sizeof iid);
    void* obj = nullptr;
    const tresult r = factory->createInstance(reinterpret_cast<const char*>(PluginClassId()),
                                              reinterpret_cast<const char*>(iid), &obj);
    // Released before the check so that the throw below does not leave the factory reference
    // behind.
    factory->release();
    if (r != kResultOk || obj == nullptr) throw std::runtime_error("createInstance failed");
    component = static_cast<IComponent*>(obj);
    // The interfaces are siblings, and static_cast cannot go from one to another; the way is down
    // to the concrete wrapper and up again.
    wrapper = static_cast<fw::Vst3Plugin*>(component);
    processor = static_cast<IAudioProcessor*>(wrapper);
    controller = static_cast<IEditController*>(wrapper);
    plugin = &static_cast<MorveltDeFeedback&>(wrapper->Plugin());
    component->initialize(nullptr);
}

QuelmarInstance::~QuelmarInstance() {
    if (component != nullptr) {
        // The reverse of Setup's order: processing stops before deactivation, and both come before
        // terminate.
        processor->setProcessing(false);
        component->setActive(false);
        component->terminate();
        component->release();
    }
}

tresult QuelmarInstance::Setup(int32 sampleSize, int32 maxBlock, double sampleRate, int channels) {
    SpeakerArrangement arr = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    processor->setBusArrangements(&arr, 1, &arr, 1);
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
    const tresult r = processor->setupProcessing(setup);
    component->setActive(true);
    processor->setProcessing(true);
    return r;
}

}  // namespace morvelt::testing
