/*
 * Turns the de-feedback chain's state after a block into diagnostic rows. One event is filled from
 * the detector, the notches, the voice activity gain, the limiter and the parameters, then pushed
 * with a different code for each reason to log it. A change in the notches gives a row at once,
 * and a steady status row follows the count of processed samples. The last logged notch count and
 * frequency carry over between calls, so each block is compared with what was logged before.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/morvelt_defeedback.h"

namespace morvelt {

namespace {

// The floor of 1e-6 bounds the result at -120 dB, so a gain of zero never reaches the logarithm. A
// gain of 0.5 gives about -6.02 dB.
float GainDb(double gain) noexcept { return static_cast<float>(20.0 * std::log10(std::max(1e-6, gain))); }

}  // namespace

void MorveltDeFeedback::CaptureDiagnosticEvents(float reductionDb, float notchDepthDb, std::int32_t frames,
                                                float bleedAmount) noexcept {
    if (!loggingEnabled.load(std::memory_order_relaxed)) return;
    const double fs = SampleRate();
    // Written as a negation so that a NaN rate also returns here, before the division by fs.
    if (!(fs > 0.0)) return;
    ++capturedBlocks;

    const dsp::FeedbackReducer& feedback = chain.feedback;
    const dsp::FeedbackDetector& detector = feedback.Detector();
    const dsp::VoiceActivityDetector& vad = chain.voiceActivity;

    DiagnosticEvent e;
    e.playheadSeconds = static_cast<double>(ProjectTimeSamples()) / fs;
    e.block = capturedBlocks;
    e.transport = TransportPlaying() ? 1 : 0;
    e.frequencyHz = feedback.DeepestNotchFrequency();
    e.notchDepthDb = notchDepthDb;
    e.reductionDb = reductionDb;
    const double g = vad.floorGain;
    // Activity 1 gives 0 dB and activity 0 the floor gain: with g = 0.1 and activity 0.5 the gain
    // is 0.55, about -5.2 dB.
    e.bleedExplainedDb = GainDb(g + (1.0 - g) * static_cast<double>(vad.activity));
    e.notchCount = static_cast<std::int32_t>(feedback.ActiveNotchCount());
    e.bleedAmount = bleedAmount;
    e.feedbackAmount = feedback.Amount();
    e.inputGainDb = static_cast<float>(ParamValue(ParameterIndex::Input));
    e.outputGainDb = static_cast<float>(ParamValue(ParameterIndex::Output));
    e.ceilingReductionDb = GainDb(limiter.gain);
    e.candidateHz = detector.CandidateHz();
    e.prominenceDb = detector.ProminenceDb();
    e.growthDb = detector.GrowthDb();
    e.windowRms = detector.FrameRms();
    e.directionality = detector.Directionality();
    // A track that outlives 2^31 frames stays at the largest count instead
    // of wrapping to a negative one.
    e.frames = static_cast<std::int32_t>(
        std::min<std::uint64_t>(detector.TrackedFrames(), std::numeric_limits<std::int32_t>::max()));
    e.loud = detector.IsLoud() ? 1 : 0;
    e.prominent = detector.IsProminent() ? 1 : 0;
    e.growing = detector.IsGrowing() ? 1 : 0;
    e.isolated = detector.IsIsolated() ? 1 : 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        e.notchHz[i] = feedback.NotchFrequencyHz(i);
        e.notchDb[i] = feedback.NotchDepthDb(i);
    }
    e.dropped = diagnosticLog.Dropped();

    // Change row.
    if (e.notchCount != lastNotchCount) {
        // A jump from 1 to 3 notches is still one row.
        e.event = static_cast<std::uint8_t>(e.notchCount > lastNotchCount ? DiagnosticEventCode::Engaged
                                                                          : DiagnosticEventCode::Released);
        diagnosticLog.Push(e);
        lastNotchCount = e.notchCount;
        lastStrongestNotchHz = e.frequencyHz;
    } else if (e.notchCount > 0 && e.frequencyHz > 0.0f && lastStrongestNotchHz > 0.0f &&
               std::fabs(std::log2(static_cast<double>(e.frequencyHz) / lastStrongestNotchHz)) > 0.02) {
        e.event = static_cast<std::uint8_t>(DiagnosticEventCode::Retuned);
        diagnosticLog.Push(e);
        // Moves only when a row is written, so slow drift adds up until it passes 0.02 octave,
        // about 14 Hz at 1 kHz.
        lastStrongestNotchHz = e.frequencyHz;
    }

    // Status row: every 0.1 s of audio, counted in samples.
    samplesSinceStatus += static_cast<std::uint64_t>(std::max<std::int32_t>(0, frames));
    const double interval = std::max(1.0, 0.1 * fs);
    // Converting a double beyond the 64-bit range is undefined, so a huge or infinite rate takes
    // the maximum instead.
    const std::uint64_t statusInterval =
        interval >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(interval);
    if (samplesSinceStatus >= statusInterval) {
        // The excess is not carried over: at 48 kHz with 512-frame blocks, the row comes after
        // 5120 samples, not 4800.
        samplesSinceStatus = 0;
        e.event = static_cast<std::uint8_t>(DiagnosticEventCode::Status);
        diagnosticLog.Push(e);
    }
}

}  // namespace morvelt
