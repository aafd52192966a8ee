// Real-time proof from the host's side: after set-up, process() neither
// allocates nor takes a lock, in either precision, at any block size, with
// automation, both bypasses, bad samples and empty blocks.
//
// This executable links the real-time probe (tests/support/realtime_probe.h:
// the allocator and the pthread lock entry points, counted on a thread that
// armed them) and exports it, so the calls of the dlopen-ed module resolve to
// the probe's definitions.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <random>
#include <thread>

#include "editor_input.h"
#include "editor_window.h"
#include "host_fixture.h"
#include "plugin_readouts.h"
#include "run_loop.h"
#include "support/realtime_probe.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

struct Counts {
    long allocations = 0;
    long frees = 0;
    long locks = 0;
};

// Counts what the calling thread does inside `f`.
template <class F>
Counts Measure(F&& f) {
    const rtprobe::Counts c = rtprobe::Measure(f);
    return {static_cast<long>(c.allocations), static_cast<long>(c.frees), static_cast<long>(c.locks)};
}

std::string ProbePath() {
    // Built next to this test executable.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "libhost_rt_probe.so").string();
}

TEST(ModuleRealTime, TheCountersSeeADlopenedModule) {
    void* probe = dlopen(ProbePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto allocate = reinterpret_cast<void (*)()>(dlsym(probe, "rt_probe_allocate"));
    auto lock = reinterpret_cast<void (*)()>(dlsym(probe, "rt_probe_lock"));
    ASSERT_TRUE(allocate && lock);
    const Counts a = Measure(allocate);
    EXPECT_GE(a.allocations, 2) << "new[] and malloc in the module went unseen";
    EXPECT_GE(a.frees, 2);
    const Counts l = Measure(lock);
    EXPECT_GE(l.locks, 1) << "a std::mutex in the module went unseen";
    // Nothing is counted on a thread that did not arm the counters.
    EXPECT_EQ(Measure([] {}).allocations, 0);
    dlclose(probe);
}

// One block's worth of host changes: a rotating set of parameters, the soft
// bypass and the host bypass switched now and then, out-of-range values.
void FillChanges(Host& host, testhost::ParameterChanges& changes, long block, int frames) {
    const int last = std::max(0, frames - 1);
    auto plain = [&](Vst::ParamID id, double v, int offset) {
        changes.Add(id, offset, host->PlainToNormalized(id, v));
    };
    const double phase = static_cast<double>(block % 40) / 40.0;
    plain(kInput, -12 + 30 * phase, 0);
    plain(kOutput, 6 - 20 * phase, last);
    changes.Add(kHighPass, 0, phase);
    changes.Add(kHighPass, last / 2, 1 - phase);
    changes.Add(kLowPass, last, phase);
    changes.Add(static_cast<Vst::ParamID>(block % kPluginParameterCount), 0, static_cast<double>(block % 7) / 6.0);
    if (block % 13 == 0) {
        changes.Add(kHighPassSlope, 0, static_cast<double>(block % 6) / 5.0);
        changes.Add(kLowPassSlope, 0, static_cast<double>((block + 3) % 6) / 5.0);
    }
    if (block % 50 == 0) changes.Add(kSoftBypass, 0, (block / 50) % 2 ? 1.0 : 0.0);
    if (block % 170 == 0) changes.Add(kHostBypass, 0, (block / 170) % 2 ? 1.0 : 0.0);
    if (block % 31 == 0) changes.Add(kAir, 0, 2.0);  // out of range
    if (block % 37 == 0) changes.Add(9999, 0, 0.5);  // unknown
}

Counts RunBlocks(Precision p, int channels, long blocks, bool toggleProcessing) {
    constexpr int kMax = 1024;
    Host host;
    EXPECT_TRUE(host);
    if (!host || !host.Start(48000, kMax, p, channels)) return {-1, -1, -1};
    ProcessDriver driver(*host, channels, kMax, p, 48000);
    // Two seconds of signal, used round and round; a few bad samples in it.
    AudioBuffer in = VoiceLike(static_cast<std::size_t>(channels), 96000, 48000, 4);
    in.channels[0][5000] = kNaN;
    in.channels[0][20000] = kInf;
    in.channels[0][40000] = 1e30;
    AudioBuffer out(static_cast<std::size_t>(channels), 96000 + kMax, 48000);
    BlockSizes sizes = BlockSizes::Random(kMax, 77);
    std::vector<const double*> inPtr(static_cast<std::size_t>(channels));
    std::vector<double*> outPtr(static_cast<std::size_t>(channels));

    Counts total;
    std::size_t at = 0;
    for (long b = 0; b < blocks; ++b) {
        const int frames = b % 97 == 5 ? 0 : sizes.Next();
        if (at + static_cast<std::size_t>(frames) > in.Frames()) at = 0;
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
            inPtr[c] = in.channels[c].data() + at;
            outPtr[c] = out.channels[c].data() + at;
        }
        FillChanges(host, driver.Changes(), b, frames);
        const bool toggle = toggleProcessing && b % 23 == 11;
        const Counts c = Measure([&] {
            if (toggle) {
                host->Processor()->setProcessing(false);
                host->Processor()->setProcessing(true);
            }
            driver.ProcessBlock(inPtr.data(), outPtr.data(), frames);
        });
        total.allocations += c.allocations;
        total.frees += c.frees;
        total.locks += c.locks;
        at += static_cast<std::size_t>(frames);
    }
    return total;
}

class RealTimeAt : public ::testing::TestWithParam<std::tuple<Precision, int>> {};

TEST_P(RealTimeAt, ProcessNeitherAllocatesNorLocks) {
    const auto [precision, channels] = GetParam();
    const Counts c = RunBlocks(precision, channels, 4000, false);
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.frees, 0);
    EXPECT_EQ(c.locks, 0);
}

TEST_P(RealTimeAt, SwitchingProcessingOffAndOnAllocatesNothing) {
    const auto [precision, channels] = GetParam();
    const Counts c = RunBlocks(precision, channels, 1000, true);
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.frees, 0);
    EXPECT_EQ(c.locks, 0);
}

// Every stage of the chain kept running: in every block every automatable
// parameter is sent, the stage amounts in the upper halves of their ranges,
// the rest anywhere (the filters on but clear of the howl, no bypass), on a
// voice with a howl building on it. The readouts, polled between blocks,
// show that the stages were at work.
Counts RunEveryStage(Precision p, int channels, long blocks, testhost::ReadoutTrack& seen) {
    constexpr int kMax = 512;
    Host host;
    EXPECT_TRUE(host);
    if (!host || !host.Start(48000, kMax, p, channels)) return {-1, -1, -1};
    ProcessDriver driver(*host, channels, kMax, p, 48000);
    AudioBuffer in = VoiceLike(static_cast<std::size_t>(channels), 96000, 48000, 6);
    for (auto& ch : in.channels)
        for (std::size_t i = 14400; i < ch.size(); ++i)
            ch[i] += 0.5 * std::sin(2 * M_PI * 2000 * static_cast<double>(i) / 48000);
    AudioBuffer out(static_cast<std::size_t>(channels), 96000 + kMax, 48000);
    BlockSizes sizes = BlockSizes::Random(kMax, 91);
    std::vector<const double*> inPtr(static_cast<std::size_t>(channels));
    std::vector<double*> outPtr(static_cast<std::size_t>(channels));
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    Counts total;
    std::size_t at = 0;
    for (long b = 0; b < blocks; ++b) {
        const int frames = sizes.Next();
        if (at + static_cast<std::size_t>(frames) > in.Frames()) at = 14400;  // round again, howl included
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
            inPtr[c] = in.channels[c].data() + at;
            outPtr[c] = out.channels[c].data() + at;
        }
        for (int id = 0; id < kPluginParameterCount; ++id) {
            double v = unit(rng);
            switch (id) {
                case kFeedbackReduction:
                case kAir:
                case kRideStrength: v = 0.5 + 0.5 * v; break;
                // light: a trained de-bleed model rightly removes a steady tone as bleed, and the howl must survive
                case kBleedReduction: v = 0.02 + 0.04 * v; break;
                case kSaturation:
                case kTopSaturation: v = 0.02 + 0.08 * v; break;  // light: the howl stays a pure tone
                case kSaturationDrive:
                case kTopSaturationDrive: v *= 0.3; break;
                case kInput:
                case kOutput: v = 0.49 + 0.02 * v; break;
                case kHighPass: v *= 0.3; break;
                case kLowPass: v = 0.8 + 0.2 * v; break;
                case kHighPassOn:
                case kLowPassOn: v = 1.0; break;
                case kSoftBypass: v = 0.0; break;
                case kVoiceFloor: v = host->PlainToNormalized(kVoiceFloor, -80 + 20 * v); break;
                case kSpare: continue;
                default: break;
            }
            driver.Changes().Add(static_cast<Vst::ParamID>(id), 0, v);
        }
        const Counts c = Measure([&] { driver.ProcessBlock(inPtr.data(), outPtr.data(), frames); });
        total.allocations += c.allocations;
        total.frees += c.frees;
        total.locks += c.locks;
        if (auto r = testhost::QueryReadouts(*host)) seen.Add(*r);
        at += static_cast<std::size_t>(frames);
    }
    return total;
}

TEST_P(RealTimeAt, EveryStageActiveWithEveryParameterAutomatedEachBlock) {
    const auto [precision, channels] = GetParam();
    testhost::ReadoutTrack seen;
    const Counts c = RunEveryStage(precision, channels, 1500, seen);
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.frees, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_GT(seen.MostNotches(), 0);
    EXPECT_GT(seen.HighestRideDb() - seen.LowestRideDb(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(PrecisionsAndChannels, RealTimeAt,
                         ::testing::Combine(::testing::Values(Precision::Float32, Precision::Float64),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Precision::Float32 ? "f32" : "f64") +
                                    (std::get<1>(info.param) == 1 ? "_mono" : "_stereo");
                         });

// The editor open in a real window under Xvfb while the audio thread
// processes: the UI thread draws, runs the idle ticks that drain the meter
// queues, takes edits from clicks and follows host resizes, and none of it
// makes the audio thread allocate or lock. Skipped where no X server can be
// started.
TEST(ModuleRealTime, AnOpenEditorLeavesTheAudioThreadFreeOfAllocationsAndLocks) {
    if (!TestDisplay()) GTEST_SKIP() << "no X server could be started (Xvfb)";
    constexpr int kBlock = 256;
    Host host;
    ASSERT_TRUE(host);
    ASSERT_TRUE(host.Start(48000, kBlock, Precision::Float32, 2));
    testhost::PollRunLoop loop;
    testhost::EditorWindow window(host->Controller(), loop);
    std::string error;
    ASSERT_TRUE(window.Open(&error)) << error;
    EditorInput input;
    ASSERT_TRUE(input.Ok());

    ProcessDriver driver(*host, 2, kBlock, Precision::Float32, 48000);
    const AudioBuffer in = VoiceLike(2, 48000, 48000, 5);
    AudioBuffer out(2, 48000, 48000);
    std::atomic<bool> stop{false};
    Counts total;
    long blocks = 0;
    std::thread audio([&] {
        std::size_t at = 0;
        const double* inPtr[2];
        double* outPtr[2];
        while (!stop.load()) {
            if (at + kBlock > in.Frames()) at = 0;
            for (std::size_t c = 0; c < 2; ++c) {
                inPtr[c] = in.channels[c].data() + at;
                outPtr[c] = out.channels[c].data() + at;
            }
            const Counts c = Measure([&] { driver.ProcessBlock(inPtr, outPtr, kBlock); });
            total.allocations += c.allocations;
            total.frees += c.frees;
            total.locks += c.locks;
            ++blocks;
            at += kBlock;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    loop.RunFor(300);
    input.Click(window, 473, 59);  // "Soft Bypass" on, then off again
    loop.RunFor(200);
    input.Click(window, 473, 59);
    loop.RunFor(200);
    window.ProposeSize(1084, 952);
    loop.RunFor(300);
    input.Click(window, 48, 432);  // "High-Pass On"
    loop.RunFor(300);
    stop.store(true);
    audio.join();
    window.Close();

    EXPECT_GT(blocks, 100);
    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.frees, 0);
    EXPECT_EQ(total.locks, 0);
    int ends = 0;
    for (const testhost::EditEvent& e : host.Handler().Events()) ends += e.kind == testhost::EditEvent::Kind::End;
    EXPECT_EQ(ends, 3) << "the clicks did not all reach the host";
}

}  // namespace
}  // namespace morvelt::hosttest
