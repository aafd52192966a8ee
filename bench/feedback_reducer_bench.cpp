// Cost of the feedback reducer per second of stereo 48 kHz audio: idle, with
// four notches engaged and re-measured, and with five howls competing for the
// four slots (confirmations standing, slots taken over, notches retuning);
// beside the howl detector alone on the same material, in the same run.

#include "dsp/feedback_detector.h"
#include "dsp/feedback_reducer.h"

#include "tests/dsp/feedback_reducer_probe.h"
#include "tests/dsp/feedback_signals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackReducer;
using feedback_reducer::MakeReducer;

constexpr std::size_t kRate = 48000;

// Speech with `howls` steady strong tones on top.
std::vector<float> Material(int howls) {
    using namespace feedback_signals;
    Signal s = SpeechLike(kRate, 6.0, 170.0, 3, 0.05);
    const double frequencies[] = {1310.0, 2770.0, 4130.0, 6710.0, 8950.0};
    for (int h = 0; h < howls; ++h) {
        const Signal tone = SteadyTone(kRate, 6.0, frequencies[h], 0.1, 0.0);
        for (std::size_t n = 0; n < s.size(); ++n) s[n] += tone[n];
    }
    return s;
}

// Runs the reducer on the material for `seconds` of pre-roll, so that its
// notches are engaged, then times one second of stereo per iteration.
void RunStereo(benchmark::State& state, int howls, std::uint64_t expectedNotches) {
    const std::vector<float> x = Material(howls);
    auto r = MakeReducer(static_cast<float>(kRate));
    r->SetChannelCount(2);
    std::size_t n = 0;
    auto frame = [&] {
        const float in[2] = {x[n], 0.9f * x[n]};
        float out[2];
        r->ProcessFrame(in, out);
        n = n + 1 == x.size() ? 0 : n + 1;
        benchmark::DoNotOptimize(out[1]);
    };
    for (std::size_t i = 0; i < 3 * kRate; ++i) frame();
    if (r->ActiveNotchCount() < expectedNotches) {
        state.SkipWithError("the notches did not engage");
        return;
    }
    for (auto _ : state)
        for (std::size_t i = 0; i < kRate; ++i) frame();
    state.counters["notches"] = static_cast<double>(r->ActiveNotchCount());
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReducerStereoIdle(benchmark::State& state) { RunStereo(state, 0, 0); }
BENCHMARK(BM_ReducerStereoIdle)->Unit(benchmark::kMillisecond);

void BM_ReducerStereoFourNotches(benchmark::State& state) { RunStereo(state, 4, 4); }
BENCHMARK(BM_ReducerStereoFourNotches)->Unit(benchmark::kMillisecond);

void BM_ReducerStereoFiveHowls(benchmark::State& state) { RunStereo(state, 5, 4); }
BENCHMARK(BM_ReducerStereoFiveHowls)->Unit(benchmark::kMillisecond);

// The detector alone on the mean the reducer would feed it.
void BM_DetectorAloneOnFourHowls(benchmark::State& state) {
    const std::vector<float> x = Material(4);
    auto d = std::make_unique<FeedbackDetector>();
    std::size_t n = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRate; ++i) {
            d->PushSample(0.95f * x[n]);
            n = n + 1 == x.size() ? 0 : n + 1;
        }
        benchmark::DoNotOptimize(d->IsConfirmed());
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorAloneOnFourHowls)->Unit(benchmark::kMillisecond);

}  // namespace
