#pragma once

#include <cstdint>

namespace morvelt {

// How the input is taken: a per-instance user setting.
enum class InputMode : std::int32_t {
    Auto = 0,             // "Input: auto": mono or stereo by the connected channels
    LeftChannelOnly = 1,  // "Input: left channel only": left processed, sent to both outputs
};

// How the last block was processed (shown in the status line).
enum class ChannelMode : std::int32_t {
    Mono = 0,             // fewer than two usable channels
    Stereo = 1,           // two channels, each processed
    MonoPath = 2,         // two identical channels, processed once
    LeftChannelOnly = 3,  // two channels, only the left processed
};

}  // namespace morvelt
