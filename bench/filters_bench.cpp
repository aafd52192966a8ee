// Cost of one second of stereo 48 kHz audio through each filter-family block at
// its most expensive setting, all in one run: the time per iteration is the
// time one core spends on a second of audio.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/air_processor.h"
#include "dsp/high_low_pass_channel.h"
#include "dsp/level_follower.h"
#include "dsp/saturator.h"
#include "dsp/voice_activity_detector.h"

namespace {

using namespace morvelt::dsp;

constexpr float kFs = 48000.0f;
constexpr int kFrames = 48000;
constexpr int kBlock = 64;

// A second of stereo noise, interleaved.
const std::vector<float>& Input() {
    static const std::vector<float> input = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        std::vector<float> x(2 * kFrames);
        for (float& v : x) v = d(rng);
        return x;
    }();
    return input;
}

void Finish(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kFrames); }

HighLowPassChannel Channel48() {
    HighLowPassChannel ch;
    ch.settings.sampleRate = kFs;
    ch.highPass.crossfadeStep = ch.lowPass.crossfadeStep = 1.0f / (kFs * 0.02f);
    ch.currentHighPassHz = 120.0f;
    ch.currentLowPassHz = 9000.0f;
    ch.currentHighPassSlope = ch.currentLowPassSlope = 48;
    ch.Design();
    return ch;
}

// Both filters at 48 dB/oct on both channels; with crossfade set, the slope
// toggles 48/36 every 5 blocks so that three designs are always audible (the
// costliest state of a cascade).
void BM_HighLowPass48(benchmark::State& state) {
    const bool crossfade = state.range(0) != 0;
    HighLowPassChannel ch[2] = {Channel48(), Channel48()};
    const std::vector<float>& x = Input();
    int block = 0;
    float sink = 0.0f;
    for (auto _ : state) {
        for (int start = 0; start < kFrames; start += kBlock, ++block) {
            for (HighLowPassChannel& c : ch) {
                if (crossfade && block % 5 == 0) {
                    const int slope = (block / 5) % 2 ? 36 : 48;
                    c.highPass.BeginCrossfade();
                    c.lowPass.BeginCrossfade();
                    c.currentHighPassSlope = c.currentLowPassSlope = slope;
                    c.Design();
                }
            }
            for (int n = start; n < start + kBlock; ++n)
                for (int c = 0; c < 2; ++c)
                    sink += ch[c].lowPass.ProcessSample(ch[c].highPass.ProcessSample(x[2 * n + c]));
        }
        benchmark::DoNotOptimize(sink);
    }
    Finish(state);
}
BENCHMARK(BM_HighLowPass48)->Arg(1)->Arg(0)->ArgName("crossfading")->Unit(benchmark::kMicrosecond);

// Full drive, full amount, focus filter on, both channels.
void BM_Saturator(benchmark::State& state) {
    auto s = std::make_unique<Saturator>();
    s->Configure(SaturatorConfig{kFs, 0.02f, 10.0f, static_cast<std::int32_t>(state.range(0))});
    s->SetChannels(2);
    s->SetAmount(1.0f);
    s->SetDrive(80.0f);
    s->SetFocus(2000.0f);
    s->Reset();
    const std::vector<float>& x = Input();
    float y[2];
    float sink = 0.0f;
    for (auto _ : state) {
        for (int n = 0; n < kFrames; ++n) {
            s->ProcessFrame(&x[2 * n], y);
            sink += y[0] + y[1];
        }
        benchmark::DoNotOptimize(sink);
    }
    Finish(state);
}
BENCHMARK(BM_Saturator)->Arg(0)->Arg(1)->ArgName("mode")->Unit(benchmark::kMicrosecond);

// Air at full amount and full voice activity, both channels, 64-frame blocks.
void BM_Air(benchmark::State& state) {
    auto air = std::make_unique<AirProcessor>();
    air->Configure(AirConfig{kFs, 0.02f, 0.02f, 1.0f / 6000.0f, 0.03f});
    const std::vector<float>& x = Input();
    float a[2];
    float sink = 0.0f;
    for (auto _ : state) {
        for (int start = 0; start < kFrames; start += kBlock) {
            air->BeginBlock(1.0, 9000.0f, kBlock);
            for (int n = start; n < start + kBlock; ++n) {
                air->ProcessFrame(&x[2 * n], a, 1.0f);
                sink += a[0] + a[1];
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    Finish(state);
}
BENCHMARK(BM_Air)->Unit(benchmark::kMicrosecond);

// The voice activity detector and the three level followers on the mono sum.
void BM_VoiceActivityAndFollowers(benchmark::State& state) {
    VoiceActivityDetector vad;
    vad.Configure(kFs, 0.0f, 0.005f, 0.12f, 0.002f, 0.5f, 0.25f, 16.0f, 2.0f);
    LevelFollower f[3];
    f[0].Configure(LevelFollowerConfig{kFs, 0.4f, 0.5f, 0.3f, -96.0f, 0.001f, 0.15f});
    f[1].Configure(LevelFollowerConfig{kFs, 0.15f, 0.5f, 0.15f, -96.0f, 0.001f, 0.15f});
    f[2].Configure(LevelFollowerConfig{kFs, 0.05f, -1.0f, 0.02f, -96.0f, 0.001f, 0.15f});
    const std::vector<float>& x = Input();
    for (auto _ : state) {
        for (int n = 0; n < kFrames; ++n) {
            const float mono = 0.5f * (x[2 * n] + x[2 * n + 1]);
            vad.ProcessSample(mono);
            f[0].Step(mono, 1.0f);
            f[1].Step(mono, vad.activity);
            f[2].Step(mono, 1.0f);
        }
        benchmark::DoNotOptimize(vad.activity);
        benchmark::DoNotOptimize(f[1].meanSquare);
    }
    Finish(state);
}
BENCHMARK(BM_VoiceActivityAndFollowers)->Unit(benchmark::kMicrosecond);

}  // namespace
