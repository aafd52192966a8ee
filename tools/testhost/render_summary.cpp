/*
 * Measures a finished render by walking the output sample by sample beside the input, then turns
 * the counters into a printable report. Analyse fills the statistics, and FormatSummary combines
 * them with timing figures taken elsewhere. Both take the limit from CeilingLinear, so the printed
 * ceiling is the one the samples were judged by.
 */
#include "render_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvelt::testhost {

// Amplitude decibels, hence the divisor 20: -0.3 dB gives about 0.9660509.
double CeilingLinear() { return std::pow(10.0, kCeilingDb / 20.0); }

RenderStats Analyse(const AudioBuffer& in, const AudioBuffer& out) {
    RenderStats s;
    s.frames = out.Frames();
    s.channels = out.ChannelCount();
    s.sampleRate = out.sampleRate;
    const double ceiling = CeilingLinear();
    for (const auto& ch : in.channels)
        for (double x : ch)
            if (std::isfinite(x)) s.peakIn = std::max(s.peakIn, std::fabs(x));
    for (std::size_t c = 0; c < out.ChannelCount(); ++c) {
        const auto& y = out.channels[c];
        // An output channel without an input counterpart is compared with input channel 0. With
        // mono in and stereo out, one loud input sample is therefore counted twice, once per
        // output channel.
        const auto* x = c < in.ChannelCount() ? &in.channels[c] : (in.ChannelCount() ? &in.channels[0] : nullptr);
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double v = y[i];
            if (!std::isfinite(v)) {
                ++s.nonFiniteOutput;
                // A NaN or infinite output sample enters no other counter, not even
                // inputAboveCeiling for the input at its place.
                continue;
            }
            const double a = std::fabs(v);
            s.peakOut = std::max(s.peakOut, a);
            if (a > ceiling) ++s.outputAboveCeiling;
            // One-sided on purpose of the count: a sample over the ceiling by any amount is
            // "above", never "at", so the two counters do not overlap.
            if (a >= ceiling - kAtCeilingTolerance && a <= ceiling) ++s.outputAtCeiling;
            if (x && i < x->size() && std::fabs((*x)[i]) > ceiling) {
                ++s.inputAboveCeiling;
                if (a <= ceiling) ++s.heldByCeiling;
            }
        }
    }
    return s;
}

std::string FormatDb(double linear) {
    // Written as a negation so that NaN takes this branch along with zero and negative values; 0.5
    // goes on to give "-6.02 dBFS".
    if (!(linear > 0)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(linear));
    return text;
}

std::string FormatSummary(const RenderStats& s, const RenderTiming& timing, double wallSeconds) {
    const double seconds = s.sampleRate > 0 ? static_cast<double>(s.frames) / s.sampleRate : 0;
    // Below 1 means faster than real time: 0.5 s of processing for 10 s of audio gives 0.05,
    // printed as 20.0x. Without audio length or a sample rate both figures print as 0.
    const double rtf = seconds > 0 ? timing.processSeconds / seconds : 0;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "length    %.3f s (%zu frames, %zu channel%s, %.0f Hz)\n"
                  "peak in   %s\n"
                  "peak out  %s\n"
                  "ceiling   %s (%.7f): %lld output samples at the ceiling, %lld above it%s\n"
                  "          %lld input samples above the ceiling, %lld of them held at or below it\n"
                  "time      %.3f s in process() over %lld blocks, %.3f s in all\n"
                  "real time factor %.4f (%.1fx faster than real time)\n",
                  seconds, s.frames, s.channels, s.channels == 1 ? "" : "s", s.sampleRate, FormatDb(s.peakIn).c_str(),
                  FormatDb(s.peakOut).c_str(), FormatDb(CeilingLinear()).c_str(), CeilingLinear(),
                  static_cast<long long>(s.outputAtCeiling), static_cast<long long>(s.outputAboveCeiling),
                  s.nonFiniteOutput ? ", NON-FINITE OUTPUT" : "", static_cast<long long>(s.inputAboveCeiling),
                  static_cast<long long>(s.heldByCeiling), timing.processSeconds, static_cast<long long>(timing.blocks),
                  wallSeconds, rtf, rtf > 0 ? 1.0 / rtf : 0.0);
    return text;
}

}  // namespace morvelt::testhost
