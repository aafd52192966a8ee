/*
 * Drives a prepared plug-in instance and supplies the repeatable signals and level meters that
 * tests use to judge its output. A test builds the harness, installs a model or sets parameters,
 * then passes generated signals through the header's Render. Each random generator owns an engine
 * started from its seed, so calls share no state and their order doesn't matter.
 */
#include "support/chain_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/bandgain/band_gain_blob_writer.h"

namespace morvelt::testing {

namespace bg = tools::bandgain;

// Render does not compare its block argument with maxBlock, so callers must stay within it
// themselves.
ChainHarness::ChainHarness(int ch, int maxBlock, double rate)
    : channels(ch), plugin(std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{})) {
    plugin->SetProcessingSetup(rate, maxBlock);
    plugin->SetConnectedChannels(ch, ch);
    plugin->PrepareProcessing();
}

void ChainHarness::InstallZeroModel() {
    BandGainModel m;
    m.weights = bg::MakeZeroWeights(-40.0f);
    m.status = "zero model";
    plugin->AdoptBandGainModel(std::move(m));
}

void ChainHarness::InstallRandomModel(std::uint32_t seed) {
    BandGainModel m;
    auto weights = bg::MakeZeroWeights(-40.0f);
    bg::FillRandom(*weights, seed);
    m.weights = std::move(weights);
    m.status = "random model";
    plugin->AdoptBandGainModel(std::move(m));
}

void ChainHarness::ActivateEveryStage() {
    using P = ParameterIndex;
    Set(P::BleedReduction, 80.0);
    Set(P::FeedbackReduction, 100.0);
    Set(P::HighPass, 90.0);
    Set(P::LowPass, 15000.0);
    Set(P::Air, 60.0);
    Set(P::RideStrength, 6.0);
    Set(P::VoiceFloor, -70.0);
    Set(P::Saturation, 50.0);
    Set(P::TopSaturation, 50.0);
}

Signal Sine(double peak, double hz, std::size_t n, double rate, double phase) {
    Signal x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = peak * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate + phase);
    return x;
}

// With a zero mean, the standard deviation is the expected RMS. Peaks are not clamped: at 0.25 RMS
// a four-sigma draw already reaches 1.0.
Signal WhiteNoise(double rms, std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    Signal x(n);
    for (double& v : x) v = gauss(rng);
    return x;
}

Signal DrumBleed(std::size_t n, std::uint32_t seed, double rate) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Signal x(n, 0.0);
    const auto beat = static_cast<std::size_t>(rate * 0.25);
    double lowState = 0.0;
    for (std::size_t start = 0; start < n; start += beat) {
        const bool kick = (start / beat) % 2 == 0;
        for (std::size_t i = 0; i < beat && start + i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            // Drawn for kicks and ticks alike, so each sample uses one noise value whichever
            // branch runs.
            const double noise = gauss(rng);
            double v;
            if (kick) {
                // One-pole low-pass, near 150 Hz at 48 kHz. Its state carries over from one kick
                // to the next.
                lowState += (noise - lowState) * 0.02;  // dark thump
                v = 2.5 * lowState * std::exp(-t / 0.06) + 0.6 * std::sin(2.0 * M_PI * 60.0 * t) * std::exp(-t / 0.08);
            } else {
                v = 0.25 * noise * std::exp(-t / 0.03);  // bright tick
            }
            x[start + i] = 0.3 * v;
        }
    }
    return x;
}

Signal VoiceLike(double peak, std::size_t n, std::uint32_t seed, double rate) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    Signal x(n);
    double phase = 0.0;
    const double syllable = 0.32 * jitter(rng);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = 180.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.5 * t));
        // Accumulating phase keeps the vibrato at 1% of pitch; sin(2 pi f0 t) would swing wider as
        // t grows.
        phase += 2.0 * M_PI * f0 / rate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / (h * h * 0.5 + 0.5);
        const double env = 0.55 + 0.45 * std::sin(2.0 * M_PI * t / syllable);
        x[i] = v * env;
    }
    // Scaling comes last because the harmonic sum and envelope have no fixed maximum; the largest
    // sample then lands on peak.
    double top = 0.0;
    for (double v : x) top = std::max(top, std::fabs(v));
    for (double& v : x) v *= peak / top;
    return x;
}

Signal Add(const Signal& a, const Signal& b) {
    Signal x(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = a[i] + b[i];
    return x;
}

// Clamping lets the SIZE_MAX default mean "to the end". A full-scale sine reads about -3 dB here,
// but 0 dB in ToneDb.
double RmsDb(const Signal& x, std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
    const double ms = to > from ? sum / static_cast<double>(to - from) : 0.0;
    return 10.0 * std::log10(ms);
}

// Needs from below the clamped end, since n is unsigned.
double ToneDb(const Signal& x, double hz, std::size_t from, std::size_t to, double rate) {
    to = std::min(to, x.size());
    double re = 0.0, im = 0.0, wsum = 0.0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        const double a = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += w * x[from + i] * std::cos(a);
        im -= w * x[from + i] * std::sin(a);
        wsum += w;
    }
    // A matching sine of amplitude A sums to A * wsum / 2, hence the factor 2: amplitude 0.5 reads
    // about -6 dB. hypot makes the result independent of phase.
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / wsum);
}

double Peak(const Channels& x) {
    double p = 0.0;
    for (const Signal& c : x)
        for (double v : c) p = std::max(p, std::fabs(v));
    return p;
}

}  // namespace morvelt::testing
