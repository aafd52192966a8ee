#pragma once

namespace morvelt {

// Which stages of the chain are idle: skipped, and reset at the moment they
// fall idle. Set by the per-block pushes.
struct StageIdleFlags {
    bool bleedIdle = false;
    bool feedbackIdle = false;
    bool airIdle = false;
    bool saturationIdle = true;
    bool topSaturationIdle = true;
    bool rideIdle = false;
    bool airAndRideIdle = false;  // the voice activity detector is idle too
    bool bleedIdleSeen = false;   // the last de-bleed idle state acted on
};

}  // namespace morvelt
