// One band-gain network step (BleedReducer::InferBandGains, 327,936
// multiply-adds plus 1,409 exp/tanh) beside the machine's peak multiply-add
// rate measured by register-only loops in the same run. The matrix-vector
// part alone is also timed on each kernel path, and so are the activation
// functions.

#include "bleed_bench_common.h"
#include "dsp/band_gain_kernels.h"
#include "dsp/bleed_reducer.h"
#include "tools/bandgain/band_gain_blob_writer.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using morvelt::dsp::BandGainKernel;
using morvelt::dsp::BleedReducer;
namespace bg = morvelt::tools::bandgain;

constexpr double kStepMacs = 128.0 * 513 + 2 * (384.0 * 128 * 2) + 513.0 * 128;  // 327,936

struct Model {
    Model() : weights(bg::MakeZeroWeights()), reducer(std::make_unique<BleedReducer>()) {
        bg::FillRandom(*weights, 7);
        reducer->InstallWeights(weights.get());
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-2.0f, 3.0f);
        for (float& f : features) f = u(rng);
    }
    std::unique_ptr<bg::Weights> weights;
    std::unique_ptr<BleedReducer> reducer;
    float features[BleedReducer::kBins];
    float gains[BleedReducer::kBins];
};

void NetworkStep(benchmark::State& state) {
    Model m;
    for (auto _ : state) {
        m.reducer->InferBandGains(m.features, m.gains);
        benchmark::DoNotOptimize(m.gains);
        benchmark::ClobberMemory();
    }
    state.counters["MAC/s"] = benchmark::Counter(kStepMacs, benchmark::Counter::kIsIterationInvariantRate);
}

// The step's six matrix-vector products, no activation functions.
void MatVec(benchmark::State& state, BandGainKernel kernel) {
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

// The step's activation functions alone: 384 tanh and 1,025 exp library calls
// (the sigmoid's) on the pre-activations of a real step. No reordering can
// remove them, so they are a floor under the step's time.
void Activations(benchmark::State& state) {
    Model m;
    BleedReducer& r = *m.reducer;
    r.InferBandGains(m.features, m.gains);
    std::vector<float> tanhIn, expIn;
    for (int rep = 0; rep < 3; ++rep)
        for (float v : r.candidateRecurrent) tanhIn.push_back(v);  // 3 x 128 = 384
    for (int rep = 0; rep < 2; ++rep)
        for (std::size_t j = 0; j < 128; ++j) {
            expIn.push_back(r.resetGate[j] - 0.5f);
            expIn.push_back(r.updateGate[j] - 0.5f);
        }
    for (float g : m.gains) expIn.push_back(g / 10.0f);  // 512 + 513 = 1,025
    for (auto _ : state) {
        float sum = 0.0f;
        for (float v : tanhIn) sum += std::tanh(v);
        for (float v : expIn) sum += std::exp(-v);
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bleedbench::RegisterRooflines();
    benchmark::RegisterBenchmark("NetworkStep", NetworkStep);
    benchmark::RegisterBenchmark("MatVec/Sse2", MatVec, BandGainKernel::Sse2);
    benchmark::RegisterBenchmark("MatVec/Avx2", MatVec, BandGainKernel::Avx2);
    benchmark::RegisterBenchmark("Activations", Activations);
    bleedbench::Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::printf("\nAgainst the roofline (%.0f multiply-adds per step at peak rate, same run):\n",
                kStepMacs);
    for (const char* name : {"NetworkStep", "MatVec/Avx2", "MatVec/Sse2"})
        if (c.Has(name)) bleedbench::PrintAgainstRooflines(c, name, c.Ns(name), kStepMacs);
    if (c.Has("Activations") && c.PeakPerNs("Roofline/AVX2_FMA") > 0.0)
        std::printf("  the library exp/tanh calls alone take %.1f ns, %.2f x the AVX2_FMA bound\n",
                    c.Ns("Activations"), c.Ns("Activations") * c.PeakPerNs("Roofline/AVX2_FMA") / kStepMacs);
    benchmark::Shutdown();
    return 0;
}
