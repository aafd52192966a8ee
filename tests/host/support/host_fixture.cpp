/*
 * Loads the plug-in under test and drives it for the end-to-end tests, and makes and checks the
 * audio they use. Module() feeds EffectClass(), which feeds the Host constructor; a null from one
 * stops the next, so a failed load becomes a test failure and a Host that tests false. Start()
 * must succeed before Render(). The signal functions depend on their arguments alone, seed
 * included, so a repeated call gives the same samples.
 */
#include "host_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "support/private_user_folder.h"

namespace morvelt::hosttest {

using namespace Steinberg;

double Ceiling() { return std::pow(10.0, -0.3 / 20.0); }

testhost::PluginModule* Module() {
    // Whatever the plug-in writes per user (preferences, presets, update
    // cache) stays in a private folder, with update checks off.
    static morvelt::testing::PrivateUserFolder folder("quelmar-host-test");
    // Declared after the folder on purpose: statics are built in order and destroyed in reverse,
    // so the private folder exists before the module loads and outlasts it. The outcome is kept,
    // failed or not; later calls don't retry but report the failure again.
    static std::unique_ptr<testhost::PluginModule> module = [] {
        const char* path = std::getenv("QUELMAR_MODULE");
        if (!path || !*path) return std::unique_ptr<testhost::PluginModule>();
        return std::make_unique<testhost::PluginModule>(path);
    }();
    if (!module) {
        ADD_FAILURE() << "QUELMAR_MODULE is not set: run the tests through ctest";
        return nullptr;
    }
    if (!module->Loaded()) {
        ADD_FAILURE() << module->Error();
        return nullptr;
    }
    return module.get();
}

const testhost::ClassInfo* EffectClass() {
    testhost::PluginModule* module = Module();
    if (!module) return nullptr;
    // Static, so a pointer into the list stays valid after the return.
    static const std::vector<testhost::ClassInfo> classes = module->Classes();
    const testhost::ClassInfo* cls = module->FindClass(classes, kVstAudioEffectClass);
    if (!cls) ADD_FAILURE() << "the module offers no \"" << kVstAudioEffectClass << "\"";
    return cls;
}

Host::Host() {
    const testhost::ClassInfo* cls = EffectClass();
    if (!cls) return;
    std::string error;
    instance_ = testhost::PluginInstance::Create(*Module(), *cls, context_, &handler_, &error);
    if (!instance_) ADD_FAILURE() << "no instance: " << error;
}

// The instance goes first, while the context and handler it was created with still exist.
Host::~Host() { instance_.reset(); }

bool Host::Start(double rate, int maxBlock, Precision precision, int channels) {
    if (!instance_) return false;
    std::string error;
    if (!instance_->Start(rate, maxBlock, testhost::SymbolicSampleSize(precision), channels, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

AudioBuffer Host::Render(const AudioBuffer& in, int maxBlock, Precision precision, BlockSizes sizes,
                         std::vector<AutomationPoint> automation) {
    AudioBuffer out;
    // An empty buffer without a new failure: construction has already reported one.
    if (!instance_) return out;
    ProcessDriver driver(*instance_, static_cast<int>(in.ChannelCount()), maxBlock, precision, in.sampleRate);
    const testhost::RenderTiming timing = driver.Render(in, out, sizes, std::move(automation));
    EXPECT_EQ(timing.firstError, kResultOk) << "process() failed";
    return out;
}

AutomationPoint Host::Plain(Vst::ParamID id, double plain, std::int64_t frame) {
    return AutomationPoint{frame, id, instance_ ? instance_->PlainToNormalized(id, plain) : 0.0};
}

AudioBuffer Sine(std::size_t channels, std::size_t frames, double rate, double hz, double peak) {
    AudioBuffer a(channels, frames, rate);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            a.channels[c][i] =
                peak * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate + 0.3 * static_cast<double>(c));
    return a;
}

// One generator fills channel 0 completely, then channel 1, so the channels differ and channel 0
// doesn't depend on the channel count.
AudioBuffer Noise(std::size_t channels, std::size_t frames, double rate, double peak, std::uint64_t seed) {
    AudioBuffer a(channels, frames, rate);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-peak, peak);
    for (auto& ch : a.channels)
        for (double& x : ch) x = u(rng);
    return a;
}

AudioBuffer VoiceLike(std::size_t channels, std::size_t frames, double rate, std::uint64_t seed) {
    AudioBuffer a(channels, frames, rate);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> n(0.0, 0.01);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = 140 + 30 * std::sin(2 * M_PI * 0.7 * t);
        const double syllable = std::pow(std::fabs(std::sin(2 * M_PI * 2.5 * t)), 0.7);
        double v = 0;
        // Eight harmonics at 1/h sum to a peak of about 1.67, which the 0.55 below brings to about
        // 0.92 before the bleed is added.
        for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * f0 * h * t) / h;
        // Drawn once per frame and shared by the channels, so the channel count doesn't shift the
        // random sequence.
        const double bleed = n(rng) + 0.05 * std::sin(2 * M_PI * 60 * t);
        for (std::size_t c = 0; c < channels; ++c)
            a.channels[c][i] = 0.55 * syllable * v + bleed * (c == 0 ? 1.0 : 0.8);
    }
    return a;
}

AudioBuffer ToFloatPrecision(AudioBuffer audio) {
    for (auto& ch : audio.channels)
        for (double& x : ch) x = static_cast<double>(static_cast<float>(x));
    return audio;
}

// A NaN never wins std::max here and is passed over, so a finite peak doesn't prove finite
// samples; AllFinite() does. An empty buffer gives 0.
double Peak(const AudioBuffer& audio) {
    double p = 0;
    for (const auto& ch : audio.channels)
        for (double x : ch) p = std::max(p, std::fabs(x));
    return p;
}

bool AllFinite(const AudioBuffer& audio) {
    for (const auto& ch : audio.channels)
        for (double x : ch)
            if (!std::isfinite(x)) return false;
    return true;
}

::testing::AssertionResult SameSamples(const AudioBuffer& a, const AudioBuffer& b, std::size_t from, std::size_t to) {
    if (a.ChannelCount() != b.ChannelCount() || a.Frames() != b.Frames())
        return ::testing::AssertionFailure() << "shapes differ: " << a.ChannelCount() << "x" << a.Frames() << " vs "
                                             << b.ChannelCount() << "x" << b.Frames();
    // The default SIZE_MAX becomes the end of the buffer. With `from` at or past `to` nothing is
    // compared and the result is success.
    to = std::min(to, a.Frames());
    // Bytes are compared, not values: 0.0 and -0.0 differ, while NaNs with the same bits match.
    for (std::size_t c = 0; c < a.ChannelCount(); ++c)
        for (std::size_t i = from; i < to; ++i)
            if (std::memcmp(&a.channels[c][i], &b.channels[c][i], sizeof(double)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": " << a.channels[c][i] << " vs " << b.channels[c][i];
    return ::testing::AssertionSuccess();
}

}  // namespace morvelt::hosttest
