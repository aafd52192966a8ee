/*
 * Keeps a sound as one vector of doubles per channel together with its sample rate.
 */
#pragma once
// Planar double-precision audio, the host's working format for whole files.

#include <cstddef>
#include <vector>

namespace morvelt::testhost {

struct AudioBuffer {
    double sampleRate = 48000;
    std::vector<std::vector<double>> channels;

    AudioBuffer() = default;
    AudioBuffer(std::size_t channelCount, std::size_t frames, double rate)
        : sampleRate(rate), channels(channelCount, std::vector<double>(frames, 0.0)) {}

    std::size_t ChannelCount() const { return channels.size(); }
    // The first channel speaks for the rest, so channels must be kept equally long; without
    // channels the length is 0.
    std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0; }
};

}  // namespace morvelt::testhost
