/*
 * Lets a test drive a real PluginBase and read back what reached it. The test sets the public
 * throw flags directly to make a hook fail at a chosen moment, and reads the public counters and
 * vectors afterwards. Saving, loading and attaching go on to the base class unless told to throw,
 * so the framework's own behaviour stays in play.
 */
#pragma once

// A small plug-in for exercising the framework: three parameters (a gain, a
// switch, a three-way list) on "1-1 2-2"; its block routine writes
// out = 0.5 x in on two channels and records what it was handed. Every hook
// can be told to throw.

#include <stdexcept>
#include <vector>

#include "framework/plugin_base.h"

namespace morvelt::testing {

class RecordingPlugin : public fw::PluginBase {
public:
    // Holds the buffer addresses, not the samples, so a test can compare pointers but must not
    // read through them once the buffers are gone.
    struct Call {
        int nFrames;
        const double* in[2];
        double* out[2];
        double param0;
        bool hostBypassed;
    };

    static fw::PluginConfig Config() {
        fw::PluginConfig c;
        // Must match the parameters set up in the constructor, indices 0 to 2.
        c.nParams = 3;
        c.channelIo = "1-1 2-2";
        c.editorWidth = 300;
        c.editorHeight = 200;
        c.latency = 0;
        return c;
    }

    RecordingPlugin() : fw::PluginBase(Config(), fw::InstanceInfo{}) {
        GetParam(0)->InitGain("Gain", 0.0, -24.0, 24.0, 0.1);
        GetParam(1)->InitBool("Switch", false, fw::Param::kFlagCannotAutomate);
        GetParam(2)->InitEnum("Mode", 1, {"A", "B", "C"});
        calls.reserve(1 << 16);
    }

    void ProcessAudioBlock(double** inputs, double** outputs, int nFrames) override {
        if (throwInProcess) throw std::runtime_error("process");
        // Recording stops at the reserved capacity, at least 65536 calls, so push_back never
        // reallocates inside the block routine. Later blocks are still processed.
        if (calls.size() < calls.capacity()) {
            calls.push_back({nFrames, {inputs[0], inputs[1]}, {outputs[0], outputs[1]}, GetParam(0)->Value(), HostBypassed()});
        }
        // Channel 0 is written even when no output is connected, and the loop stops at two
        // channels.
        const int nOut = std::max(1, NOutChansConnected());
        for (int c = 0; c < nOut && c < 2; ++c) {
            for (int i = 0; i < nFrames; ++i) outputs[c][i] = 0.5 * inputs[c][i];
        }
    }
    void PrepareProcessing() override {
        ++prepareCount;
        if (throwInPrepare) throw std::runtime_error("prepare");
    }
    bool SaveState(fw::ByteChunk& chunk) const override {
        if (throwInSave) throw std::runtime_error("save");
        return fw::PluginBase::SaveState(chunk);
    }
    int LoadState(const fw::ByteChunk& chunk, int pos) override {
        if (throwInLoad) throw std::runtime_error("load");
        return fw::PluginBase::LoadState(chunk, pos);
    }
    void IdleTick() override {
        ++idleTicks;
        if (throwInIdle) throw std::runtime_error("idle");
    }
    void UiParameterChanged(int index, fw::ParamSource source) override { uiChanges.emplace_back(index, source); }
    Steinberg::tresult AttachToHost(Steinberg::FUnknown* context) override {
        // Counted before the throw, so a failed attach shows up too: one failure and one success
        // make 2.
        ++attachCalls;
        if (throwInAttach) throw std::runtime_error("attach");
        return InitializeFramework(context);
    }

    std::vector<Call> calls;
    std::vector<std::pair<int, fw::ParamSource>> uiChanges;
    int prepareCount = 0;
    int idleTicks = 0;
    int attachCalls = 0;
    bool throwInProcess = false;
    bool throwInPrepare = false;
    bool throwInSave = false;
    bool throwInLoad = false;
    bool throwInIdle = false;
    bool throwInAttach = false;
};

}  // namespace morvelt::testing
