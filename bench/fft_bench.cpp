// Fft<N>::ForwardReal / InverseReal at 1024 and 2048 beside FFTW's
// single-precision real transforms of the same size, in one run; the run ends
// with the ratio ours / FFTW for each.

#include "bleed_bench_common.h"
#include "dsp/fft.h"

#include <fftw3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::Fft;

// The generator restarts from the same seed on each call, so calls with equal n return identical
// samples. OursForward and FftwForward therefore transform the same data, and repeated runs of the
// program stay comparable.
std::vector<float> Noise(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = u(rng);
    return x;
}

template <std::size_t N>
void OursForward(benchmark::State& state) {
    auto fft = std::make_unique<Fft<N>>();
    const auto x = Noise(N);
    // The spectrum of N real samples is fully given by bins 0 to N/2, the rest being mirrored
    // conjugates; for N = 1024 that is 513 values in each array.
    std::vector<float> re(N / 2 + 1), im(N / 2 + 1);
    for (auto _ : state) {
        fft->ForwardReal(x.data(), re.data(), im.data());
        // Nothing reads the result, so these two calls make the compiler assume it is used and
        // that memory has changed; otherwise it could drop or hoist the transform.
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}

template <std::size_t N>
void OursInverse(benchmark::State& state) {
    auto fft = std::make_unique<Fft<N>>();
    const auto x = Noise(N);
    std::vector<float> re(N / 2 + 1), im(N / 2 + 1), y(N);
    // The spectrum is prepared once, outside the timed loop, so only the inverse is measured.
    fft->ForwardReal(x.data(), re.data(), im.data());
    for (auto _ : state) {
        fft->InverseReal(re.data(), im.data(), y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

template <std::size_t N>
void FftwForward(benchmark::State& state) {
    float* in = fftwf_alloc_real(N);
    fftwf_complex* out = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(N), in, out, FFTW_MEASURE);
    const auto x = Noise(N);
    // The input is filled after planning because FFTW_MEASURE runs trial transforms that overwrite
    // both arrays.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

template <std::size_t N>
void FftwInverse(benchmark::State& state) {
    fftwf_complex* in = fftwf_alloc_complex(N / 2 + 1);
    float* out = fftwf_alloc_real(N);
    // Our InverseReal leaves its input alone; ask FFTW for the same.
    fftwf_plan plan = fftwf_plan_dft_c2r_1d(int(N), in, out, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    // N + 2 values make N/2 + 1 pairs of real and imaginary parts. For N = 1024 the last bin, k =
    // 512, reads x[1024].
    const auto x = Noise(N + 2);
    for (std::size_t k = 0; k <= N / 2; ++k) {
        in[k][0] = x[2 * k];
        // Bins 0 and N/2 of a real signal's spectrum have no imaginary part, so it is set to zero
        // to give the transform a valid half spectrum.
        in[k][1] = (k == 0 || k == N / 2) ? 0.0f : x[2 * k + 1];
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

}  // namespace

// These names are the keys main looks up. A renamed entry no longer matches and its row drops out
// of the ratio table without a message.
BENCHMARK(OursForward<1024>)->Name("ForwardReal/1024");
BENCHMARK(FftwForward<1024>)->Name("FFTW_r2c/1024");
BENCHMARK(OursInverse<1024>)->Name("InverseReal/1024");
BENCHMARK(FftwInverse<1024>)->Name("FFTW_c2r/1024");
BENCHMARK(OursForward<2048>)->Name("ForwardReal/2048");
BENCHMARK(FftwForward<2048>)->Name("FFTW_r2c/2048");
BENCHMARK(OursInverse<2048>)->Name("InverseReal/2048");
BENCHMARK(FftwInverse<2048>)->Name("FFTW_c2r/2048");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The collector is passed in as the reporter and then queried by name, so the table can be
    // printed only after the run returns.
    bleedbench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nOurs / FFTW (single precision, same run):\n");
    for (const char* n : {"1024", "2048"}) {
        for (const auto& [ours, theirs] : {std::pair{"ForwardReal/", "FFTW_r2c/"},
                                           std::pair{"InverseReal/", "FFTW_c2r/"}}) {
            const std::string a = ours + std::string(n), b = theirs + std::string(n);
            // A command-line filter can leave out either half of a pair; such a pair has no ratio
            // and is skipped. A ratio below 1 means our transform took less time.
            if (!collector.Has(a) || !collector.Has(b)) continue;
            std::printf("  %-18s %9.1f ns vs %-14s %8.1f ns: ratio %5.2f\n", a.c_str(), collector.Ns(a),
                        b.c_str(), collector.Ns(b), collector.Ns(a) / collector.Ns(b));
        }
    }
    benchmark::Shutdown();
    return 0;
}
