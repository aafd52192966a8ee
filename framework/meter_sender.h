#pragma once

#include <array>
#include <cstdint>

#include "framework/spsc_queue.h"

namespace morvelt::fw {

class EditorLink;

// Carries level-meter data from the audio thread to an editor control.
//
// The audio thread feeds blocks of samples (ProcessBlock); every averaging
// window the sender measures each channel's peak and average amplitude,
// smooths them (attack, decay, peak hold) and pushes one Data record into a
// fixed lock-free queue. The UI thread drains the queue (TransmitData) and
// hands each record to the control with the given tag as message
// kMeterDataMessage, or drops them when no editor is open. When the UI falls
// behind, records that do not fit are dropped.
//
// Threads: ProcessBlock on the audio thread only (no allocation, no lock);
// TransmitData on the UI thread only; Reset from the host's set-up calls,
// which never overlap processing.
class PeakAvgMeterSender {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr std::size_t kQueueSlots = 64;

    // The message payload: the control tag, the number of channels, the
    // first channel's index, then per channel the peak and the average
    // amplitude (linear, 0 below the floor). A message holds
    // 12 + 8 x nChans bytes.
    struct Data {
        std::int32_t ctrlTag = 0;
        std::int32_t nChans = 0;
        std::int32_t chanOffset = 0;
        float vals[2 * kMaxChannels] = {};
    };
    static constexpr int MessageSize(int nChans) noexcept { return 12 + 8 * nChans; }

    // floorDb: levels below it read 0. rms: average as root mean square
    // (else mean magnitude). Times in milliseconds.
    explicit PeakAvgMeterSender(double floorDb = -90.0, bool rms = true, double windowMs = 5.0,
                                double attackMs = 1.0, double decayMs = 100.0,
                                double peakHoldMs = 500.0) noexcept;

    // Restarts the measurement for a sample rate; queued records stay.
    void Reset(double sampleRate) noexcept;

    // Audio thread. `channels[c]` for c < nChans (at most kMaxChannels are
    // used; a null pointer reads as silence); non-finite samples count as 0.
    // `offset` is reported as the first channel's index.
    void ProcessBlock(const double* const* channels, int nFrames, int nChans = 1,
                      int offset = 0) noexcept;

    // UI thread: delivers every queued record to `editor` (null: discards).
    void TransmitData(EditorLink* editor, int ctrlTag);

    double SampleRate() const noexcept { return sampleRate_; }

private:
    struct ChannelState {
        double sumSquares = 0.0;
        double sumMagnitudes = 0.0;
        double windowPeak = 0.0;
        double average = 0.0;
        double peak = 0.0;
        int holdLeft = 0;
    };

    void FinishWindow(int nChans, int offset) noexcept;

    double floorAmplitude_;
    bool rms_;
    double windowMs_, attackMs_, decayMs_, holdMs_;
    double sampleRate_ = 0.0;
    int windowSamples_ = 1;
    int holdSamples_ = 0;
    double attackCoefficient_ = 1.0;
    double decayCoefficient_ = 1.0;
    int samplesInWindow_ = 0;
    std::array<ChannelState, kMaxChannels> channels_{};
    SpscQueue<Data, kQueueSlots> queue_;
};

}  // namespace morvelt::fw
