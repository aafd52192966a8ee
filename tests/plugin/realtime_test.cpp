// Real-time safety of the audio thread: after set-up, process() must not
// allocate or lock. The executable links the real-time probe
// (tests/support/realtime_probe.h), which counts every allocation and lock
// of a thread while it is armed.

#include <pthread.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/private_user_folder.h"
#include "support/quelmar_instance.h"
#include "support/realtime_probe.h"
#include "support/vst3_fakes.h"
#include "tests/services/scratch_folder.h"
#include "tools/bandgain/band_gain_blob_writer.h"

namespace morvelt {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing::FakeParameterChanges;
using testing::ProcessBuffers;

// Counts what the calling thread allocates and locks while in scope.
using Armed = rtprobe::RealtimeProbe;

TEST(RealTimeHooks, SeeAllocationsAndLocks) {
    // The counters must catch what they are meant to catch, or the test
    // below would pass vacuously.
    static void* volatile sink;  // keeps the compiler from eliding the pairs
    // Everything from here to the end of the test runs armed, including the EXPECT lines, which is
    // one reason the checks below are lower bounds.
    Armed armed;
    sink = new int(3);
    delete static_cast<int*>(sink);
    sink = std::malloc(16);
    std::free(sink);
    std::vector<double> v(100);
    sink = v.data();
    static std::mutex mutex;
    { std::lock_guard<std::mutex> lock(mutex); }
    // The three are new int, malloc(16) and the buffer of the 100-element vector. Each passes
    // through one hook and counts once.
    EXPECT_GE(armed.Allocations(), 3);
    EXPECT_GE(armed.Locks(), 1);
}

// Automation patterns built ahead, so the host side allocates nothing
// during processing either.
std::vector<FakeParameterChanges> MakeAutomation(std::mt19937& rng) {
    // RunBlocks takes these in turn, pattern k % 24 for block k, so a run of 3,000 blocks goes
    // through the set 125 times.
    std::vector<FakeParameterChanges> patterns(24);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        FakeParameterChanges& p = patterns[k];
        for (int id = 0; id < 24; ++id) {
            // Each parameter has a 40 % chance of being in a pattern. The patterns are reused for
            // blocks of every size, so the points at 7 and 11 can lie beyond the end of a block of
            // 0 or 1 frames.
            if (unit(rng) < 0.4) p.Add(static_cast<ParamID>(id), {{0, unit(rng)}, {7, unit(rng)}, {11, unit(rng)}});
        }
        // Soft bypass on for a few blocks now and then, host bypass rarely.
        p.Add(8, {{0, (k % 8) < 2 ? 1.0 : 0.0}});
        // Host bypass is on in pattern 5 alone. Soft bypass is off there, since 5 % 8 is not below
        // 2, so the two are not switched on together.
        p.Add(fw::Vst3Plugin::kBypassParamId, {{0, k == 5 ? 1.0 : 0.0}});
        if (k % 3 == 0) p.Add(4242, {{0, 0.5}});  // unknown: ignored
    }
    return patterns;
}

template <typename Sample>
void Fill(ProcessBuffers<Sample>& b, std::mt19937& rng, int frames, bool hostile) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (auto& c : b.in) {
        for (int i = 0; i < frames; ++i) c[i] = static_cast<Sample>(0.8 * noise(rng));
    }
    // With more than two frames the NaN at index 1 and the infinity in the last frame fall on
    // different samples even in mono, where both go into the same channel. With two frames they
    // would share index 1.
    if (hostile && frames > 2) {
        b.in[0][1] = std::numeric_limits<Sample>::quiet_NaN();
        b.in.back()[frames - 1] = std::numeric_limits<Sample>::infinity();
    }
}

// Plays a fixed mix of block sizes through process() and adds what it finds to the caller's
// counters, which must start at 0. Sizes, input and output pointers are all prepared outside the
// armed scope, so the counts belong to the plug-in call.
template <typename Sample>
void RunBlocks(testing::QuelmarInstance& q, int channels, int maxBlock, int blocks, std::mt19937& rng,
               std::vector<FakeParameterChanges>& automation, long& allocations, long& locks, int& badResults,
               int& csrChanges) {
    // The 100 spare frames leave room for the oversized blocks of maxBlock + 37.
    ProcessBuffers<Sample> b(channels, maxBlock + 100);
    std::vector<int> sizes;
    std::uniform_int_distribution<int> size(1, maxBlock);
    for (int k = 0; k < blocks; ++k) {
        // In every eleven blocks four have a fixed edge-case size and the other seven a random one
        // from 1 to maxBlock.
        switch (k % 11) {
            case 0: sizes.push_back(1); break;
            case 1: sizes.push_back(maxBlock); break;
            case 2: sizes.push_back(0); break;
            case 3: sizes.push_back(maxBlock + 37); break;  // more than announced
            default: sizes.push_back(size(rng)); break;
        }
    }
    // This is the SSE control register as the caller had it. It is read once before the first
    // block, so a mode that process() leaves changed is counted for that block and again for each
    // later one until it is put back.
    const unsigned csr = _mm_getcsr();
    for (int k = 0; k < blocks; ++k) {
        // Every thirteenth block asks for NaN and infinity, but Fill leaves them out of very short
        // ones: block 0 has one frame and block 13 none, as 13 % 11 is 2, so block 26 is the first
        // that can carry them.
        Fill(b, rng, sizes[k], k % 13 == 0);
        ProcessData& data = b.Block(sizes[k]);
        data.inputParameterChanges = &automation[static_cast<std::size_t>(k) % automation.size()];
        // In stereo this drops the second output. In mono 1 % 1 is 0, so the block has no output
        // channel at all.
        if (k % 17 == 0) b.outPtrs[1 % channels] = nullptr;  // a missing channel now and then
        tresult r;
        {
            // The inner braces end the armed scope right after process(), and both counts are read
            // while it still exists.
            Armed armed;
            r = q.processor->process(data);
            allocations += armed.Allocations();
            locks += armed.Locks();
        }
        // The buffers are reused, so the pointer is put back before the next block.
        b.outPtrs[1 % channels] = b.out[1 % channels].data();
        // Empty, oversized and hostile blocks, and those with a missing channel, must all report
        // success as well.
        if (r != kResultOk) ++badResults;
        if (_mm_getcsr() != csr) ++csrChanges;
    }
}

struct SetupCase {
    int32 sampleSize;
    int channels;
    int maxBlock;
    double rate;
};

std::string SetupCaseName(const ::testing::TestParamInfo<SetupCase>& info) {
    const SetupCase& c = info.param;
    return std::string(c.sampleSize == kSample32 ? "Float32" : "Float64") + "_" + std::to_string(c.channels) + "ch_Max" +
           std::to_string(c.maxBlock) + "_" + std::to_string(static_cast<int>(c.rate)) + "Hz";
}

void PrintTo(const SetupCase& c, std::ostream* os) { *os << SetupCaseName({c, 0}); }

class RealTimeSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(RealTimeSetup, ProcessNeitherAllocatesNorLocksAfterSetup) {
    const SetupCase& c = GetParam();
    std::mt19937 rng(1234);
    std::vector<FakeParameterChanges> automation = MakeAutomation(rng);
    testing::QuelmarInstance q;
    ASSERT_EQ(q.Setup(c.sampleSize, c.maxBlock, c.rate, c.channels), kResultOk);
    long allocations = 0, locks = 0;
    int bad = 0, csrChanges = 0;
    if (c.sampleSize == kSample32) {
        RunBlocks<float>(q, c.channels, c.maxBlock, 3000, rng, automation, allocations, locks, bad, csrChanges);
    } else {
        RunBlocks<double>(q, c.channels, c.maxBlock, 3000, rng, automation, allocations, locks, bad, csrChanges);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(csrChanges, 0);  // the floating-point mode is put back after every block
}

INSTANTIATE_TEST_SUITE_P(RealTime, RealTimeSetup,
                         ::testing::Values(SetupCase{kSample32, 2, 512, 48000.0}, SetupCase{kSample64, 2, 512, 48000.0},
                                           SetupCase{kSample32, 1, 64, 44100.0},
                                           SetupCase{kSample64, 1, 2048, 96000.0}),
                         SetupCaseName);

// Automation that keeps every stage of the chain running: each block sets
// every automatable parameter, the stage amounts up (the rest anywhere in
// their ranges, the filters clear of the howl), with the filters on and no
// bypass.
std::vector<FakeParameterChanges> ActiveAutomation(const MorveltDeFeedback& plugin, std::mt19937& rng, int blocks) {
    using P = ParameterIndex;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives a normalized value from 0.5 to 1, which keeps a stage amount well away from its idle
    // setting at 0.
    const auto upperHalf = [&] { return 0.5 + 0.5 * unit(rng); };
    std::vector<FakeParameterChanges> patterns(static_cast<std::size_t>(blocks));
    for (FakeParameterChanges& p : patterns) {
        for (int id = 0; id < 24; ++id) {
            const auto index = static_cast<P>(id);
            // This value stands for each parameter the switch does not override.
            double v = unit(rng);
            switch (index) {
                case P::BleedReduction: case P::FeedbackReduction: case P::Air: case P::RideStrength:
                    v = upperHalf(); break;
                // Light saturation: harmonics on the howl would hide it from the detector.
                case P::Saturation: case P::TopSaturation: v = 0.02 + 0.08 * unit(rng); break;
                case P::SaturationDrive: case P::TopSaturationDrive: v = 0.3 * unit(rng); break;
                case P::HighPassOn: case P::LowPassOn: v = 1.0; break;
                case P::SoftBypass: v = 0.0; break;
                case P::Input: case P::Output: v = 0.49 + 0.02 * unit(rng); break;  // about 0 dB
                // Moving, but leaving the howl's 2 kHz in the band.
                case P::HighPass: v = 0.3 * unit(rng); break;
                case P::LowPass: v = 0.8 + 0.2 * unit(rng); break;
                // The range here is given in plain units, -80 to -60, so it goes through the
                // parameter's own conversion. The other cases are written directly as normalized
                // values.
                case P::VoiceFloor: v = plugin.GetParam(id)->ToNormalized(-80.0 + 20.0 * unit(rng)); break;
                // Inside the switch, continue acts on the loop over the ids, so no change is added
                // for this one.
                case P::Spare: continue;
                default: break;
            }
            // The second point repeats the value inside the block. The smallest block used with
            // these patterns has 64 frames, so offset 5 is within it.
            p.Add(static_cast<ParamID>(id), {{0, v}, {5, v}});
        }
    }
    return patterns;
}

class RealTimeActive : public ::testing::TestWithParam<SetupCase> {};

TEST_P(RealTimeActive, EveryStageActiveWithParametersAutomatedEveryBlock) {
    const SetupCase& c = GetParam();
    {
        testing::QuelmarInstance q;
        BandGainModel model;
        auto weights = tools::bandgain::MakeZeroWeights();
        tools::bandgain::FillRandom(*weights, 17);
        model.weights = std::move(weights);
        q.plugin->AdoptBandGainModel(std::move(model));
        ASSERT_EQ(q.Setup(c.sampleSize, c.maxBlock, 48000.0, c.channels), kResultOk);

        std::mt19937 rng(99);
        const int blocks = 96000 / c.maxBlock;  // two seconds
        std::vector<FakeParameterChanges> automation = ActiveAutomation(*q.plugin, rng, blocks);
        // A voice with a howl building on it, and some noise between the channels.
        std::normal_distribution<double> noise(0.0, 0.002);
        long allocations = 0, locks = 0;
        bool sawNotch = false;
        const auto run = [&](auto& b) {
            using Sample = std::remove_reference_t<decltype(b.in[0][0])>;
            for (int k = 0; k < blocks; ++k) {
                for (std::size_t ch = 0; ch < b.in.size(); ++ch) {
                    for (int i = 0; i < c.maxBlock; ++i) {
                        const double t = (static_cast<double>(k) * c.maxBlock + i) / 48000.0;
                        const double voice = 0.3 * std::sin(2.0 * M_PI * 180.0 * t) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t));
                        const double howl = (t > 0.3 ? 0.4 : 0.0) * std::sin(2.0 * M_PI * 2000.0 * t);
                        b.in[ch][i] = static_cast<Sample>(voice + howl + noise(rng));
                    }
                }
                ProcessData& data = b.Block(c.maxBlock);
                data.inputParameterChanges = &automation[static_cast<std::size_t>(k)];
                {
                    Armed armed;
                    ASSERT_EQ(q.processor->process(data), kResultOk);
                    allocations += armed.Allocations();
                    locks += armed.Locks();
                }
                sawNotch = sawNotch || q.plugin->readouts.activeNotchCount.load() > 0;
            }
        };
        if (c.sampleSize == kSample32) {
            ProcessBuffers<float> b(c.channels, c.maxBlock);
            run(b);
        } else {
            ProcessBuffers<double> b(c.channels, c.maxBlock);
            run(b);
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(locks, 0);
        // Every stage was running, not skipped.
        const StageIdleFlags& idle = q.plugin->chain.stageIdle;
        EXPECT_FALSE(idle.bleedIdle || idle.feedbackIdle || idle.airIdle || idle.saturationIdle ||
                     idle.topSaturationIdle || idle.rideIdle || idle.airAndRideIdle);
        EXPECT_GT(q.plugin->chain.bleed.HopCount(), 16u);
        EXPECT_TRUE(sawNotch);
    }
}

INSTANTIATE_TEST_SUITE_P(RealTime, RealTimeActive,
                         ::testing::Values(SetupCase{kSample32, 2, 256, 48000.0}, SetupCase{kSample64, 2, 1024, 48000.0},
                                           SetupCase{kSample64, 1, 64, 48000.0}),
                         SetupCaseName);

TEST(RealTime, TheRestAfterSilenceNeitherAllocatesNorLocks) {
    // Sound with every stage running, then silence long enough to rest with
    // parameters (soft bypass among them) moving every block and logging
    // on, then sound again: entering, holding and leaving the rest.
    testing::ScratchFolder home;
    testing::ScopedEnv xdg("XDG_DATA_HOME", home.path().string().c_str());
    auto instance = std::make_unique<testing::QuelmarInstance>();
    testing::QuelmarInstance& q = *instance;
    auto weights = tools::bandgain::MakeZeroWeights();
    tools::bandgain::FillRandom(*weights, 23);
    BandGainModel model;
    model.weights = std::move(weights);
    q.plugin->AdoptBandGainModel(std::move(model));
    q.plugin->loggingEnabled = true;
    constexpr int kBlock = 256;
    ASSERT_EQ(q.Setup(kSample32, kBlock, 48000.0, 2), kResultOk);
    std::mt19937 rng(7);
    const int blocks = 3 * 48000 / kBlock;
    std::vector<FakeParameterChanges> automation = ActiveAutomation(*q.plugin, rng, blocks);
    for (int k = 0; k < blocks; k += 9) automation[static_cast<std::size_t>(k)].Add(8, {{0, k % 2 ? 1.0 : 0.0}});
    ProcessBuffers<float> b(2, kBlock);
    std::normal_distribution<double> noise(0.0, 0.1);
    long allocations = 0, locks = 0;
    int restingBlocks = 0;
    for (int k = 0; k < blocks; ++k) {
        const bool sound = k < blocks / 6 || k >= blocks * 5 / 6;  // 0.5 s, 2 s of silence, 0.5 s
        for (auto& ch : b.in) {
            for (int i = 0; i < kBlock; ++i) ch[i] = sound ? static_cast<float>(noise(rng)) : 0.0f;
        }
        ProcessData& data = b.Block(kBlock);
        data.inputParameterChanges = &automation[static_cast<std::size_t>(k)];
        {
            Armed armed;
            ASSERT_EQ(q.processor->process(data), kResultOk);
            allocations += armed.Allocations();
            locks += armed.Locks();
        }
        if (q.plugin->inputSilence.atRest) ++restingBlocks;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_GT(restingBlocks, 48000 / kBlock / 2);  // about a second at rest
    EXPECT_FALSE(q.plugin->inputSilence.atRest);
}

TEST(RealTime, RepeatingTheSameSetupAllocatesNothing) {
    testing::QuelmarInstance q;
    ASSERT_EQ(q.Setup(kSample32, 512), kResultOk);
    ProcessSetup same{kRealtime, kSample32, 512, 48000.0};
    // Sample format and rate both change while the maximum block size stays at 512.
    ProcessSetup otherRate{kRealtime, kSample64, 512, 44100.0};
    // The first set-up above ran unarmed and may allocate. From here on everything counts,
    // including the message a failing EXPECT builds, so one failed call can also make the final
    // checks fail.
    Armed armed;
    EXPECT_EQ(q.processor->setupProcessing(same), kResultOk);
    EXPECT_EQ(q.processor->setProcessing(false), kResultOk);  // resets, from any thread
    EXPECT_EQ(q.processor->setupProcessing(otherRate), kResultOk);  // same block size: no new buffers
    EXPECT_EQ(armed.Allocations(), 0);
    EXPECT_EQ(armed.Locks(), 0);
}

TEST(RealTime, DiagnosticCaptureNeitherAllocatesNorLocks) {
    // Logging on, its writer draining into a scratch folder on its own
    // thread, and a howl that engages notches: change and status rows.
    testing::ScratchFolder home;
    testing::ScopedUserFolder userFolder(home.path());
    auto instance = std::make_unique<testing::QuelmarInstance>();
    testing::QuelmarInstance& q = *instance;
    q.plugin->loggingEnabled = true;
    q.plugin->GetParam(ToIndex(ParameterIndex::FeedbackReduction))->Set(100.0);
    ASSERT_EQ(q.Setup(kSample64, 128, 48000.0, 1), kResultOk);
    ProcessBuffers<double> b(1, 128);
    long allocations = 0, locks = 0;
    for (int k = 0; k < 750; ++k) {  // two seconds
        for (int i = 0; i < 128; ++i) {
            const double t = (static_cast<double>(k) * 128 + i) / 48000.0;
            b.in[0][i] = std::min(0.5, 0.02 * std::exp(4.0 * t)) * std::sin(2.0 * M_PI * 2000.0 * t);
        }
        ProcessData& data = b.Block(128);
        Armed armed;
        ASSERT_EQ(q.processor->process(data), kResultOk);
        allocations += armed.Allocations();
        locks += armed.Locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(q.plugin->capturedBlocks, 750u);
    instance.reset();  // the writer takes what is left on its way out
    std::string csv;
    for (const auto& e : std::filesystem::directory_iterator(home / "Quelmar" / "logs")) {
        csv += testing::ReadText(e.path()).value_or("");
    }
    EXPECT_NE(csv.find(",engaged,"), std::string::npos);
    EXPECT_NE(csv.find(",status,"), std::string::npos);
}

}  // namespace
}  // namespace morvelt
