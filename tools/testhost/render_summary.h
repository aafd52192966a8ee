#pragma once
// What a render did to the signal: peaks, and how the -0.3 dBFS output
// ceiling held.

#include <cstdint>
#include <string>

#include "audio_buffer.h"
#include "process_driver.h"

namespace morvelt::testhost {

// The product's output ceiling, -0.3 dBFS: no output sample may exceed it.
inline constexpr double kCeilingDb = -0.3;
double CeilingLinear();  // 10^(-0.3/20)
// Output samples within this distance of the ceiling count as held at it.
inline constexpr double kAtCeilingTolerance = 1e-6;

struct RenderStats {
    std::size_t frames = 0;
    std::size_t channels = 0;
    double sampleRate = 0;
    double peakIn = 0;                    // largest finite |sample| of the input
    double peakOut = 0;                   // largest finite |sample| of the output
    std::int64_t outputAtCeiling = 0;     // |out| within the tolerance of the ceiling
    std::int64_t outputAboveCeiling = 0;  // |out| > ceiling (must stay 0)
    std::int64_t inputAboveCeiling = 0;   // |in| > ceiling
    std::int64_t heldByCeiling = 0;       // of those, |out| <= ceiling at the same place
    std::int64_t nonFiniteOutput = 0;
};

RenderStats Analyse(const AudioBuffer& in, const AudioBuffer& out);

// Linear magnitude in dBFS, "-inf" for silence.
std::string FormatDb(double linear);

// The summary the render tool prints. `wallSeconds` is the whole run
// (loading, set-up, processing, writing); the real-time factor is the time
// spent in process() divided by the audio's length.
std::string FormatSummary(const RenderStats& stats, const RenderTiming& timing, double wallSeconds);

}  // namespace morvelt::testhost
