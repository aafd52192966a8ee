#pragma once

// Measurement helpers shared by the filter, saturator and air tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace filtertest {

constexpr double kPi = 3.141592653589793;

inline float Sine(double amplitude, double hz, double fs, std::size_t n) {
    return static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(n) / fs));
}

// Complex response at hz of an impulse response, by direct evaluation.
inline std::complex<double> ResponseAt(const std::vector<double>& h, double hz, double fs) {
    std::complex<double> acc = 0.0;
    const double w = 2.0 * kPi * hz / fs;
    for (std::size_t n = 0; n < h.size(); ++n)
        acc += h[n] * std::complex<double>(std::cos(w * n), -std::sin(w * n));
    return acc;
}

// Amplitude of the sinusoid at hz in y[start, start + count); exact when the
// window holds a whole number of periods.
inline double Amplitude(const std::vector<float>& y, double hz, double fs, std::size_t start,
                        std::size_t count) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = start; n < start + count; ++n) {
        const double phase = 2.0 * kPi * hz * static_cast<double>(n) / fs;
        re += y[n] * std::cos(phase);
        im += y[n] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

// Harmonic distortion: the RMS sum of harmonics 2..maxHarmonic (below the
// Nyquist frequency) relative to the fundamental.
inline double HarmonicRatio(const std::vector<float>& y, double hz, double fs, std::size_t start,
                            std::size_t count, int maxHarmonic = 10) {
    double sum = 0.0;
    for (int k = 2; k <= maxHarmonic && k * hz < fs / 2; ++k) {
        const double a = Amplitude(y, k * hz, fs, start, count);
        sum += a * a;
    }
    return std::sqrt(sum) / Amplitude(y, hz, fs, start, count);
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Largest sample-to-sample step in y[start, end).
inline double LargestStep(const std::vector<float>& y, std::size_t start, std::size_t end) {
    double largest = 0.0;
    for (std::size_t n = start + 1; n < end; ++n)
        largest = std::fmax(largest, std::fabs(static_cast<double>(y[n]) - y[n - 1]));
    return largest;
}

}  // namespace filtertest
