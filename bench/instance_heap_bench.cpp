// The heap that instances hold: 1 and 10 factory instances, each set up for
// stereo 48 kHz in blocks of 512 and processing, as a session with that many
// vocal tracks has them. Counters, from the heap in use (malloc'd and mmap'd
// blocks, mallinfo2): heap_MB with the instances alive, over the heap at
// start; per_instance_MB, what each instance holds of its own; module_MB,
// what stays once they are released (the shared model and its panel copy,
// the factory). SharedModel is the heap of the module's model alone (the
// coefficient set and its panel copy, held once for all instances).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <vector>

#include "plugin/band_gain_model.h"
#include "plugin/model_resource_lookup.h"
#include "plugin/plugin_factory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

IComponent* MakeInstance() {
    IPluginFactory* factory = morvelt::QuelmarPluginFactory();
    void* obj = nullptr;
    factory->createInstance(reinterpret_cast<const char*>(morvelt::PluginClassId()),
                            reinterpret_cast<const char*>(&IComponent::iid.toTUID()[0]), &obj);
    factory->release();
    auto* component = static_cast<IComponent*>(obj);
    IAudioProcessor* processor = nullptr;
    component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    component->initialize(nullptr);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    processor->setBusArrangements(&stereo, 1, &stereo, 1);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(true);
    processor->setProcessing(true);
    processor->release();
    return component;
}

void Release(IComponent* component) {
    IAudioProcessor* processor = nullptr;
    component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    processor->setProcessing(false);
    processor->release();
    component->setActive(false);
    component->terminate();
    component->release();
}

// Before any instance (and so before the module read its model).
const std::size_t gHeapAtStart = HeapInUse();

void InstanceHeap(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<IComponent*> instances;
    instances.reserve(count);
    std::size_t withInstances = 0, afterRelease = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) instances.push_back(MakeInstance());
        withInstances = HeapInUse();
        state.PauseTiming();
        for (IComponent* c : instances) Release(c);
        instances.clear();
        afterRelease = HeapInUse();
        state.ResumeTiming();
    }
    const double mb = 1e-6;
    state.counters["heap_MB"] = static_cast<double>(withInstances - gHeapAtStart) * mb;
    state.counters["per_instance_MB"] =
        static_cast<double>(withInstances - afterRelease) * mb / static_cast<double>(count);
    state.counters["module_MB"] = static_cast<double>(afterRelease - gHeapAtStart) * mb;
}

void SharedModel(benchmark::State& state) {
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        // A fresh read, as the module makes once (its own copy is cached).
        morvelt::BandGainModel model =
            morvelt::ReadBandGainModel(morvelt::LocateBandGainModel(morvelt::ModuleModelSearch()));
        held = HeapInUse() - before;
        benchmark::DoNotOptimize(model.weights.get());
        state.SetLabel(model.weights != nullptr && model.panels != nullptr ? "model read" : "NO MODEL");
    }
    state.counters["heap_MB"] = static_cast<double>(held) / 1e6;
}

BENCHMARK(SharedModel)->Unit(benchmark::kMillisecond);
BENCHMARK(InstanceHeap)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
