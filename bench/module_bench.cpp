// One second of stereo 48 kHz audio through the module, block by block, as a
// host drives it (factory instance, setupProcessing, process), at 32, 128 and
// 1024 frames per block in 32- and 64-bit; beside it the plain copy of the
// same buffers, so the module's cost reads as a multiple of a copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/plugin_factory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kRate = 48000;
constexpr int kFrames = kRate;  // one second

// Planar test signal: 220 Hz on the left and 330 Hz on the right, each with a quieter 3100 Hz
// tone. The amplitudes 0.4 and 0.1 keep the sum within ±0.5.
template <typename Sample>
struct Stereo {
    std::vector<Sample> in[2];
    std::vector<Sample> out[2];
    Stereo() {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            out[c].resize(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                in[c][i] = static_cast<Sample>(0.4 * std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * i / kRate) +
                                               0.1 * std::sin(2.0 * M_PI * 3100.0 * i / kRate));
            }
        }
    }
};

// Owns one plug-in instance and takes it through the host's life cycle. The constructor must
// finish bus and processing setup before activation, since VST 3 expects both while the component
// is inactive; the destructor undoes the steps in reverse.
class Instance {
public:
    Instance(int32 sampleSize, int maxBlock) {
        IPluginFactory* factory = morvelt::QuelmarPluginFactory();
        void* obj = nullptr;
        // Both IDs are passed as raw bytes behind a character pointer, not as text. Asking for the
        // IComponent interface is what makes the later static_cast of obj valid.
        factory->createInstance(reinterpret_cast<const char*>(morvelt::PluginClassId()),
                                reinterpret_cast<const char*>(&IComponent::iid.toTUID()[0]), &obj);
        factory->release();
        component_ = static_cast<IComponent*>(obj);
        // queryInterface adds a reference of its own, which is why the destructor releases
        // processor_ and component_ separately.
        component_->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor_));
        component_->initialize(nullptr);
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        processor_->setBusArrangements(&stereo, 1, &stereo, 1);
        // maxBlock is a promise to the plug-in: no later process call may carry more frames than
        // this.
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, static_cast<double>(kRate)};
        processor_->setupProcessing(setup);
        component_->setActive(true);
        processor_->setProcessing(true);
    }
    ~Instance() {
        processor_->setProcessing(false);
        component_->setActive(false);
        component_->terminate();
        processor_->release();
        component_->release();
    }
    IAudioProcessor* processor() { return processor_; }

private:
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
};

template <typename Sample>
void Module(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    // The sample width has to agree in three places: the setup given to Instance,
    // symbolicSampleSize, and the buffer pointer set on each bus.
    constexpr int32 size = sizeof(Sample) == 4 ? kSample32 : kSample64;
    Instance instance(size, block);
    Stereo<Sample> audio;
    Sample* in[2];
    Sample* out[2];
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    // The branch not taken is discarded at compile time; it would not compile, because the pointer
    // types of the two buffer members differ.
    if constexpr (sizeof(Sample) == 4) {
        inBus.channelBuffers32 = in;
        outBus.channelBuffers32 = out;
    } else {
        inBus.channelBuffers64 = in;
        outBus.channelBuffers64 = out;
    }
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = size;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    for (auto _ : state) {
        for (int done = 0; done < kFrames; done += block) {
            // The last block may be short. 48000 frames divide evenly by 32 and 128, but at 1024
            // there are 46 full blocks and one of 896.
            const int n = std::min(block, kFrames - done);
            for (int c = 0; c < 2; ++c) {
                // The buses point at the arrays in and out, so changing their entries moves the
                // plug-in along the signal without touching inBus or outBus.
                in[c] = audio.in[c].data() + done;
                out[c] = audio.out[c].data() + done;
            }
            data.numSamples = n;
            instance.processor()->process(data);
        }
        benchmark::DoNotOptimize(audio.out[0].data());
        benchmark::ClobberMemory();
    }
    // Items are frames, so the reported rate divided by 48000 tells how many times faster than
    // real time the module runs.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The baseline walks the same buffers in the same block sizes as Module, so the difference between
// the two is the processing and the call around it.
template <typename Sample>
void Copy(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    Stereo<Sample> audio;
    for (auto _ : state) {
        for (int done = 0; done < kFrames; done += block) {
            const int n = std::min(block, kFrames - done);
            for (int c = 0; c < 2; ++c) {
                std::memcpy(audio.out[c].data() + done, audio.in[c].data() + done, n * sizeof(Sample));
            }
            // Clobbering after each block keeps the compiler from merging or removing the separate
            // copies.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(audio.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Module and Copy take the same block sizes, so rows with equal width and argument can be divided
// directly.
BENCHMARK_TEMPLATE(Module, float)->Name("Module32")->Arg(32)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Copy, float)->Name("Copy32")->Arg(32)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Module, double)->Name("Module64")->Arg(32)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Copy, double)->Name("Copy64")->Arg(32)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
