// The signal chain as a host sees it: the readouts and model status through
// Quelmar's private interface, de-bleed lowering bleed (with the module's own
// model, or a bundled test model when the module holds none), the mono path,
// and the ceiling with every stage active.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "host_fixture.h"
#include "plugin/quelmar_readouts_interface.h"
#include "plugin_readouts.h"
#include "tools/bandgain/band_gain_blob_writer.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
namespace fs = std::filesystem;

// Drives the whole signal chain with synthetic voices, howls and drum bleed, then judges it by the
// rendered audio and by the readouts and model status the plug-in reports. The helpers up to
// EveryStage build signals, measure level and supply a parameter set that the tests alter or
// extend. Most tests use the Host fixture; the bleed test instead loads a copy of the module from
// a temporary bundle and makes its own instances. Readouts describe the latest processing, so they
// are queried after a render, except where the values at rest are wanted.
const std::string kBase = "Quelmar 0.13.0 \xC2\xB7 bleed: band gains \xC2\xB7 0 samples latency";

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A howl at 2 kHz added to every channel from `fromSeconds` on.
void AddHowl(AudioBuffer& a, double amplitude, double fromSeconds = 0.3) {
    for (auto& ch : a.channels)
        for (std::size_t i = 0; i < ch.size(); ++i) {
            // Time runs from the start of the buffer, not from the onset, so the sine's phase is
            // fixed by the sample index. At the default 0.3 s it has done 2000 * 0.3 = 600 whole
            // cycles and so enters near zero, without a click.
            const double t = static_cast<double>(i) / a.sampleRate;
            if (t >= fromSeconds) ch[i] += amplitude * std::sin(2 * M_PI * 2000 * t);
        }
}

// Drum-like bleed: decaying noise bursts four times a second, nothing sung.
AudioBuffer DrumBleed(std::size_t channels, std::size_t frames, double rate) {
    AudioBuffer a(channels, frames, rate);
    // The fixed seed gives the same noise on every call, so renders can be compared with each
    // other.
    std::mt19937 rng(21);
    std::normal_distribution<double> n(0.0, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        // Seconds since the last hit. At 48 kHz the value starts over every 12000 samples; sample
        // 18000 is at 0.375 s, so its beat is 0.125.
        const double beat = std::fmod(static_cast<double>(i) / rate, 0.25);
        const double v =
            0.15 * n(rng) * std::exp(-beat / 0.05) + 0.3 * std::exp(-beat / 0.08) * std::sin(2 * M_PI * 70 * beat);
        // One value goes to all channels, so a multichannel result has identical channels.
        for (auto& ch : a.channels) ch[i] = v;
    }
    return a;
}

// Pools the samples of all channels from frame `from` on into one mean square; 10 * log10 of that
// equals 20 * log10 of the RMS. `from` has to lie inside the audio, since with nothing counted the
// division is 0 / 0.
double RmsDb(const AudioBuffer& a, std::size_t from) {
    double sum = 0;
    std::size_t n = 0;
    for (const auto& ch : a.channels)
        for (std::size_t i = from; i < ch.size(); ++i, ++n) sum += ch[i] * ch[i];
    return 10 * std::log10(sum / static_cast<double>(n));
}

// Values are in plain units and go through host.Plain. The list is returned by value, so a test
// can replace a point, or append more, without affecting the others.
std::vector<AutomationPoint> EveryStage(Host& host) {
    return {host.Plain(kBleedReduction, 80),
            host.Plain(kFeedbackReduction, 100),
            host.Plain(kHighPass, 90),
            host.Plain(kLowPass, 15000),
            host.Plain(kAir, 60),
            host.Plain(kRideStrength, 6),
            host.Plain(kVoiceFloor, -70),
            host.Plain(kSaturation, 10),
            host.Plain(kTopSaturation, 10)};
}

TEST(Chain, ReadoutsAndModelStatusReachOurHost) {
    Host host;
    ASSERT_TRUE(host);
    ASSERT_TRUE(host.Start(48000, 512, Precision::Float32, 2));
    // Taken after Start but before any audio is rendered, so these are the resting values. The
    // ride meter rests at 0.5, the middle of its 0 to 1 range, while the other meters rest at 0.
    const auto rest = testhost::QueryReadouts(*host);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->inputLevelDb, -96.0f);
    EXPECT_EQ(rest->bleedReductionMeter, 0.0f);
    EXPECT_EQ(rest->notchDepthMeter, 0.0f);
    EXPECT_EQ(rest->rideMeter, 0.5f);
    EXPECT_EQ(rest->activeNotchCount, 0);

    const auto status = testhost::QueryModelStatus(*host);
    ASSERT_TRUE(status.has_value());
    // rfind with position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(status->rfind(kBase, 0), 0u) << *status;
    // Both outcomes are valid here: a model that loaded, or a status saying the stage passes audio
    // through.
    EXPECT_TRUE(EndsWith(*status, " model: band_gain_bin (binary)") || EndsWith(*status, "): passing through"))
        << *status;

    AudioBuffer in = VoiceLike(2, 3 * 48000, 48000, 3);
    AddHowl(in, 0.3);
    // A steady tone over a voice is what the de-bleed takes for bleed and
    // cuts before the feedback stage sees it, so the howl that has to show in
    // the notch readouts goes in with de-bleed off (its meter: below).
    std::vector<AutomationPoint> stages = EveryStage(host);
    for (AutomationPoint& p : stages)
        if (p.id == kBleedReduction) p = host.Plain(kBleedReduction, 0);
    // The readouts below reflect the end of this three-second render, with the howl still sounding
    // since 0.3 s.
    host.Render(in, 512, Precision::Float32, BlockSizes::Fixed(512), stages);
    const auto r = testhost::QueryReadouts(*host);
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(r->inputLevelDb, -40.0f);
    EXPECT_LE(r->inputLevelDb, 0.0f);
    EXPECT_GE(r->activeNotchCount, 1);
    // The notch must sit within 24 Hz of the 2000 Hz howl, that is between 1976 and 2024 Hz.
    EXPECT_NEAR(r->strongestNotchHz, 2000.0f, 24.0f);
    EXPECT_GT(r->notchDepthMeter, 0.0f);
    EXPECT_LE(r->notchDepthMeter, 1.0f);
    EXPECT_GE(r->rideMeter, 0.0f);
    EXPECT_LE(r->rideMeter, 1.0f);
    EXPECT_GE(r->bleedReductionMeter, 0.0f);
    EXPECT_LE(r->bleedReductionMeter, 1.0f);
    EXPECT_EQ(r->channelMode, 1);  // the two channels differ: stereo
}

TEST(Chain, PrivateInterfaceCountsItsReferencesOnTheComponent) {
    Host host;
    ASSERT_TRUE(host);
    Vst::IComponent* component = host->Component();
    void* obj = nullptr;
    ASSERT_EQ(component->queryInterface(kQuelmarReadoutsIid, &obj), kResultOk);
    auto* readouts = static_cast<IQuelmarReadouts*>(obj);
    // The queryInterface above already took one reference and this takes another. Releasing
    // through the private interface must then return held - 1, which it can only do if both
    // interfaces share one count. The release at the end of the test gives back the last reference
    // taken here.
    const uint32 held = component->addRef();
    EXPECT_EQ(readouts->release(), held - 1);  // the same count
    void* back = nullptr;
    ASSERT_EQ(readouts->queryInterface(Vst::IComponent::iid, &back), kResultOk);
    // Going to the private interface and back must yield the same component pointer, not merely an
    // equivalent object.
    EXPECT_EQ(back, static_cast<void*>(component));
    static_cast<Vst::IComponent*>(back)->release();
    // Too short for the status on purpose: 7 characters and the terminator fit, which is why
    // strlen must give 7.
    char small[8];
    EXPECT_EQ(readouts->getModelStatus(small, sizeof small), kResultFalse);  // cut, terminated
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(readouts->getReadouts(nullptr), kInvalidArgument);
    component->release();
}

TEST(Chain, BleedReductionLowersABleedOnlySignal) {
    // A copy of the module in a bundle of its own whose Contents/Resources
    // holds a test model: the module reads it only if it has none embedded.
    const char* modulePath = std::getenv("QUELMAR_MODULE");
    ASSERT_NE(modulePath, nullptr);
    // The process id keeps test runs going on at the same time out of each other's folders;
    // anything left under the same name is removed next.
    const fs::path bundle =
        fs::temp_directory_path() / ("quelmar-chain-" + std::to_string(::getpid())) / "Quelmar.vst3";
    fs::remove_all(bundle.parent_path());
#if defined(_WIN32)
    const fs::path binary = bundle / "Contents" / "x86_64-win" / "Quelmar.vst3";
#else
    const fs::path binary = bundle / "Contents/x86_64-linux/Quelmar.so";
#endif
    fs::create_directories(binary.parent_path());
    fs::create_directories(bundle / "Contents/Resources");
    fs::copy_file(modulePath, binary);
    ASSERT_TRUE(tools::bandgain::WriteBlobFile((bundle / "Contents/Resources/band_gain_bin.bin").string(),
                                               *tools::bandgain::MakeZeroWeights()));
    {
        // Declaration order matters: locals are destroyed in reverse, so the module goes before
        // the context and handler it was given, and each instance goes at the end of its loop
        // pass, before the module.
        testhost::HostContext context;
        testhost::ComponentHandler handler;
        testhost::PluginModule module(bundle.string());
        ASSERT_TRUE(module.Loaded()) << module.Error();
        module.SetHostContext(&context);
        const std::vector<testhost::ClassInfo> classes = module.Classes();
        const testhost::ClassInfo* cls = module.FindClass(classes, kVstAudioEffectClass);
        ASSERT_NE(cls, nullptr);
        const AudioBuffer in = DrumBleed(1, 3 * 48000, 48000);
        double levels[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // A new instance for each amount, so the pass at 100 starts with no filter or meter
            // state from the pass at 0.
            auto instance = testhost::PluginInstance::Create(module, *cls, context, &handler);
            ASSERT_NE(instance, nullptr);
            const std::string status = testhost::QueryModelStatus(*instance).value_or("");
            // Unlike the readouts test, passing through is not accepted: a model must be active,
            // whether embedded or read from the bundle.
            EXPECT_TRUE(EndsWith(status, " model: band_gain_bin (binary)") ||
                        EndsWith(status, " model: band_gain_bin (bundle)"))
                << status;
            ASSERT_TRUE(instance->Start(48000, 512, testhost::SymbolicSampleSize(Precision::Float64), 1));
            ProcessDriver driver(*instance, 1, 512, Precision::Float64, 48000);
            AudioBuffer out;
            BlockSizes sizes = BlockSizes::Fixed(512);
            const double amount = k == 0 ? 0.0 : 100.0;
            driver.Render(in, out, sizes, {{0, kBleedReduction, instance->PlainToNormalized(kBleedReduction, amount)}});
            // Skips the first second of three, so the levels compare two settled seconds.
            levels[k] = RmsDb(out, 48000);
            if (k == 1) {
                EXPECT_GT(testhost::QueryReadouts(*instance)->bleedReductionMeter, 0.1f);
            }
            instance->Stop();
        }
        // More than 3 dB must go: if the pass at 0 measured -25 dB, the pass at 100 would have to
        // be below -28 dB.
        EXPECT_LT(levels[1], levels[0] - 3.0);
    }
    // Runs after the closing brace above has destroyed the module object opened from this folder.
    fs::remove_all(bundle.parent_path());
}

TEST(Chain, IdenticalChannelsTakeTheMonoPathWithBitIdenticalOutputs) {
    Host host;
    ASSERT_TRUE(host);
    ASSERT_TRUE(host.Start(48000, 256, Precision::Float64, 2));
    AudioBuffer in = VoiceLike(2, 2 * 48000, 48000, 8);
    // VoiceLike gives the channels different content, so one is copied over the other. AddHowl
    // then adds the same value to both, which keeps them identical.
    in.channels[1] = in.channels[0];
    AddHowl(in, 0.2);
    const AudioBuffer out = host.Render(in, 256, Precision::Float64, BlockSizes::Random(256, 3), EveryStage(host));
    EXPECT_EQ(testhost::QueryReadouts(*host)->channelMode, 2);
    // Compares bytes, which is stricter than ==: it would tell 0.0 from -0.0.
    EXPECT_EQ(0, std::memcmp(out.channels[0].data(), out.channels[1].data(), out.Frames() * sizeof(double)));
}

TEST(Chain, EveryOutputSampleStaysUnderTheCeilingWithEveryStageActive) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        Host host;
        ASSERT_TRUE(host);
        ASSERT_TRUE(host.Start(48000, 1024, p, 2));
        AudioBuffer in = VoiceLike(2, 2 * 48000, 48000, 9);
        AddHowl(in, 0.5);
        std::vector<AutomationPoint> automation = EveryStage(host);
        // Appended after the EveryStage points, so kSaturation and kRideStrength each appear twice
        // in the list: first 10 and 6, then 100 and 12.
        automation.push_back(host.Plain(kInput, 24));
        automation.push_back(host.Plain(kSaturation, 100));
        automation.push_back(host.Plain(kRideStrength, 12));
        const AudioBuffer out = host.Render(in, 1024, p, BlockSizes::Random(1024, 5), automation);
        EXPECT_TRUE(AllFinite(out));
        EXPECT_LE(Peak(out), Ceiling());
        // The lower bound shows the signal was really driven close to the ceiling; silence would
        // pass the check above.
        EXPECT_GT(Peak(out), 0.9);
    }
}

}  // namespace
}  // namespace morvelt::hosttest
