/*
 * Reduces audio blocks to one smoothed peak and average reading per channel and window, then hands
 * the readings to the UI thread. ProcessBlock adds samples to the channel state and calls
 * FinishWindow each time a window fills; FinishWindow smooths, queues a record and clears the
 * sums. TransmitData empties the queue on the other side. The queue is the only state both sides
 * touch.
 */
#include "framework/meter_sender.h"

#include <algorithm>
#include <cmath>

#include "dsp/float_narrow.h"
#include "framework/editor_link.h"

namespace morvelt::fw {

namespace {

// Envelopes that decay towards silence are cut off here rather than left to
// wander into denormal range (the sender may run without flush-to-zero).
constexpr double kTiny = 1e-30;

// Share of the remaining distance covered per window: a 5 ms window with a 100 ms time gives 1 -
// e^-0.05, about 0.049. The negated test sends NaN as well as zero or negative times to 1, an
// immediate jump.
double Coefficient(double windowSeconds, double timeSeconds) noexcept {
    if (!(timeSeconds > 0.0)) return 1.0;
    return 1.0 - std::exp(-windowSeconds / timeSeconds);
}

}  // namespace

PeakAvgMeterSender::PeakAvgMeterSender(double floorDb, bool rms, double windowMs, double attackMs,
                                       double decayMs, double peakHoldMs) noexcept
    : floorAmplitude_(std::pow(10.0, floorDb / 20.0)),
      rms_(rms),
      windowMs_(windowMs),
      attackMs_(attackMs),
      decayMs_(decayMs),
      holdMs_(peakHoldMs) {
    Reset(48000.0);
}

void PeakAvgMeterSender::Reset(double sampleRate) noexcept {
    sampleRate_ = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
    // 48000 Hz and 5 ms give 240 samples. The lower limit of 1 matters: with 0, ProcessBlock would
    // take empty pieces and never finish its loop.
    const double window = std::clamp(std::round(sampleRate_ * windowMs_ * 0.001), 1.0, 1.0e7);
    windowSamples_ = static_cast<int>(window);
    holdSamples_ = static_cast<int>(std::clamp(std::round(sampleRate_ * holdMs_ * 0.001), 0.0, 1.0e9));
    const double windowSeconds = window / sampleRate_;
    attackCoefficient_ = Coefficient(windowSeconds, attackMs_ * 0.001);
    decayCoefficient_ = Coefficient(windowSeconds, decayMs_ * 0.001);
    samplesInWindow_ = 0;
    channels_ = {};
}

void PeakAvgMeterSender::ProcessBlock(const double* const* channels, int nFrames, int nChans,
                                      int offset) noexcept {
    if (channels == nullptr || nFrames <= 0) return;
    nChans = std::clamp(nChans, 0, kMaxChannels);
    // Window by window: the inner loops are plain accumulations.
    for (int done = 0; done < nFrames;) {
        // A piece never crosses a window end: with 200 of 240 samples gathered, a block of 512 is
        // split into 40, 240 and 232.
        const int n = std::min(nFrames - done, windowSamples_ - samplesInWindow_);
        for (int c = 0; c < nChans; ++c) {
            const double* x = channels[c];
            if (x == nullptr) continue;
            ChannelState& s = channels_[static_cast<std::size_t>(c)];
            double sumSquares = s.sumSquares;
            double sumMagnitudes = s.sumMagnitudes;
            double peak = s.windowPeak;
            for (int i = done; i < done + n; ++i) {
                const double a = std::isfinite(x[i]) ? std::fabs(x[i]) : 0.0;
                sumSquares += a * a;
                sumMagnitudes += a;
                peak = a > peak ? a : peak;
            }
            s.sumSquares = sumSquares;
            s.sumMagnitudes = sumMagnitudes;
            s.windowPeak = peak;
        }
        done += n;
        samplesInWindow_ += n;
        if (samplesInWindow_ >= windowSamples_) FinishWindow(nChans, offset);
    }
}

void PeakAvgMeterSender::FinishWindow(int nChans, int offset) noexcept {
    Data data;
    data.nChans = nChans;
    data.chanOffset = offset;
    const double n = static_cast<double>(samplesInWindow_);
    for (int c = 0; c < nChans; ++c) {
        ChannelState& s = channels_[static_cast<std::size_t>(c)];
        const double average = rms_ ? std::sqrt(s.sumSquares / n) : s.sumMagnitudes / n;
        s.average += (average - s.average) *
                     (average > s.average ? attackCoefficient_ : decayCoefficient_);
        if (s.windowPeak >= s.peak) {
            s.peak = s.windowPeak;
            s.holdLeft = holdSamples_;
        } else if (s.holdLeft > 0) {
            // The hold runs down in whole windows: 24000 samples with windows of 240 last 100
            // windows, and the peak starts to fall in the next one.
            s.holdLeft -= samplesInWindow_;
        } else {
            s.peak += (s.windowPeak - s.peak) * decayCoefficient_;
        }
        if (s.average < kTiny) s.average = 0.0;
        if (s.peak < kTiny) s.peak = 0.0;
        // The floor masks only the reported value; the smoothed state keeps its level below it.
        data.vals[2 * c] = s.peak >= floorAmplitude_ ? dsp::NarrowToFloat(s.peak) : 0.0f;
        data.vals[2 * c + 1] = s.average >= floorAmplitude_ ? dsp::NarrowToFloat(s.average) : 0.0f;
        s.sumSquares = 0.0;
        s.sumMagnitudes = 0.0;
        s.windowPeak = 0.0;
    }
    samplesInWindow_ = 0;
    queue_.Push(data);  // a full queue drops the record: the UI is behind anyway
}

void PeakAvgMeterSender::TransmitData(EditorLink* editor, int ctrlTag) {
    Data data;
    // Records are popped even without an editor, so one opened later doesn't start with stale
    // levels.
    while (queue_.Pop(data)) {
        if (editor == nullptr) continue;
        data.ctrlTag = ctrlTag;
        editor->SendControlMessage(ctrlTag, kMeterDataMessage, MessageSize(data.nChans), &data);
    }
}

}  // namespace morvelt::fw
