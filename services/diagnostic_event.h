#pragma once

#include <cstdint>
#include <string>

namespace morvelt {

// The kind of a diagnostic row.
enum class DiagnosticEventCode : std::uint8_t {
    Engaged = 0,   // the number of active notches rose
    Released = 1,  // it fell
    Retuned = 2,   // same count, the deepest notch moved by more than 0.02 octave
    Status = 3,    // periodic row (every 0.1 s of audio)
};

// The CSV text of an event code: "engaged", "released", "retuned", "status",
// or "unknown" for any other value.
const char* DiagnosticEventText(std::uint8_t code) noexcept;

// One diagnostic record: what the feedback reducer and the de-bleed stage did
// in one audio block. Filled on the audio thread and copied by value through
// the log's ring; one CSV row each.
struct DiagnosticEvent {
    double playheadSeconds = 0.0;      // host transport position / sample rate
    std::uint64_t block = 0;           // captured block number, from 1
    std::uint8_t transport = 0;        // 1 while the host's transport runs
    float frequencyHz = 0.0f;          // deepest notch (0 when none)
    float notchDepthDb = 0.0f;         // its depth x mix, positive = attenuation
    float reductionDb = 0.0f;          // the block's de-bleed reduction, -24..0
    float bleedExplainedDb = 0.0f;     // voice-activity gate gain in dB
    std::int32_t notchCount = 0;       // active notches of channel 0
    std::uint8_t event = static_cast<std::uint8_t>(DiagnosticEventCode::Status);
    float bleedAmount = 0.0f;          // the block's de-bleed amount 0..1
    float feedbackAmount = 0.0f;       // the feedback reducer's amount 0..1
    float inputGainDb = 0.0f;          // "Input"
    float outputGainDb = 0.0f;         // "Output"
    float ceilingReductionDb = 0.0f;   // ceiling limiter gain in dB, <= 0
    float candidateHz = 0.0f;          // the detector's candidate
    float prominenceDb = 0.0f;
    float growthDb = 0.0f;
    float windowRms = 0.0f;            // RMS of the last analysed window
    float directionality = 0.0f;       // 0 (wavering) .. 1 (one-way glide)
    std::int32_t frames = 0;           // frames the candidate has been tracked
    std::uint8_t loud = 0;
    std::uint8_t prominent = 0;
    std::uint8_t growing = 0;
    std::uint8_t isolated = 0;
    float notchHz[4] = {};             // channel 0's notch filters
    float notchDb[4] = {};             // their depth x mix
    std::uint64_t dropped = 0;         // events the ring refused so far
};

// The first line of every diagnostic CSV file, without its line end.
extern const char* const kDiagnosticCsvHeader;

// One CSV row for the event, 33 values in the header's order, ending in LF;
// numbers in the classic locale, real values fixed with 4 decimals.
std::string FormatDiagnosticRow(const DiagnosticEvent& event);

}  // namespace morvelt
