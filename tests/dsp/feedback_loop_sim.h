#pragma once

// A small acoustic feedback loop: a voice-like source reaches the microphone,
// the processed signal goes out of a loudspeaker with a loop gain, passes the
// speaker's resonance and the room (a few milliseconds of delay, early
// reflections, a decaying tail) and is picked up again by the microphone.
//
//   mic[n] = source[n] + g * room(resonance(out))[n]
//   out[n] = process(mic[n])
//
// The room is synthetic and seeded, so every run is the same. Its stability
// limit without processing is found from the open-loop response: the loop
// first rings where the response's phase is a whole number of turns, at the
// gain that makes its magnitude 1 there.

#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace feedback_loop {

// The loudspeaker-plus-room response from the processor's output back to its
// input, excluding the loop gain.
struct Room {
    double fs = 48000.0;
    std::vector<float> ir;              // room impulse response, delay included
    std::size_t firstTap = 0;           // index of its first non-zero tap
    morvelt::dsp::Biquad resonance;     // a peak so that one region rings first
};

struct RoomShape {
    double delayMs = 4.0;        // loudspeaker to microphone
    double resonanceHz = 2300.0; // where the loudspeaker's peak sits
    double resonanceDb = 8.0;
    double resonanceQ = 4.0;
    double tailMs = 12.0;        // length of the dense tail after the reflections
    double tailDecayMs = 5.0;
    std::uint32_t seed = 1;
};

// RBJ peaking equaliser (single precision, as the chain's filters).
inline morvelt::dsp::Biquad Peaking(double hz, double gainDb, double q, double fs) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * M_PI * hz / fs;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    morvelt::dsp::Biquad b;
    b.b0 = static_cast<float>((1.0 + alpha * a) / a0);
    b.b1 = static_cast<float>(-2.0 * std::cos(w) / a0);
    b.b2 = static_cast<float>((1.0 - alpha * a) / a0);
    b.a1 = b.b1;
    b.a2 = static_cast<float>((1.0 - alpha / a) / a0);
    return b;
}

// Direct sound after the delay, five early reflections of random sign within
// 10 ms, then a dense tail of decaying noise.
inline Room MakeRoom(const RoomShape& shape, double fs = 48000.0) {
    std::mt19937 rng(shape.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Room room;
    room.fs = fs;
    const auto delay = static_cast<std::size_t>(shape.delayMs * fs / 1000.0);
    const auto reflections = static_cast<std::size_t>(10.0 * fs / 1000.0);
    const auto tail = static_cast<std::size_t>(shape.tailMs * fs / 1000.0);
    room.ir.assign(delay + reflections + tail, 0.0f);
    room.firstTap = delay;
    room.ir[delay] = 1.0f;
    for (int i = 0; i < 5; ++i) {
        const auto at = delay + 20 + static_cast<std::size_t>(uniform(rng) * (reflections - 20));
        const double gain = (0.25 + 0.35 * uniform(rng)) * (uniform(rng) < 0.5 ? -1.0 : 1.0);
        room.ir[at] += static_cast<float>(gain);
    }
    const double decay = shape.tailDecayMs * fs / 1000.0;
    for (std::size_t i = 0; i < tail; ++i)
        room.ir[delay + reflections + i] += static_cast<float>(0.12 * gauss(rng) * std::exp(-double(i) / decay));
    room.resonance = Peaking(shape.resonanceHz, shape.resonanceDb, shape.resonanceQ, fs);
    return room;
}

// Open-loop response (room times resonance) at hz, loop gain excluded.
inline std::complex<double> OpenLoop(const Room& room, double hz) {
    const double w = 2.0 * M_PI * hz / room.fs;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = std::polar(1.0, -w * double(room.firstTap));
    std::complex<double> h = 0.0;
    for (std::size_t n = room.firstTap; n < room.ir.size(); ++n, phasor *= step) h += double(room.ir[n]) * phasor;
    const auto& r = room.resonance;
    const std::complex<double> res = (double(r.b0) + double(r.b1) * step + double(r.b2) * step * step) /
                                     (1.0 + double(r.a1) * step + double(r.a2) * step * step);
    return h * res;
}

struct StabilityLimit {
    double gain;  // the loop gain at which the loop starts to ring
    double hz;    // the frequency that rings first
};

// Scans the open-loop response for phase crossings of a whole turn (the
// response's imaginary part changing sign with a positive real part) between
// loHz and hiHz; the largest magnitude there sets the limit.
inline StabilityLimit FindStabilityLimit(const Room& room, double loHz = 20.0, double hiHz = 20000.0,
                                         double stepHz = 0.25) {
    StabilityLimit best{0.0, 0.0};
    double peak = 0.0;
    std::complex<double> previous = OpenLoop(room, loHz);
    for (double hz = loHz + stepHz; hz <= hiHz; hz += stepHz) {
        const std::complex<double> h = OpenLoop(room, hz);
        if ((previous.imag() <= 0.0) != (h.imag() <= 0.0)) {
            // Linear interpolation to the crossing.
            const double t = previous.imag() / (previous.imag() - h.imag());
            const std::complex<double> at = previous + (h - previous) * t;
            if (at.real() > peak) {
                peak = at.real();
                best = {0.0, hz - stepHz + t * stepHz};
            }
        }
        previous = h;
    }
    best.gain = peak > 0.0 ? 1.0 / peak : 0.0;
    return best;
}

inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// The loop itself: call Step with the source sample to get the microphone
// sample, then Feed with what the processor made of it.
class Loop {
public:
    Loop(const Room& r, double loopGain)
        : gain(static_cast<float>(loopGain)), resonance(r.resonance), size(r.ir.size()), history(2 * size, 0.0f) {
        for (std::size_t n = std::max<std::size_t>(r.firstTap, 1); n < size; ++n)
            if (r.ir[n] != 0.0f) taps.push_back({n, r.ir[n]});
    }

    // The microphone: the source plus what the room returns of earlier
    // loudspeaker samples (the loop always has at least one sample of delay).
    float Microphone(float source) const {
        // Each loudspeaker sample is kept twice, size apart, so the last size
        // samples always lie in one run ending at head + size.
        const float* last = history.data() + head + size;  // went out one sample ago
        float feedback = 0.0f;
        for (const Tap& t : taps) feedback += t.gain * last[1 - static_cast<std::ptrdiff_t>(t.delay)];
        return source + feedback;
    }

    // The processor's output goes to the loudspeaker.
    void Speaker(float out) {
        head = head + 1 == size ? 0 : head + 1;
        history[head] = history[head + size] = resonance.Process(gain * out);
    }

private:
    struct Tap {
        std::size_t delay;
        float gain;
    };
    float gain;
    morvelt::dsp::Biquad resonance;
    std::size_t size;
    std::vector<Tap> taps;
    std::vector<float> history;
    std::size_t head = 0;
};

// Level statistics of a run: RMS per block of 100 ms.
struct LoopRun {
    std::vector<double> blockRms;
    bool ranAway = false;   // the level passed the runaway bound and the run stopped
    double Peak(std::size_t fromBlock = 0) const {
        double p = 0.0;
        for (std::size_t i = fromBlock; i < blockRms.size(); ++i) p = std::max(p, blockRms[i]);
        return p;
    }
};

// Runs `source` through the closed loop with `process(mic) -> out` and records
// the output level; stops early once a block's RMS exceeds `runawayRms`.
template <typename Process>
LoopRun RunLoop(const Room& room, double loopGain, const std::vector<float>& source, Process&& process,
                double runawayRms = 100.0) {
    Loop loop(room, loopGain);
    LoopRun run;
    const auto block = static_cast<std::size_t>(room.fs / 10.0);
    double sum = 0.0;
    for (std::size_t n = 0; n < source.size(); ++n) {
        const float out = process(loop.Microphone(source[n]));
        loop.Speaker(out);
        sum += double(out) * out;
        if ((n + 1) % block == 0) {
            run.blockRms.push_back(std::sqrt(sum / double(block)));
            sum = 0.0;
            if (!(run.blockRms.back() < runawayRms)) {
                run.ranAway = true;
                break;
            }
        }
    }
    return run;
}

}  // namespace feedback_loop
