// The plug-in's block routine with every stage of the signal chain active
// (de-bleed with a dense model, feedback notches engaged on a howl, both
// filters, air, the rider, both saturators), 48 kHz, 64-bit host buffers,
// mono and stereo, at 32, 128 and 1024 frames per block: the cost of one
// second of audio (as a share of one core) and the worst single block (as a
// share of its real-time budget), each beside a plain copy of the same
// buffers in the same run. Then a per-stage breakdown: one second of stereo
// audio through each stage alone, driven the way the chain drives it. Beside
// them, in the same run: WebRTC's audio processing (high-pass, noise
// suppression and adaptive digital gain control) on one second of mono in
// its 10 ms chunks, where Debian's webrtc-audio-processing is installed; and
// the chain in blocks of 1 to 8 frames against blocks of 32. A summary at the
// end prints the ratios.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bleed_bench_common.h"
#include "plugin/morvelt_defeedback.h"
#include "tools/bandgain/band_gain_blob_writer.h"

#if defined(QUELMAR_HAVE_WEBRTC)
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#endif

namespace {

using morvelt::MorveltDeFeedback;
using morvelt::ParameterIndex;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kFrames = kRate;  // one second

// A voice-like line with drum-like bursts as bleed and a howl at 2 kHz, the
// same on both channels but for a little noise (so stereo stays stereo).
struct Audio {
    std::vector<double> in[2];
    std::vector<double> out[2];
    explicit Audio(std::uint32_t seed = 1) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 0.002);
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            out[c].resize(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double voice = 0.25 * std::sin(2.0 * M_PI * 180.0 * t) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t)) +
                                     0.08 * std::sin(2.0 * M_PI * 540.0 * t);
                const double beat = std::fmod(t, 0.25);
                const double drum = 0.2 * std::exp(-beat / 0.04) * std::sin(2.0 * M_PI * 70.0 * beat);
                const double howl = 0.3 * std::sin(2.0 * M_PI * 2000.0 * t);
                in[c][i] = voice + drum + howl + noise(rng);
            }
        }
    }
};

std::unique_ptr<MorveltDeFeedback> MakeActiveInstance(int channels, int block) {
    auto p = std::make_unique<MorveltDeFeedback>(morvelt::fw::InstanceInfo{});
    morvelt::BandGainModel model;
    auto weights = morvelt::tools::bandgain::MakeZeroWeights();
    morvelt::tools::bandgain::FillRandom(*weights, 5);
    model.weights = std::move(weights);
    p->AdoptBandGainModel(std::move(model));
    const auto set = [&p](ParameterIndex i, double v) { p->GetParam(morvelt::ToIndex(i))->Set(v); };
    set(ParameterIndex::BleedReduction, 80.0);
    set(ParameterIndex::FeedbackReduction, 100.0);
    set(ParameterIndex::HighPass, 90.0);
    set(ParameterIndex::LowPass, 15000.0);
    set(ParameterIndex::Air, 60.0);
    set(ParameterIndex::RideStrength, 6.0);
    set(ParameterIndex::VoiceFloor, -70.0);
    set(ParameterIndex::Saturation, 10.0);
    set(ParameterIndex::TopSaturation, 10.0);
    p->SetProcessingSetup(kRate, block);
    p->SetConnectedChannels(channels, channels);
    p->PrepareProcessing();
    return p;
}

struct BlockTimes {
    double seconds = 0.0;  // wall time in the calls this second
    double worst = 0.0;    // worst block this second
};

// One second in blocks.
template <typename F>
void RunSecond(int block, F&& processBlock, BlockTimes& t) {
    t = BlockTimes{};
    for (int start = 0; start < kFrames; start += block) {
        const int n = std::min(block, kFrames - start);
        const Clock::time_point t0 = Clock::now();
        processBlock(start, n);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        t.seconds += s;
        t.worst = std::max(t.worst, s);
    }
}

// The benchmark loop: one second per iteration after `warmups` untimed ones.
// Reports the share of one core, the worst block of the whole run and the
// median over the seconds of each second's worst block, both against the
// block's real-time budget. On a busy machine the worst of the run is the
// scheduler's (the plain copy shows how much); the median of the per-second
// worsts is the block routine's own burst (the de-bleed hop, the detector's
// analysis), since the same audio repeats every second.
template <typename F>
void TimeSeconds(benchmark::State& state, int block, int warmups, F&& processBlock, const Audio& audio) {
    BlockTimes t;
    for (int s = 0; s < warmups; ++s) RunSecond(block, processBlock, t);
    double total = 0.0, worst = 0.0;
    std::vector<double> worsts;
    for (auto _ : state) {
        RunSecond(block, processBlock, t);
        total += t.seconds;
        worst = std::max(worst, t.worst);
        worsts.push_back(t.worst);
        state.SetIterationTime(t.seconds);
        benchmark::DoNotOptimize(audio.out[0].data());
    }
    std::nth_element(worsts.begin(), worsts.begin() + static_cast<std::ptrdiff_t>(worsts.size() / 2), worsts.end());
    const double typical = worsts.empty() ? 0.0 : worsts[worsts.size() / 2];
    const double budget = static_cast<double>(block) / kRate;
    state.counters["core_pct"] = 100.0 * total / static_cast<double>(state.iterations());
    state.counters["worst_block_us"] = worst * 1e6;
    state.counters["worst_pct_of_budget"] = 100.0 * worst / budget;
    state.counters["median_worst_block_us"] = typical * 1e6;
    state.counters["median_worst_pct_of_budget"] = 100.0 * typical / budget;
}

void WholeChain(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    auto plugin = MakeActiveInstance(channels, block);
    Audio audio;
    double* in[2];
    double* out[2];
    const auto process = [&](int start, int n) {
        for (int c = 0; c < 2; ++c) {
            in[c] = audio.in[c].data() + start;
            out[c] = audio.out[c].data() + start;
        }
        plugin->ProcessAudioBlock(in, out, n);
    };
    // Warmed up first: de-bleed's analysis, the notch engaged, the rider riding.
    TimeSeconds(state, block, 3, process, audio);
    if (plugin->readouts.activeNotchCount.load() == 0 || plugin->chain.stageIdle.bleedIdle ||
        plugin->chain.stageIdle.rideIdle || plugin->chain.stageIdle.airIdle)
        state.SkipWithError("a stage was not active");
}

// The same buffers, block by block, copied.
void PlainCopy(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    Audio audio;
    const auto copy = [&](int start, int n) {
        for (int c = 0; c < channels; ++c)
            std::memcpy(audio.out[c].data() + start, audio.in[c].data() + start,
                        static_cast<std::size_t>(n) * sizeof(double));
    };
    TimeSeconds(state, block, 1, copy, audio);
}

void BlockArgs(benchmark::internal::Benchmark* b) {
    for (int channels : {2, 1})
        for (int block : {32, 128, 1024}) b->Args({channels, block});
    for (int block : {1, 2, 4, 8}) b->Args({2, block});  // hosts that send short blocks
    b->ArgNames({"channels", "block"})->UseManualTime()->Unit(benchmark::kMillisecond);
}

#if defined(QUELMAR_HAVE_WEBRTC)
// WebRTC's capture-side processing on mono 48 kHz: the high-pass filter,
// noise suppression (high) and adaptive digital gain control, in 10 ms
// chunks of float samples. One second per iteration.
void WebRtcNsAgcHp(benchmark::State& state) {
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->high_pass_filter()->Enable(true);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm->gain_control()->Enable(true);
    Audio audio;
    constexpr int kChunk = kRate / 100;
    std::vector<float> in(audio.in[0].begin(), audio.in[0].end()), out(kFrames);
    const webrtc::StreamConfig config(kRate, 1);
    const auto process = [&](int start, int n) {
        const float* src[1] = {in.data() + start};
        float* dst[1] = {out.data() + start};
        if (n == kChunk) apm->ProcessStream(src, config, config, dst);
    };
    TimeSeconds(state, kChunk, 1, process, audio);
}
BENCHMARK(WebRtcNsAgcHp)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(WholeChain)->Apply(BlockArgs);
BENCHMARK(PlainCopy)->Apply(BlockArgs);

// --- per-stage breakdown (stereo, 128-frame blocks of pushes) ---

enum Stage { kHighPass, kDeBleed, kLowPass, kVoiceActivity, kAir, kRider, kSaturation, kTopSaturation, kFeedback, kPushes };

// One second of stereo audio through one stage of a warmed-up chain, fed
// with the chain's own input (so every stage sees the signal it would).
void OneStage(benchmark::State& state, Stage stage) {
    constexpr int kBlock = 128;
    // Flush-to-zero and denormals-are-zero, as in the block routine.
    struct FlushDenormals {
        FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
        ~FlushDenormals() { _mm_setcsr(saved); }
        unsigned saved;
    } ftz;
    auto plugin = MakeActiveInstance(2, kBlock);
    Audio audio;
    double* in[2];
    double* out[2];
    for (int s = 0; s < 3; ++s) {  // warm the whole chain up (notch engaged, de-bleed analysing)
        for (int start = 0; start < kFrames; start += kBlock) {
            for (int c = 0; c < 2; ++c) {
                in[c] = audio.in[c].data() + start;
                out[c] = audio.out[c].data() + start;
            }
            plugin->ProcessAudioBlock(in, out, kBlock);
        }
    }
    morvelt::SignalChain& chain = plugin->chain;
    const morvelt::ChainParameters params = morvelt::ChainParameters::Read(*plugin);
    std::vector<float> x[2];
    for (int c = 0; c < 2; ++c) x[c].assign(audio.in[c].begin(), audio.in[c].end());
    std::vector<float> d[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float sink = 0.0f;
    double total = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            float f[2] = {x[0][static_cast<std::size_t>(i)], x[1][static_cast<std::size_t>(i)]};
            float y[2] = {0.0f, 0.0f};
            switch (stage) {
                case kHighPass:
                    for (int c = 0; c < 2; ++c) y[c] = chain.filters[c].highPass.ProcessSample(f[c]);
                    break;
                case kDeBleed:
                    // In blocks, as the chain drives it.
                    if (i % kBlock == 0) {
                        const std::size_t at = static_cast<std::size_t>(i);
                        const float* ins[2] = {x[0].data() + at, x[1].data() + at};
                        float* outs[2] = {d[0].data() + at, d[1].data() + at};
                        chain.bleed.ProcessBlock(ins, outs, nullptr, static_cast<std::size_t>(std::min(kBlock, kFrames - i)));
                    }
                    y[0] = d[0][static_cast<std::size_t>(i)];
                    break;
                case kLowPass:
                    for (int c = 0; c < 2; ++c) y[c] = chain.filters[c].lowPass.ProcessSample(f[c]);
                    break;
                case kVoiceActivity: chain.voiceActivity.ProcessSample(0.5f * (f[0] + f[1])); break;
                case kAir: chain.air.ProcessFrame(f, y, 0.8f); break;
                case kRider:
                    chain.inputLevelFollower.Step(f[0], 1.0f);
                    chain.rideLevelFollower.Step(f[0], 0.8f);
                    chain.floorLevelFollower.Step(f[0], 1.0f);
                    y[0] = chain.ride.Step(0.8f);
                    break;
                case kSaturation: chain.saturators[0].ProcessFrame(f, y); break;
                case kTopSaturation: chain.saturators[1].ProcessFrame(f, y); break;
                case kFeedback: chain.feedback.ProcessFrame(f, y); break;
                case kPushes:
                    if (i % kBlock == 0) chain.PushParameters(params, kBlock, plugin->bleedAmountRamp);
                    break;
            }
            sink += y[0];
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["core_pct"] = 100.0 * total / static_cast<double>(state.iterations());
}

#define QUELMAR_STAGE(name, stage) \
    BENCHMARK_CAPTURE(OneStage, name, stage)->UseManualTime()->Unit(benchmark::kMillisecond)
const char* const kStageNames[] = {"high_pass",           "de_bleed",   "low_pass",       "voice_activity",
                                   "air",                 "followers_and_rider", "saturation",
                                   "top_saturation",      "feedback_notches",    "per_block_pushes"};
QUELMAR_STAGE(high_pass, kHighPass);
QUELMAR_STAGE(de_bleed, kDeBleed);
QUELMAR_STAGE(low_pass, kLowPass);
QUELMAR_STAGE(voice_activity, kVoiceActivity);
QUELMAR_STAGE(air, kAir);
QUELMAR_STAGE(followers_and_rider, kRider);
QUELMAR_STAGE(saturation, kSaturation);
QUELMAR_STAGE(top_saturation, kTopSaturation);
QUELMAR_STAGE(feedback_notches, kFeedback);
QUELMAR_STAGE(per_block_pushes, kPushes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bleedbench::Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    const auto pct = [&c](const std::string& name) {
        return c.Has(name) ? c.Counter(name, "core_pct") : 0.0;
    };
    const std::string stereo32 = "WholeChain/channels:2/block:32";
    std::printf("\nSummary (same run):\n");
    if (c.Has(stereo32)) {
        std::printf("  whole chain, stereo, blocks of 32: %.2f %% of one core; worst block %.1f %% of its budget "
                    "(median of the seconds' worst %.1f %%)\n",
                    pct(stereo32), c.Counter(stereo32, "worst_pct_of_budget"),
                    c.Counter(stereo32, "median_worst_pct_of_budget"));
        if (c.Has("WebRtcNsAgcHp"))
            std::printf("  WebRTC HP + NS + AGC, mono: %.2f %% of one core; the chain costs %.2f x that\n",
                        pct("WebRtcNsAgcHp"), pct(stereo32) / pct("WebRtcNsAgcHp"));
        for (int block : {1, 2, 4, 8}) {
            const std::string name = "WholeChain/channels:2/block:" + std::to_string(block);
            if (c.Has(name))
                std::printf("  blocks of %d: %.2f %% of one core, %.2f x blocks of 32\n", block, pct(name),
                            pct(name) / pct(stereo32));
        }
    }
    double stages = 0.0;
    for (const char* stage : kStageNames) stages += pct(std::string("OneStage/") + stage);
    if (stages > 0.0) {
        std::printf("  stages alone (stereo, sum %.2f %% of one core):\n", stages);
        for (const char* stage : kStageNames) {
            const double p = pct(std::string("OneStage/") + stage);
            std::printf("    %-20s %6.3f %%  (%4.1f %% of the sum)\n", stage, p, 100.0 * p / stages);
        }
    }
    benchmark::Shutdown();
    return 0;
}
