#pragma once
// Drives IAudioProcessor::process the way a DAW's audio thread does: host
// buffers in the chosen precision, a process context that advances with the
// project time, and per-block parameter change lists.
//
// Every buffer is allocated in the constructor; ProcessBlock and Render
// allocate nothing, so what a test measures around them is the plug-in's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio_buffer.h"
#include "parameter_changes.h"
#include "plugin_instance.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace morvelt::testhost {

enum class Precision { Float32, Float64 };

inline int SymbolicSampleSize(Precision p) {
    return p == Precision::Float64 ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
}

// The sizes of successive blocks: fixed, or random between 1 and a maximum
// (deterministic for a seed). A random plan starts with a block of 1 and one
// of the maximum, and one block in eight after that is again 1 or the maximum,
// so both extremes recur through a render.
class BlockSizes {
public:
    static BlockSizes Fixed(int frames);
    static BlockSizes Random(int maxFrames, std::uint64_t seed);

    int Next();
    int Max() const { return max_; }
    bool IsRandom() const { return random_; }

private:
    BlockSizes(int max, bool random, std::uint64_t seed) : max_(max), random_(random), state_(seed) {}
    std::uint64_t NextRandom();

    int max_;
    bool random_;
    std::uint64_t state_;
    std::uint64_t count_ = 0;
};

// A value the host sends at a frame of the render (normalised, as the
// processor receives it).
struct AutomationPoint {
    std::int64_t frame = 0;
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0;
};

struct RenderTiming {
    double processSeconds = 0;  // wall time spent inside process()
    std::int64_t blocks = 0;
    Steinberg::tresult firstError = Steinberg::kResultOk;  // first result other than kResultOk
};

class ProcessDriver {
public:
    // `bufferFrames` (default maxBlock) sizes the host buffers; a larger value
    // lets a test send blocks longer than it announced.
    ProcessDriver(PluginInstance& instance, int channels, int maxBlock, Precision precision, double sampleRate,
                  int bufferFrames = 0);

    int Channels() const { return channels_; }
    int MaxBlock() const { return maxBlock_; }
    Precision SamplePrecision() const { return precision_; }
    // Whether input and output share the host buffers (an in-place host).
    void SetInPlace(bool inPlace) { inPlace_ = inPlace; }

    // Changes delivered with the next ProcessBlock (cleared after it).
    ParameterChanges& Changes() { return changes_; }

    // One process() call of `frames` frames: `in` and `out` are `Channels()`
    // pointers to double samples (converted to the host precision and back).
    Steinberg::tresult ProcessBlock(const double* const* in, double* const* out, int frames);

    // Renders the whole input, block by block; the automation points (sorted
    // or not) are delivered in the blocks that contain their frames.
    RenderTiming Render(const AudioBuffer& in, AudioBuffer& out, BlockSizes& sizes,
                        std::vector<AutomationPoint> automation = {});

    // The project time of the next block, in samples.
    std::int64_t Position() const { return position_; }

    // Called by Render after every block, outside the timed part, with the
    // project time after the block (e.g. to poll a plug-in the way an editor
    // does). Empty: nothing is called.
    void SetAfterBlock(std::function<void(std::int64_t)> f) { afterBlock_ = std::move(f); }

private:
    PluginInstance& instance_;
    int channels_;
    int maxBlock_;
    int capacity_;
    Precision precision_;
    bool inPlace_ = false;

    std::vector<std::vector<float>> in32_, out32_;
    std::vector<std::vector<double>> in64_, out64_;
    std::vector<float*> inPtr32_, outPtr32_;
    std::vector<double*> inPtr64_, outPtr64_;
    std::vector<const double*> readPtr_;
    std::vector<double*> writePtr_;

    std::function<void(std::int64_t)> afterBlock_;
    ParameterChanges changes_;
    ParameterChanges outputChanges_;
    Steinberg::Vst::ProcessContext context_{};
    std::int64_t position_ = 0;
};

}  // namespace morvelt::testhost
