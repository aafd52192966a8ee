#pragma once

// Shared by the FFT, band-gain and bleed-reducer benchmarks: register-only
// roofline loops that measure this machine's peak single-precision
// multiply-add rate, and a reporter that keeps every result so that a run can
// end with ratios between benchmarks measured side by side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bleedbench {

// Peak loops: twelve independent accumulator chains in registers, no memory
// traffic, written in assembly so the compiler can neither spill nor fold
// them. One iteration is twelve vector multiply-adds.
constexpr int kChains = 12;

#define QUELMAR_REP12(op)                                                          \
    op("0") op("1") op("2") op("3") op("4") op("5") op("6") op("7") op("8") op("9") \
        op("10") op("11")

// Zeroes the two operand registers (12 and 13), then runs `op` on registers
// 0..11 `iterations` times.
#define QUELMAR_PEAK_LOOP(zero, op, tail)                                                    \
    asm volatile(zero("12") zero("13") "1:\n\t" QUELMAR_REP12(op) "dec %0\n\tjnz 1b\n\t" tail \
                 : "+r"(iterations)                                                          \
                 :                                                                           \
                 : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",   \
                   "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "cc")

// SSE2, the build's baseline: a separate multiply and add per lane
// (acc = acc * m + a).
inline void PeakLoopSse2(long iterations) {
#define QUELMAR_ZERO(r) "xorps %%xmm" r ", %%xmm" r "\n\t"
#define QUELMAR_MAC(i) "mulps %%xmm12, %%xmm" i "\n\taddps %%xmm13, %%xmm" i "\n\t"
    QUELMAR_PEAK_LOOP(QUELMAR_ZERO, QUELMAR_MAC, "");
#undef QUELMAR_ZERO
#undef QUELMAR_MAC
}

__attribute__((target("avx2,fma"))) inline void PeakLoopAvx2Fma(long iterations) {
#define QUELMAR_ZERO(r) "vxorps %%ymm" r ", %%ymm" r ", %%ymm" r "\n\t"
#define QUELMAR_MAC(i) "vfmadd231ps %%ymm13, %%ymm12, %%ymm" i "\n\t"
    QUELMAR_PEAK_LOOP(QUELMAR_ZERO, QUELMAR_MAC, "vzeroupper\n\t");
#undef QUELMAR_ZERO
#undef QUELMAR_MAC
}

__attribute__((target("avx512f"))) inline void PeakLoopAvx512Fma(long iterations) {
#define QUELMAR_ZERO(r) "vpxord %%zmm" r ", %%zmm" r ", %%zmm" r "\n\t"
#define QUELMAR_MAC(i) "vfmadd231ps %%zmm13, %%zmm12, %%zmm" i "\n\t"
    QUELMAR_PEAK_LOOP(QUELMAR_ZERO, QUELMAR_MAC, "vzeroupper\n\t");
#undef QUELMAR_ZERO
#undef QUELMAR_MAC
}

#undef QUELMAR_PEAK_LOOP
#undef QUELMAR_REP12

// Registers Roofline/<isa> benchmarks; each reports its multiply-adds per
// second in the counter "MAC/s" and per nanosecond to the summary.
inline void RegisterRooflines() {
    constexpr long kIterations = 1 << 20;
    struct Isa {
        const char* name;
        void (*loop)(long);
        int lanes;
        bool available;
    };
    const Isa isas[] = {
        {"Roofline/SSE2_mul_add", PeakLoopSse2, 4, true},
        {"Roofline/AVX2_FMA", PeakLoopAvx2Fma, 8,
         __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")},
        {"Roofline/AVX512_FMA", PeakLoopAvx512Fma, 16, __builtin_cpu_supports("avx512f") != 0},
    };
    for (const Isa& isa : isas) {
        if (!isa.available) continue;
        benchmark::RegisterBenchmark(isa.name, [isa](benchmark::State& state) {
            for (auto _ : state) isa.loop(kIterations);
            const double macs = double(kIterations) * kChains * isa.lanes;
            state.counters["MAC/s"] = benchmark::Counter(macs, benchmark::Counter::kIsIterationInvariantRate);
            state.SetLabel(std::to_string(int(macs)) + " MAC per iteration");
        });
    }
}

// Keeps each benchmark's real time per iteration (ns) and its counters; with
// --benchmark_repetitions the median replaces the single runs.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string name = r.run_name.str();
            const std::string manual = "/manual_time";
            if (name.size() > manual.size() && name.ends_with(manual))
                name.resize(name.size() - manual.size());
            nanoseconds[name] = r.GetAdjustedRealTime() *
                                (1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit));
            for (const auto& [k, c] : r.counters) counters[name][k] = c.value;
        }
    }
    bool Has(const std::string& name) const { return nanoseconds.count(name) != 0; }
    double Ns(const std::string& name) const { return nanoseconds.at(name); }
    double Counter(const std::string& name, const std::string& key) const {
        return counters.at(name).at(key);
    }
    // Peak multiply-adds per nanosecond of a roofline, 0 when it did not run.
    double PeakPerNs(const std::string& roofline) const {
        return Has(roofline) ? Counter(roofline, "MAC/s") * 1e-9 : 0.0;
    }

    std::map<std::string, double> nanoseconds;
    std::map<std::string, std::map<std::string, double>> counters;
};

// Prints "what: measured vs bound = ratio" for each roofline that ran.
inline void PrintAgainstRooflines(const Collector& c, const std::string& what, double measuredNs,
                                  double macs) {
    for (const char* roof : {"Roofline/SSE2_mul_add", "Roofline/AVX2_FMA", "Roofline/AVX512_FMA"}) {
        const double peak = c.PeakPerNs(roof);
        if (peak <= 0.0) continue;
        const double boundNs = macs / peak;
        std::printf("  %-34s %12.1f ns vs %10.1f ns at %-22s ratio %6.2f\n", what.c_str(), measuredNs,
                    boundNs, roof + 9, measuredNs / boundNs);
    }
}

}  // namespace bleedbench
