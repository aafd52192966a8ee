// Cost of the howl detector per second of 48 kHz audio, and of its two
// heaviest single samples (the analysis sample with the transform, and the
// decision sample), beside the 2048-point real transform alone.

#include "dsp/feedback_detector.h"
#include "dsp/fft.h"

#include "tests/dsp/feedback_signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::Fft;

constexpr std::size_t kRate = 48000;
constexpr std::size_t kHop = 512;
constexpr std::size_t kWindow = 2048;

// Speech with a steady howl on top: the detector tracks and confirms, so
// every stage of the decision runs.
const std::vector<float>& Material() {
    static const std::vector<float> x = [] {
        using namespace feedback_signals;
        Signal s = SpeechLike(kRate, 4.0, 170.0, 3, 0.05);
        const Signal howl = SteadyTone(kRate, 4.0, 2600.0, 0.05, 0.0, 0.2);
        for (std::size_t n = 0; n < s.size(); ++n) s[n] += howl[n];
        return s;
    }();
    return x;
}

void BM_DetectorSecondOfAudio(benchmark::State& state) {
    const auto& x = Material();
    auto d = std::make_unique<FeedbackDetector>();
    std::size_t n = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRate; ++i) {
            d->PushSample(x[n]);
            n = n + 1 == x.size() ? 0 : n + 1;
        }
        benchmark::DoNotOptimize(d->IsConfirmed());
    }
    // Real time per iteration is the cost of one second of audio.
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorSecondOfAudio)->Unit(benchmark::kMillisecond);

// Times one sample at `offset` after each analysis (0: the analysis sample,
// kHop - 1: the decision sample); the other samples of the hop run untimed,
// so the iteration count is fixed (each iteration is a whole hop of audio).
void TimeOneSampleOfEachHop(benchmark::State& state, std::size_t offset) {
    const auto& x = Material();
    auto d = std::make_unique<FeedbackDetector>();
    std::size_t n = 0;
    auto push = [&] {
        d->PushSample(x[n]);
        n = n + 1 == x.size() ? 0 : n + 1;
    };
    for (std::size_t i = 0; i + 1 < kWindow; ++i) push();  // the next sample analyses
    for (std::size_t i = 0; i < offset; ++i) push();
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        push();
        const auto stop = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        for (std::size_t i = 1; i < kHop; ++i) push();
    }
    state.counters["worst_us"] = worst * 1e6;
}

void BM_DetectorAnalysisSample(benchmark::State& state) { TimeOneSampleOfEachHop(state, 0); }
BENCHMARK(BM_DetectorAnalysisSample)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_DetectorDecisionSample(benchmark::State& state) { TimeOneSampleOfEachHop(state, kHop - 1); }
BENCHMARK(BM_DetectorDecisionSample)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

// An ordinary slice sample in the middle of the hop.
void BM_DetectorSliceSample(benchmark::State& state) { TimeOneSampleOfEachHop(state, kHop / 2); }
BENCHMARK(BM_DetectorSliceSample)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_ForwardReal2048(benchmark::State& state) {
    auto fft = std::make_unique<Fft<2048>>();
    std::vector<float> in(Material().begin(), Material().begin() + kWindow);
    std::vector<float> re(1025), im(1025);
    for (auto _ : state) {
        fft->ForwardReal(in.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ForwardReal2048)->Unit(benchmark::kMicrosecond);

}  // namespace
