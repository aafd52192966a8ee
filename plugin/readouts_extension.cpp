/*
 * Copies one instance's meter values and model status into the caller's memory, reading them
 * through references received at construction and keeping no copy of its own.
 */
#include "plugin/readouts_extension.h"

#include <cstring>

namespace morvelt {

using namespace Steinberg;

tresult PLUGIN_API ReadoutsExtension::getReadouts(QuelmarReadoutsSnapshot* out) {
    if (out == nullptr) return kInvalidArgument;
    const AudioReadoutValues v = readouts_.Snapshot();
    out->inputLevelDb = v.inputLevelDb;
    out->bleedReductionMeter = v.bleedReductionMeter;
    out->notchDepthMeter = v.notchDepthMeter;
    out->rideMeter = v.rideMeter;
    out->strongestNotchHz = v.strongestNotchHz;
    out->activeNotchCount = v.activeNotchCount;
    // Loaded separately from the snapshot, so the mode can belong to a different block than the
    // meters.
    out->channelMode = channelMode_.load(std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API ReadoutsExtension::getModelStatus(char* utf8, int32 capacity) {
    if (utf8 == nullptr || capacity <= 0) return kInvalidArgument;
    // One byte is kept for the terminator; with capacity 1 the result is just an empty string.
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    std::size_t n = modelStatus_.size() < room ? modelStatus_.size() : room;
    // Never cut a character in two.
    while (n < modelStatus_.size() && n > 0 && (static_cast<unsigned char>(modelStatus_[n]) & 0xC0) == 0x80) --n;
    std::memcpy(utf8, modelStatus_.data(), n);
    utf8[n] = '\0';
    return n == modelStatus_.size() ? kResultOk : kResultFalse;
}

}  // namespace morvelt
