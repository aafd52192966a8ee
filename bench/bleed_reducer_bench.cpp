// BleedReducer with a model installed: one second of mono and of stereo
// 48 kHz audio, and the hop frame (the worst single ProcessFrame), each beside
// the arithmetic lower bound at the machine's peak multiply-add rate measured
// in the same run. Flush-to-zero and denormals-are-zero are on, as in the
// plug-in's block routine.

#include "bleed_bench_common.h"
#include "dsp/bleed_reducer.h"
#include "tools/bandgain/band_gain_blob_writer.h"

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::BleedReducer;
namespace bg = morvelt::tools::bandgain;

constexpr std::size_t kRate = 48000;
// Multiply-adds: two 512-tap filters per channel and frame; per hop the
// network step and four 1024-point transforms of 5,120 butterflies with four
// multiplies each (the exp, trig and log calls are not counted).
constexpr double kNetworkMacs = 327936.0;
constexpr double kFftMacs = 4.0 * 5120.0 * 4.0;
constexpr double kHopMacs = kNetworkMacs + kFftMacs;
constexpr double kFrameMacs = 2.0 * 512.0;
const double kHopsPerSecond = double(kRate) / 128.0;

double MacsPerSecond(std::size_t channels) {
    return kRate * kFrameMacs * double(channels) + kHopsPerSecond * kHopMacs;
}

struct FlushDenormals {
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    unsigned saved;
};

struct Setup {
    explicit Setup(std::size_t channels)
        : weights(bg::MakeZeroWeights()), reducer(std::make_unique<BleedReducer>()), ch(channels) {
        bg::FillRandom(*weights, 9);
        reducer->InstallWeights(weights.get());
        reducer->SetChannelCounts(channels, channels);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        input.resize(kRate * channels);
        for (float& v : input) v = u(rng);
        output.resize(input.size());
        Second();  // past the warm-up, with the filters designed from the model
    }
    void Second() {
        for (std::size_t i = 0; i < input.size(); i += ch) reducer->ProcessFrame(&input[i], &output[i]);
    }
    std::unique_ptr<bg::Weights> weights;
    std::unique_ptr<BleedReducer> reducer;
    std::size_t ch;
    std::vector<float> input, output;
};

void OneSecond(benchmark::State& state, std::size_t channels) {
    FlushDenormals ftz;
    Setup s(channels);
    for (auto _ : state) {
        s.Second();
        benchmark::ClobberMemory();
    }
}

// The same second through ProcessBlock in blocks of `block` frames (channels
// planar), as the plug-in's chain drives it.
void OneSecondInBlocks(benchmark::State& state, std::size_t channels, std::size_t block) {
    FlushDenormals ftz;
    Setup s(channels);
    std::vector<float> in[2], out[2];
    for (std::size_t c = 0; c < 2; ++c) {
        in[c].resize(kRate);
        out[c].resize(kRate);
        for (std::size_t i = 0; i < kRate; ++i) in[c][i] = s.input[i * channels + (c < channels ? c : 0)];
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRate; i += block) {
            const float* ins[2] = {in[0].data() + i, in[1].data() + i};
            float* outs[2] = {out[0].data() + i, out[1].data() + i};
            s.reducer->ProcessBlock(ins, outs, nullptr, std::min(block, kRate - i));
        }
        benchmark::ClobberMemory();
    }
}

// Times only the frames that run a hop; the counter "worst_us" is the slowest
// (on a shared machine it also catches preemption).
void HopFrame(benchmark::State& state, std::size_t channels) {
    FlushDenormals ftz;
    Setup s(channels);
    BleedReducer& r = *s.reducer;
    std::size_t i = 0;
    double worst = 0.0;
    for (auto _ : state) {
        while (r.samplesSinceHop < 128) {  // up to the frame before the hop
            r.ProcessFrame(&s.input[i], &s.output[i]);
            i = (i + s.ch) % s.input.size();
        }
        const auto t0 = std::chrono::steady_clock::now();
        r.ProcessFrame(&s.input[i], &s.output[i]);
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        i = (i + s.ch) % s.input.size();
        worst = std::max(worst, dt);
        state.SetIterationTime(dt);
    }
    state.counters["worst_us"] = worst * 1e6;
}

void PlainFrame(benchmark::State& state, std::size_t channels) {
    FlushDenormals ftz;
    Setup s(channels);
    BleedReducer& r = *s.reducer;
    std::size_t i = 0;
    for (auto _ : state) {
        if (r.samplesSinceHop >= 127) r.samplesSinceHop = 0;  // never the hop frame
        r.ProcessFrame(&s.input[i], &s.output[i]);
        i = (i + s.ch) % s.input.size();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bleedbench::RegisterRooflines();
    for (const auto& [suffix, ch] : {std::pair{"mono", std::size_t{1}}, std::pair{"stereo", std::size_t{2}}}) {
        const std::string tail = std::string("/") + suffix;
        benchmark::RegisterBenchmark(("OneSecond48k" + tail).c_str(), OneSecond, ch)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("HopFrame" + tail).c_str(), HopFrame, ch)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("PlainFrame" + tail).c_str(), PlainFrame, ch);
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{8}, std::size_t{32}, std::size_t{128}})
            benchmark::RegisterBenchmark(("OneSecond48kInBlocks" + tail + "/" + std::to_string(block)).c_str(),
                                         OneSecondInBlocks, ch, block)
                ->Unit(benchmark::kMillisecond);
    }
    bleedbench::Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::printf("\nAgainst the arithmetic lower bound (same run):\n");
    const std::pair<const char*, double> cases[] = {
        {"OneSecond48k/mono", MacsPerSecond(1)},   {"OneSecond48k/stereo", MacsPerSecond(2)},
        {"HopFrame/mono", kHopMacs + kFrameMacs},  {"HopFrame/stereo", kHopMacs + 2 * kFrameMacs},
        {"PlainFrame/mono", kFrameMacs},           {"PlainFrame/stereo", 2 * kFrameMacs}};
    for (const auto& [name, macs] : cases)
        if (c.Has(name)) bleedbench::PrintAgainstRooflines(c, name, c.Ns(name), macs);
    for (const char* name : {"OneSecond48k/mono", "OneSecond48k/stereo", "OneSecond48kInBlocks/mono/32",
                             "OneSecond48kInBlocks/stereo/32", "OneSecond48kInBlocks/mono/128",
                             "OneSecond48kInBlocks/stereo/128"})
        if (c.Has(name)) std::printf("  %s: %.2f %% of one core in real time\n", name, c.Ns(name) * 1e-7);
    benchmark::Shutdown();
    return 0;
}
