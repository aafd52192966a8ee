#pragma once

namespace morvelt {

// Per sample of the current block, the signals that the input and output
// level meters show. Fixed arrays: a longer block meters channel 0 of the
// host buffers instead.
struct MeterTraces {
    static constexpr int kFrames = 8192;
    double input[kFrames] = {};
    double output[kFrames] = {};
};

}  // namespace morvelt
