/*
 * Feeds audio through a plug-in in blocks and collects the result. Render takes a length from
 * BlockSizes, queues the automation points due in that block and calls ProcessBlock, which copies
 * the samples into host buffers, runs process() and copies the output back. position_ is the
 * shared clock: it advances by each block's frames, carries on across renders, and drives both the
 * process context and the automation lookup.
 */
#include "process_driver.h"

#include <algorithm>

namespace morvelt::testhost {

using namespace Steinberg;

// A length below 1 is raised to 1, so Next never returns 0 and Render's loop keeps advancing.
BlockSizes BlockSizes::Fixed(int frames) { return BlockSizes(std::max(1, frames), false, 0); }

BlockSizes BlockSizes::Random(int maxFrames, std::uint64_t seed) {
    return BlockSizes(std::max(1, maxFrames), true, seed * 0x9E3779B97F4A7C15ull + 1);
}

std::uint64_t BlockSizes::NextRandom() {
    // splitmix64: small, fast and the same on every machine.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int BlockSizes::Next() {
    if (!random_) return max_;
    const std::uint64_t n = count_++;
    if (n == 0) return 1;
    if (n == 1) return max_;
    const std::uint64_t r = NextRandom();
    switch (r % 16) {
        case 0: return 1;
        case 1: return max_;
        // The low four bits of r picked the case, so the length is drawn from bit 8 upwards. With
        // max_ = 512 the remainder runs from 0 to 511 and the length from 1 to 512.
        default: return 1 + static_cast<int>((r >> 8) % static_cast<std::uint64_t>(max_));
    }
}

ProcessDriver::ProcessDriver(PluginInstance& instance, int channels, int maxBlock, Precision precision,
                             double sampleRate, int bufferFrames)
    : instance_(instance),
      channels_(std::max(0, channels)),
      maxBlock_(std::max(1, maxBlock)),
      capacity_(std::max(maxBlock_, bufferFrames)),
      precision_(precision) {
    const auto n = static_cast<std::size_t>(channels_);
    const auto frames = static_cast<std::size_t>(capacity_);
    // Only the buffers of the chosen precision get channels, so ProcessBlock has to branch on
    // precision_ in the same way.
    if (precision_ == Precision::Float32) {
        in32_.assign(n, std::vector<float>(frames, 0.0f));
        out32_.assign(n, std::vector<float>(frames, 0.0f));
    } else {
        in64_.assign(n, std::vector<double>(frames, 0.0));
        out64_.assign(n, std::vector<double>(frames, 0.0));
    }
    inPtr32_.assign(n, nullptr);
    outPtr32_.assign(n, nullptr);
    inPtr64_.assign(n, nullptr);
    outPtr64_.assign(n, nullptr);
    readPtr_.assign(n, nullptr);
    writePtr_.assign(n, nullptr);

    context_.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                     Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kContTimeValid |
                     Vst::ProcessContext::kProjectTimeMusicValid;
    context_.sampleRate = sampleRate;
    context_.tempo = 120;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;
}

tresult ProcessDriver::ProcessBlock(const double* const* in, double* const* out, int frames) {
    // The buffers hold capacity_ frames, so a longer request is cut to that and the rest of out
    // stays unwritten.
    frames = std::clamp(frames, 0, capacity_);
    const auto n = static_cast<std::size_t>(frames);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels_); ++c) {
        if (precision_ == Precision::Float32) {
            float* dst = in32_[c].data();
            for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(in[c][i]);
            inPtr32_[c] = dst;
            // In place, the plug-in overwrites this host copy and not the caller's input.
            outPtr32_[c] = inPlace_ ? dst : out32_[c].data();
        } else {
            double* dst = in64_[c].data();
            std::copy(in[c], in[c] + n, dst);
            inPtr64_[c] = dst;
            outPtr64_[c] = inPlace_ ? dst : out64_[c].data();
        }
    }

    Vst::AudioBusBuffers inBus;
    Vst::AudioBusBuffers outBus;
    inBus.numChannels = channels_;
    outBus.numChannels = channels_;
    if (precision_ == Precision::Float32) {
        inBus.channelBuffers32 = inPtr32_.data();
        outBus.channelBuffers32 = outPtr32_.data();
    } else {
        inBus.channelBuffers64 = inPtr64_.data();
        outBus.channelBuffers64 = outPtr64_.data();
    }

    // At 120 BPM and 48000 Hz this is 2 / 48000, so position 24000 is quarter note 1.0. Music time
    // is computed afresh from position_ for each block, so rounding does not build up.
    const double quarterNotesPerSample = context_.tempo / 60.0 / context_.sampleRate;
    context_.projectTimeSamples = position_;
    context_.continousTimeSamples = position_;
    context_.projectTimeMusic = static_cast<double>(position_) * quarterNotesPerSample;

    outputChanges_.Clear();
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = SymbolicSampleSize(precision_);
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes_;
    data.outputParameterChanges = &outputChanges_;
    data.processContext = &context_;

    const tresult r = instance_.Processor()->process(data);
    // Done whatever process() returned: a failed block neither resends its changes nor holds back
    // the project time.
    changes_.Clear();
    position_ += frames;

    for (std::size_t c = 0; c < static_cast<std::size_t>(channels_); ++c) {
        if (precision_ == Precision::Float32) {
            const float* src = outPtr32_[c];
            for (std::size_t i = 0; i < n; ++i) out[c][i] = static_cast<double>(src[i]);
        } else {
            std::copy(outPtr64_[c], outPtr64_[c] + n, out[c]);
        }
    }
    return r;
}

RenderTiming ProcessDriver::Render(const AudioBuffer& in, AudioBuffer& out, BlockSizes& sizes,
                                   std::vector<AutomationPoint> automation) {
    RenderTiming timing;
    const std::size_t total = in.Frames();
    // out is replaced before the input samples are read, so it must not be the same object as in.
    out = AudioBuffer(static_cast<std::size_t>(channels_), total, in.sampleRate);
    // A stable sort keeps points on the same frame in the order given.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
    std::size_t nextPoint = 0;
    const std::int64_t start = position_;

    std::size_t done = 0;
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    while (done < total) {
        const int want = std::min(sizes.Next(), capacity_);
        const auto frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), total - done));
        const std::int64_t blockStart = start + static_cast<std::int64_t>(done);
        // Frames are matched in project time. For a block of 256 starting at 512, a point at 700
        // is sent at offset 188, one at 768 waits for the next block, and one before 512 goes out
        // at offset 0.
        while (nextPoint < automation.size() && automation[nextPoint].frame < blockStart + frames) {
            const AutomationPoint& p = automation[nextPoint++];
            const auto offset = static_cast<int32>(std::max<std::int64_t>(0, p.frame - blockStart));
            changes_.Add(p.id, offset, p.normalized);
        }
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels_); ++c) {
            // Driver channels that the input lacks repeat channel 0, so mono input feeds both
            // sides of a stereo plug-in.
            const std::size_t from = c < in.ChannelCount() ? c : 0;
            readPtr_[c] = in.channels[from].data() + done;
            writePtr_[c] = out.channels[c].data() + done;
        }
        // The time covers ProcessBlock with its sample copies, but not the automation lookup or
        // the callback.
        const Clock::time_point t0 = Clock::now();
        const tresult r = ProcessBlock(readPtr_.data(), writePtr_.data(), frames);
        spent += Clock::now() - t0;
        // Only the first error is kept, and rendering goes on to the end of the input.
        if (r != kResultOk && timing.firstError == kResultOk) timing.firstError = r;
        ++timing.blocks;
        done += static_cast<std::size_t>(frames);
        if (afterBlock_) afterBlock_(blockStart + frames);
    }
    timing.processSeconds = std::chrono::duration<double>(spent).count();
    return timing;
}

}  // namespace morvelt::testhost
