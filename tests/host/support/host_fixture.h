#pragma once
// Shared pieces of the end-to-end tests: the built module (found from the
// QUELMAR_MODULE environment variable that CTest sets), one plug-in instance
// with its host objects, and test signals.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio_buffer.h"
#include "host_context.h"
#include "plugin_instance.h"
#include "plugin_module.h"
#include "process_driver.h"

namespace morvelt::hosttest {

using testhost::AudioBuffer;
using testhost::AutomationPoint;
using testhost::BlockSizes;
using testhost::Precision;
using testhost::ProcessDriver;

// The parameter IDs a host sees (the plug-in's indices) and the host bypass.
enum Param : Steinberg::Vst::ParamID {
    kInput = 0,
    kBleedReduction = 1,
    kFeedbackReduction = 2,
    kOutput = 3,
    kHighPass = 4,
    kLowPass = 5,
    kHighPassOn = 6,
    kLowPassOn = 7,
    kSoftBypass = 8,
    kSpare = 9,
    kAir = 10,
    kAirFreq = 11,
    kRideStrength = 12,
    kVoiceFloor = 13,
    kSaturation = 14,
    kSaturationFocus = 15,
    kSaturationDrive = 16,
    kVocalTarget = 17,
    kTopSaturation = 18,
    kTopSaturationFocus = 19,
    kTopSaturationDrive = 20,
    kBeefKnob = 21,
    kHighPassSlope = 22,
    kLowPassSlope = 23,
    kHostBypass = 65536,
};
inline constexpr int kPluginParameterCount = 24;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The output ceiling as a bound on |sample| (10^(-0.3/20) in double).
double Ceiling();

// The loaded module, once per test process, as a DAW loads it; fails the
// calling test when QUELMAR_MODULE is missing or the module does not load.
testhost::PluginModule* Module();
// The module's audio effect class, or null (with a test failure).
const testhost::ClassInfo* EffectClass();

// One plug-in instance with the host objects it was initialised with.
class Host {
public:
    Host();
    ~Host();
    explicit operator bool() const { return instance_ != nullptr; }
    testhost::PluginInstance& operator*() { return *instance_; }
    testhost::PluginInstance* operator->() { return instance_.get(); }
    testhost::HostContext& Context() { return context_; }
    testhost::ComponentHandler& Handler() { return handler_; }

    // The whole start sequence (buses, sample size, set-up, active,
    // processing); adds a test failure and returns false when a step fails.
    bool Start(double rate, int maxBlock, Precision precision, int channels);

    // Renders `in` with the given blocks and automation; the instance must
    // have been started with `in`'s channel count and rate.
    AudioBuffer Render(const AudioBuffer& in, int maxBlock, Precision precision, BlockSizes sizes,
                       std::vector<AutomationPoint> automation = {});

    // An automation point carrying a plain value, converted as a host does.
    AutomationPoint Plain(Steinberg::Vst::ParamID id, double plain, std::int64_t frame = 0);

private:
    testhost::HostContext context_;
    testhost::ComponentHandler handler_;
    std::unique_ptr<testhost::PluginInstance> instance_;
};

// Test signals.
AudioBuffer Sine(std::size_t channels, std::size_t frames, double rate, double hz, double peak);
AudioBuffer Noise(std::size_t channels, std::size_t frames, double rate, double peak, std::uint64_t seed);
// A signal with the character of a vocal over bleed: a few harmonics with a
// syllable envelope plus low noise; peaks near full scale.
AudioBuffer VoiceLike(std::size_t channels, std::size_t frames, double rate, std::uint64_t seed);

// Rounds every sample to single precision (what a 32-bit host can carry).
AudioBuffer ToFloatPrecision(AudioBuffer audio);

double Peak(const AudioBuffer& audio);
bool AllFinite(const AudioBuffer& audio);
// The frames [from, to) of every channel are bit-identical.
::testing::AssertionResult SameSamples(const AudioBuffer& a, const AudioBuffer& b, std::size_t from = 0,
                                       std::size_t to = SIZE_MAX);

}  // namespace morvelt::hosttest
