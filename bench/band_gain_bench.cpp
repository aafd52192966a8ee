// One band-gain network step (BleedReducer::InferBandGains, 327,936
// multiply-adds plus 1,409 exp/tanh) beside the machine's peak multiply-add
// rate measured by register-only loops in the same run. The matrix-vector
// part alone is also timed on each kernel path, and so are the activation
// functions.

#include "bleed_bench_common.h"
#include "dsp/band_gain_kernels.h"
#include "dsp/bleed_reducer.h"
#include "dsp/vector_math.h"
#include "tools/bandgain/band_gain_blob_writer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using morvelt::dsp::BandGainKernel;
using morvelt::dsp::BleedReducer;
namespace bg = morvelt::tools::bandgain;

// Times one network step and its parts, then sets each time against a limit measured in the same
// run. Each benchmark function here builds its own Model from fixed seeds, so all work on the same
// weights and features. main registers them after the roofline loops, a Collector keeps the times,
// and the closing printout forms the ratios. The constant feeds the multiply-add bound: 65,664 for
// the input layer, 2 x 98,304 for the recurrent layers (256 gate and 128 candidate rows, each over
// 128 inputs and 128 hidden values) and 65,664 for the output.
constexpr double kStepMacs = 128.0 * 513 + 2 * (384.0 * 128 * 2) + 513.0 * 128;  // 327,936

struct Model {
    Model() : weights(bg::MakeZeroWeights()), reducer(std::make_unique<BleedReducer>()) {
        bg::FillRandom(*weights, 7);
        reducer->InstallWeights(weights.get());
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-2.0f, 3.0f);
        for (float& f : features) f = u(rng);
    }
    // Declared before reducer, so it is destroyed after it: the weights outlive the object they
    // were installed in.
    std::unique_ptr<bg::Weights> weights;
    std::unique_ptr<BleedReducer> reducer;
    float features[BleedReducer::kBins];
    // Not initialised by the constructor; it holds values only after a step or the output product
    // has written it.
    float gains[BleedReducer::kBins];
};

void NetworkStep(benchmark::State& state) {
    Model m;
    for (auto _ : state) {
        m.reducer->InferBandGains(m.features, m.gains);
        // Together with ClobberMemory this makes the compiler treat the gains as read in each
        // iteration, so the work cannot be dropped or moved out of the loop.
        benchmark::DoNotOptimize(m.gains);
        benchmark::ClobberMemory();
    }
    // The library multiplies the per-iteration count by the iterations and divides by the time: a
    // step of 10 us would show about 32.8 G/s.
    state.counters["MAC/s"] = benchmark::Counter(kStepMacs, benchmark::Counter::kIsIterationInvariantRate);
}

// The step's six matrix-vector products, no activation functions.
void MatVec(benchmark::State& state, BandGainKernel kernel) {
    // Checked before any kernel call, since running instructions the CPU lacks would end the whole
    // process; the return is needed because SkipWithError does not leave the function.
    if (!morvelt::dsp::BandGainKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this CPU");
        return;
    }
    Model m;
    const auto& w = *m.reducer->panels;
    BleedReducer& r = *m.reducer;
    float gates[256];
    for (auto _ : state) {
        morvelt::dsp::DensePanels(kernel, w.input, w.inputBias, 128, 513, m.features,
                                  r.inputActivations);
        // Each layer reads the same inputActivations and hidden1 and overwrites the same scratch
        // outputs. Results are not chained from layer to layer as in a network; only the shapes
        // and the memory traffic matter for the timing.
        for (const auto& l : w.layers) {
            morvelt::dsp::GatePanels(kernel, l.gateInput, l.gateRecurrent, l.gateBias, 256, 128,
                                     r.inputActivations, r.hidden1, gates);
            morvelt::dsp::DensePanels(kernel, l.candidateInput, l.candidateInputBias, 128, 128,
                                      r.inputActivations, r.candidateInput);
            morvelt::dsp::DensePanels(kernel, l.candidateRecurrent, l.candidateRecurrentBias, 128,
                                      128, r.hidden1, r.candidateRecurrent);
        }
        morvelt::dsp::DensePanels(kernel, w.output, w.outputBias, 513, 128, r.hidden2, m.gains);
        benchmark::DoNotOptimize(m.gains);
        benchmark::ClobberMemory();
    }
    state.counters["MAC/s"] = benchmark::Counter(kStepMacs, benchmark::Counter::kIsIterationInvariantRate);
}

// The memory side of the step: one read of the panel copy (1.33 MB, more
// than this core's L2) with eight independent vector sums and nothing else,
// the time the weights take to stream in from where they live between steps.
__attribute__((target("avx2"))) float SumAvx2(const float* p, std::size_t n) {
    // With a single accumulator each add would wait for the one before it; eight separate chains
    // let the loads, not the add latency, set the pace.
    __m256 acc[8];
    for (auto& a : acc) a = _mm256_setzero_ps();
    // Takes 64 floats (8 vectors of 8) per pass; a remainder of up to 63 floats is not read.
    for (std::size_t i = 0; i + 64 <= n; i += 64)
        for (int v = 0; v < 8; ++v) acc[v] = _mm256_add_ps(acc[v], _mm256_loadu_ps(p + i + 8 * v));
    for (int v = 1; v < 8; ++v) acc[0] = _mm256_add_ps(acc[0], acc[v]);
    float lanes[8];
    _mm256_storeu_ps(lanes, acc[0]);
    // Not the total of the array: two of the eight lanes are enough to give the caller a result
    // that depends on the loads.
    return lanes[0] + lanes[7];
}

void WeightStream(benchmark::State& state) {
    // SumAvx2 is compiled for AVX2 whatever the build's baseline, so it must not be reached on a
    // CPU without it.
    if (!morvelt::dsp::BandGainKernelAvailable(BandGainKernel::Avx2)) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    Model m;
    // Views the whole panel struct as one flat run of floats; the length comes from sizeof, so it
    // follows changes to the struct's layout.
    const float* p = reinterpret_cast<const float*>(m.reducer->panels);
    const std::size_t n = sizeof(morvelt::dsp::BandGainPanelWeights) / sizeof(float);
    for (auto _ : state) benchmark::DoNotOptimize(SumAvx2(p, n));
    state.counters["GB/s"] = benchmark::Counter(double(n) * 4.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The step's activation functions alone: 384 tanh and 1,025 exp (the
// sigmoid's) on the pre-activations of a real step, as C library calls and as
// the vector functions the step uses.
void Activations(benchmark::State& state, bool vector) {
    Model m;
    BleedReducer& r = *m.reducer;
    // Must run before the inputs are gathered, because the loops below read arrays of the reducer
    // and the gains that this step fills.
    r.InferBandGains(m.features, m.gains);
    std::vector<float> tanhIn, expIn;
    for (int rep = 0; rep < 3; ++rep)
        for (float v : r.candidateRecurrent) tanhIn.push_back(v);  // 3 x 128 = 384
    // Each pass adds 128 reset and 128 update values, so two passes give 512.
    for (int rep = 0; rep < 2; ++rep)
        for (std::size_t j = 0; j < 128; ++j) {
            expIn.push_back(r.resetGate[j] - 0.5f);
            expIn.push_back(r.updateGate[j] - 0.5f);
        }
    for (float g : m.gains) expIn.push_back(g / 10.0f);  // 512 + 513 = 1,025
    std::vector<float> t(tanhIn.size()), e(expIn.size());
    const BandGainKernel path = morvelt::dsp::FastestBandGainKernel();
    for (auto _ : state) {
        if (vector) {
            // What the step runs: the vector tanh and sigmoid over the arrays.
            std::copy(tanhIn.begin(), tanhIn.end(), t.begin());
            // Works in place, which is why the input is copied afresh in each iteration; otherwise
            // later iterations would take the tanh of earlier results. The copy is part of the
            // measured time.
            morvelt::dsp::vmath::Tanh(path, t.data(), t.size());
            morvelt::dsp::vmath::ScaledSigmoid(path, expIn.data(), e.data(), e.size(), 1.0f);
            benchmark::DoNotOptimize(t.data());
            benchmark::DoNotOptimize(e.data());
        } else {
            // Adding up the results keeps the library calls from being removed. Only exp(-v) is
            // computed here, without the add and divide that complete a sigmoid.
            float sum = 0.0f;
            for (float v : tanhIn) sum += std::tanh(v);
            for (float v : expIn) sum += std::exp(-v);
            benchmark::DoNotOptimize(sum);
        }
    }
}

}  // namespace

// The names registered here are the keys of the summary lookups, so a renamed benchmark silently
// loses its lines unless the strings below change too.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bleedbench::RegisterRooflines();
    benchmark::RegisterBenchmark("NetworkStep", NetworkStep);
    benchmark::RegisterBenchmark("MatVec/Sse2", MatVec, BandGainKernel::Sse2);
    benchmark::RegisterBenchmark("MatVec/Avx2", MatVec, BandGainKernel::Avx2);
    benchmark::RegisterBenchmark("Activations/libm", Activations, false);
    benchmark::RegisterBenchmark("Activations/vector", Activations, true);
    benchmark::RegisterBenchmark("WeightStream", WeightStream);
    bleedbench::Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::printf("\nAgainst the roofline (%.0f multiply-adds per step at peak rate, same run):\n",
                kStepMacs);
    // Has guards Ns, which throws for a name that did not run, for example one filtered out on the
    // command line. At a peak of 64 multiply-adds per ns the bound is 327,936 / 64 = 5,124 ns, so
    // a step of 10,248 ns prints ratio 2.00.
    for (const char* name : {"NetworkStep", "MatVec/Avx2", "MatVec/Sse2"})
        if (c.Has(name)) bleedbench::PrintAgainstRooflines(c, name, c.Ns(name), kStepMacs);
    if (c.Has("WeightStream"))
        for (const char* name : {"NetworkStep", "MatVec/Avx2"})
            if (c.Has(name))
                std::printf("  %-34s %12.1f ns vs %10.1f ns to stream the weights once, ratio %6.2f\n", name,
                            c.Ns(name), c.Ns("WeightStream"), c.Ns(name) / c.Ns("WeightStream"));
    // Needs the AVX2_FMA roofline from this run; PeakPerNs gives 0 without it and the line is left
    // out. Time x peak / kStepMacs equals time / bound: with 64 per ns, 1,281 ns prints 0.25.
    for (const char* name : {"Activations/libm", "Activations/vector"})
        if (c.Has(name) && c.PeakPerNs("Roofline/AVX2_FMA") > 0.0)
            std::printf("  %s: the exp/tanh alone take %.1f ns, %.2f x the AVX2_FMA bound of the step\n", name,
                        c.Ns(name), c.Ns(name) * c.PeakPerNs("Roofline/AVX2_FMA") / kStepMacs);
    benchmark::Shutdown();
    return 0;
}
