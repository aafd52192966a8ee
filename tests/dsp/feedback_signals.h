#pragma once

// Signal fixtures for the howl detector and the feedback reducer, generated in
// code with fixed seeds: howls (rising, steady, gliding, wavering tones over a
// noise bed) and the sounds that must never pass for one (sung vowels with
// harmonics and vibrato, speech-like syllables, a chord, noise, silence).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace feedback_signals {

using Signal = std::vector<float>;

constexpr double kTwoPi = 6.283185307179586;

inline std::size_t Samples(double fs, double seconds) { return static_cast<std::size_t>(fs * seconds + 0.5); }

// Frequency of bin b (fractional allowed) of the detector's 2048-point transform.
inline double BinHz(double bin, double fs) { return bin * fs / 2048.0; }

// Gaussian noise of the given standard deviation added to x.
inline void AddNoise(Signal& x, double sigma, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    for (float& s : x) s = static_cast<float>(s + gauss(rng));
}

inline Signal NoiseBed(double fs, double seconds, double sigma, std::uint32_t seed) {
    Signal x(Samples(fs, seconds), 0.0f);
    AddNoise(x, sigma, seed);
    return x;
}

// Full-scale uniform noise in [-1, 1].
inline Signal FullScaleNoise(double fs, double seconds, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Signal x(Samples(fs, seconds));
    for (float& s : x) s = uniform(rng);
    return x;
}

// A sine whose frequency follows hzAt(t) and amplitude ampAt(t), both in
// seconds from the start; the phase is accumulated so glides stay smooth.
template <typename Hz, typename Amp>
Signal Tone(double fs, double seconds, Hz hzAt, Amp ampAt, double phase = 0.3) {
    Signal x(Samples(fs, seconds));
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / fs;
        x[n] = static_cast<float>(ampAt(t) * std::sin(phase));
        phase += kTwoPi * hzAt(t) / fs;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
    return x;
}

// A steady tone of amplitude `amp` switched on at `startSeconds` over a noise
// bed (sustained feedback, or a howl starting over a quiet bin).
inline Signal SteadyTone(double fs, double seconds, double hz, double amp, double noiseSigma,
                         double startSeconds = 0.0, std::uint32_t seed = 11) {
    Signal x = Tone(fs, seconds, [hz](double) { return hz; },
                    [amp, startSeconds](double t) { return t >= startSeconds ? amp : 0.0; });
    AddNoise(x, noiseSigma, seed);
    return x;
}

// A howl building: a tone rising `dbPerSecond` from `startAmp` (below the
// noise bed) out of the noise, capped at `maxAmp`.
inline Signal RisingTone(double fs, double seconds, double hz, double startAmp, double dbPerSecond,
                         double maxAmp, double noiseSigma, std::uint32_t seed = 12) {
    Signal x = Tone(fs, seconds, [hz](double) { return hz; },
                    [=](double t) { return std::min(maxAmp, startAmp * std::pow(10.0, dbPerSecond * t / 20.0)); });
    AddNoise(x, noiseSigma, seed);
    return x;
}

// A tone whose frequency moves steadily by `binsPerSecond` (a howl gliding
// with a changing room), starting at `hz`.
inline Signal GlidingTone(double fs, double seconds, double hz, double binsPerSecond, double amp,
                          double noiseSigma, std::uint32_t seed = 13) {
    const double hzPerSecond = BinHz(binsPerSecond, fs);
    Signal x = Tone(fs, seconds, [=](double t) { return hz + hzPerSecond * t; }, [amp](double) { return amp; });
    AddNoise(x, noiseSigma, seed);
    return x;
}

// A tone whose frequency wanders randomly by about `spreadBins` (held for
// 10 ms at a time, smoothed), never settling and never drifting one way.
inline Signal WaveringTone(double fs, double seconds, double hz, double spreadBins, double amp,
                           double noiseSigma, std::uint32_t seed = 14) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    const std::size_t n = Samples(fs, seconds);
    std::vector<double> offset(n);
    double target = 0.0;
    double current = 0.0;
    const std::size_t hold = Samples(fs, 0.01);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % hold == 0) target = step(rng) * spreadBins;
        current += (target - current) * 0.01;
        offset[i] = current;
    }
    Signal x = Tone(fs, seconds, [&](double t) {
        const std::size_t i = std::min(n - 1, static_cast<std::size_t>(t * fs + 0.5));
        return hz + BinHz(offset[i], fs);
    }, [amp](double) { return amp; });
    AddNoise(x, noiseSigma, seed + 1);
    return x;
}

// --- Voice-like sounds -----------------------------------------------------

struct Formants {
    double f1, f2, f3;
};

constexpr Formants kVowelA{730, 1090, 2440};
constexpr Formants kVowelI{270, 2290, 3010};
constexpr Formants kVowelU{300, 870, 2240};
constexpr Formants kVowelE{530, 1840, 2480};
constexpr Formants kVowelO{570, 840, 2410};

// Relative amplitude of a harmonic at `hz` of a voiced sound: a glottal tilt
// of about -12 dB per octave over the fundamental, lifted by three formant
// resonances (bandwidths 80, 100, 120 Hz), with a small floor.
inline double VoiceEnvelope(double hz, double f0, const Formants& f) {
    auto peak = [hz](double centre, double bandwidth) {
        const double u = (hz - centre) / (0.5 * bandwidth);
        return 1.0 / std::sqrt(1.0 + u * u);
    };
    const double tilt = (f0 / hz) * (f0 / hz);
    const double resonances = 0.05 + peak(f.f1, 80.0) + 0.7 * peak(f.f2, 100.0) + 0.4 * peak(f.f3, 120.0);
    return std::sqrt(tilt) * resonances;
}

// Sum of the harmonics of f0At(t) up to 5 kHz shaped by the vowel envelope.
// State is carried between calls so that syllables join without clicks.
struct VoiceSynth {
    double fs;
    double phase[64] = {};

    float Sample(double f0, double amp, const Formants& f) {
        double y = 0.0;
        for (int k = 1; k <= 64; ++k) {
            const double hz = f0 * k;
            if (hz > 5000.0 || hz >= 0.45 * fs) break;
            y += VoiceEnvelope(hz, f0, f) * std::sin(phase[k - 1]);
            phase[k - 1] += kTwoPi * hz / fs;
            if (phase[k - 1] > kTwoPi) phase[k - 1] -= kTwoPi;
        }
        return static_cast<float>(amp * y);
    }
};

// A sung vowel: fundamental f0 with vibrato (rate 5.5 Hz, depth vibratoCents,
// fading in over 0.4 s as singers do), a slow level swell, light jitter and
// breath noise.
inline Signal SungVowel(double fs, double seconds, double f0, const Formants& vowel, double vibratoCents,
                        double level = 0.05, std::uint32_t seed = 21) {
    VoiceSynth synth{fs};
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, 1.0);
    Signal x(Samples(fs, seconds));
    double drift = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / fs;
        drift += (jitter(rng) * 3.0 - drift) * 0.0005;  // a few cents of slow pitch wander
        const double depth = vibratoCents * std::min(1.0, t / 0.4);
        const double cents = depth * std::sin(kTwoPi * 5.5 * t) + drift;
        const double amp = level * (0.8 + 0.2 * std::sin(kTwoPi * 0.7 * t));
        x[n] = synth.Sample(f0 * std::pow(2.0, cents / 1200.0), amp, vowel);
    }
    AddNoise(x, level * 0.01, seed + 1);
    return x;
}

// Speech-like syllables: voiced segments of 120-300 ms with falling or rising
// pitch contours around f0, moving formants, a syllable envelope, fricative
// noise between some syllables and short pauses.
inline Signal SpeechLike(double fs, double seconds, double f0, std::uint32_t seed, double level = 0.05) {
    const Formants vowels[] = {kVowelA, kVowelI, kVowelU, kVowelE, kVowelO};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    VoiceSynth synth{fs};
    Signal x(Samples(fs, seconds), 0.0f);
    std::size_t n = 0;
    Formants from = kVowelA;
    while (n < x.size()) {
        const Formants to = vowels[static_cast<int>(uniform(rng) * 5.0) % 5];
        const std::size_t length = Samples(fs, 0.12 + 0.18 * uniform(rng));
        const double startF0 = f0 * (0.85 + 0.3 * uniform(rng));
        const double endF0 = startF0 * (0.8 + 0.35 * uniform(rng));
        for (std::size_t i = 0; i < length && n < x.size(); ++i, ++n) {
            const double u = static_cast<double>(i) / static_cast<double>(length);
            const double g = std::min(1.0, u * 8.0);
            const Formants f{from.f1 + (to.f1 - from.f1) * g, from.f2 + (to.f2 - from.f2) * g,
                             from.f3 + (to.f3 - from.f3) * g};
            const double envelope = std::sin(3.14159265 * u);
            x[n] = synth.Sample(startF0 + (endF0 - startF0) * u, level * envelope, f);
        }
        from = to;
        if (uniform(rng) < 0.4) {  // a fricative: high-passed noise burst
            const std::size_t noise = Samples(fs, 0.05 + 0.08 * uniform(rng));
            float previous = 0.0f;
            for (std::size_t i = 0; i < noise && n < x.size(); ++i, ++n) {
                const float w = static_cast<float>(gauss(rng) * level * 0.3);
                x[n] = w - previous;
                previous = w;
            }
        }
        const std::size_t pause = Samples(fs, 0.03 + 0.15 * uniform(rng));
        n += pause;
    }
    AddNoise(x, level * 0.005, seed + 7);
    return x;
}

// A sustained chord of three harmonic notes (12 harmonics at 1/k amplitude,
// slightly detuned, slow tremolo) such as a keyboard pad behind the singer.
inline Signal Chord(double fs, double seconds, double root, std::uint32_t seed = 31) {
    const double notes[] = {root, root * 1.2599, root * 1.4983};  // major triad
    Signal x(Samples(fs, seconds), 0.0f);
    for (int v = 0; v < 3; ++v) {
        for (int k = 1; k <= 12; ++k) {
            const double hz = notes[v] * k * (1.0 + 0.0007 * v);
            if (hz >= 0.45 * fs) break;
            double phase = 0.5 * k + v;
            for (std::size_t n = 0; n < x.size(); ++n) {
                const double t = static_cast<double>(n) / fs;
                const double tremolo = 1.0 + 0.1 * std::sin(kTwoPi * (0.4 + 0.13 * v) * t);
                x[n] += static_cast<float>(0.02 / k * tremolo * std::sin(phase));
                phase += kTwoPi * hz / fs;
            }
        }
    }
    AddNoise(x, 0.0005, seed);
    return x;
}

// Overwrites `length` samples from `start` every `period` samples with values
// cycling through NaN, +inf and -inf.
inline void AddNonFiniteBursts(Signal& x, std::size_t start, std::size_t length, std::size_t period) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (std::size_t base = start; base < x.size(); base += period)
        for (std::size_t i = 0; i < length && base + i < x.size(); ++i) x[base + i] = values[(base + i) % 3];
}

// Overwrites `length` samples from `start` with alternating +-FLT_MAX: finite,
// but enough to overflow a single-precision transform.
inline void AddHugeBurst(Signal& x, std::size_t start, std::size_t length) {
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
        x[start + i] = (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
}

}  // namespace feedback_signals
