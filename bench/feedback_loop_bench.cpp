// Added stable gain of the feedback reducer in a simulated acoustic loop: for
// several loudspeaker-and-room responses, the highest loop gain that stays
// stable for 30 s with the reducer, minus the highest without it, in dB.
// Also counts notches engaged on loop-free voices (there should be none).
//
// The limit without the reducer is the loop's analytic stability limit
// (0 dB here), checked by simulation 0.25 dB either side of it. With the
// reducer the loop gain is scanned upwards from the limit in 0.5 dB steps; a
// gain counts as stable under two criteria, each up to its first failure:
//   settled:    never runs away (no 100 ms block above RMS 100), and over
//               the last 10 s the median 100 ms level is within 6 dB of the
//               talker's own median there (short howls may still come back);
//   burst-free: settled, and after the first 5 s no 100 ms block is more
//               than 20 dB above the talker's RMS (no howl comes back).
// This is a measurement, run once: each benchmark has a single iteration.

#include "dsp/feedback_reducer.h"

#include "tests/dsp/feedback_loop_sim.h"
#include "tests/dsp/feedback_reducer_probe.h"
#include "tests/dsp/feedback_signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace feedback_loop;
using namespace feedback_signals;
using feedback_reducer::MakeReducer;

constexpr double kFs = 48000.0;
constexpr double kSeconds = 30.0;

const Signal& Talker() {
    static const Signal x = [] {
        Signal s = SpeechLike(kFs, kSeconds, 170.0, 3, 0.05);
        AddNoise(s, 0.0003, 99);
        return s;
    }();
    return x;
}

double TalkerRms() {
    static const double rms = [] {
        double sum = 0.0;
        for (float s : Talker()) sum += double(s) * s;
        return std::sqrt(sum / double(Talker().size()));
    }();
    return rms;
}

// Six loudspeakers with a 12 dB peak (Q 6) between 2.2 and 5.7 kHz, 3.7 to
// 7.2 ms from the microphone, each in its own room.
Room RoomNumber(unsigned i) {
    RoomShape shape;
    shape.seed = i;
    shape.resonanceHz = 1500.0 + 700.0 * i;
    shape.resonanceDb = 12.0;
    shape.resonanceQ = 6.0;
    shape.delayMs = 3.0 + 0.7 * i;
    return MakeRoom(shape, kFs);
}

struct Outcome {
    bool settled, burstFree;
};

// Median of the 100 ms block levels over the last 10 s.
double LateMedian(std::vector<double> blockRms) {
    std::vector<double> late(blockRms.end() - 100, blockRms.end());
    std::nth_element(late.begin(), late.begin() + 50, late.end());
    return late[50];
}

double TalkerLateMedian() {
    static const double median = [] {
        LoopRun alone;
        const auto block = static_cast<std::size_t>(kFs / 10.0);
        for (std::size_t b = 0; b + block <= Talker().size(); b += block) {
            double sum = 0.0;
            for (std::size_t n = b; n < b + block; ++n) sum += double(Talker()[n]) * Talker()[n];
            alone.blockRms.push_back(std::sqrt(sum / double(block)));
        }
        return LateMedian(alone.blockRms);
    }();
    return median;
}

Outcome Judge(const LoopRun& run) {
    const std::size_t blocks = static_cast<std::size_t>(kSeconds * 10.0);
    if (run.ranAway || run.blockRms.size() < blocks) return {false, false};
    const bool settled = LateMedian(run.blockRms) <= 2.0 * TalkerLateMedian();
    return {settled, settled && run.Peak(50) <= 10.0 * TalkerRms()};
}

Outcome WithReducer(const Room& room, double gain) {
    auto reducer = MakeReducer(static_cast<float>(kFs));
    return Judge(RunLoop(room, gain, Talker(), [&](float mic) {
        float in[1] = {mic}, out[1];
        reducer->ProcessFrame(in, out);
        return out[0];
    }));
}

Outcome WithoutReducer(const Room& room, double gain) {
    return Judge(RunLoop(room, gain, Talker(), [](float mic) { return mic; }));
}

void BM_AddedStableGain(benchmark::State& state) {
    const unsigned rooms = 6;
    double settledSum = 0.0, burstFreeSum = 0.0, settledMin = 1e9, burstFreeMin = 1e9;
    double checksPassed = 0.0;
    for (auto _ : state) {
        for (unsigned i = 1; i <= rooms; ++i) {
            const Room room = RoomNumber(i);
            const StabilityLimit limit = FindStabilityLimit(room);
            const bool below = WithoutReducer(room, limit.gain * DbToGain(-0.25)).settled;
            const bool above = WithoutReducer(room, limit.gain * DbToGain(0.25)).settled;
            if (below && !above) checksPassed += 1.0;

            double settled = -0.5, burstFree = -0.5;
            bool settledFailed = false, burstFreeFailed = false;
            for (double db = 0.0; db <= 20.0 && !settledFailed; db += 0.5) {
                const Outcome o = WithReducer(room, limit.gain * DbToGain(db));
                if (o.settled)
                    settled = db;
                else
                    settledFailed = true;
                if (!burstFreeFailed && o.burstFree)
                    burstFree = db;
                else
                    burstFreeFailed = true;
            }
            const std::string name = "room" + std::to_string(i);
            state.counters[name + "_ring_hz"] = limit.hz;
            state.counters[name + "_settled_db"] = settled;
            state.counters[name + "_burst_free_db"] = burstFree;
            settledSum += settled;
            burstFreeSum += burstFree;
            settledMin = std::min(settledMin, settled);
            burstFreeMin = std::min(burstFreeMin, burstFree);
        }
    }
    state.counters["limit_checks_passed"] = checksPassed;
    state.counters["mean_added_settled_db"] = settledSum / rooms;
    state.counters["min_added_settled_db"] = settledMin;
    state.counters["mean_added_burst_free_db"] = burstFreeSum / rooms;
    state.counters["min_added_burst_free_db"] = burstFreeMin;
}
BENCHMARK(BM_AddedStableGain)->Iterations(1)->Unit(benchmark::kSecond);

// Notches engaged on voices with no loop (each voice on a fresh reducer).
void BM_NotchesOnLoopFreeVoices(benchmark::State& state) {
    std::vector<Signal> voices;
    voices.push_back(Talker());
    voices.push_back(SpeechLike(kFs, 20.0, 230.0, 11, 0.1));
    const Formants vowels[] = {kVowelA, kVowelE, kVowelI, kVowelO, kVowelU};
    for (int i = 0; i < 5; ++i) voices.push_back(SungVowel(kFs, 4.0, 147.0 * std::pow(1.5, i), vowels[i], 40.0, 0.1, 50 + i));
    double engagements = 0.0, seconds = 0.0;
    for (auto _ : state) {
        for (const Signal& v : voices) {
            auto reducer = MakeReducer(static_cast<float>(kFs));
            bool wasActive = false;
            for (float s : v) {
                float in[1] = {s}, out[1];
                reducer->ProcessFrame(in, out);
                const bool active = reducer->ActiveNotchCount() > 0;
                if (active && !wasActive) engagements += 1.0;
                wasActive = active;
            }
            seconds += double(v.size()) / kFs;
        }
    }
    state.counters["notch_engagements"] = engagements;
    state.counters["voice_seconds"] = seconds;
}
BENCHMARK(BM_NotchesOnLoopFreeVoices)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
