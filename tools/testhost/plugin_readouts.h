#pragma once
// The readouts a Quelmar instance shows in its editor (levels, de-bleed
// reduction, notches, ride gain), its channel mode and its model status,
// read through the plug-in's private IQuelmarReadouts interface
// (plugin/quelmar_readouts_interface.h). Other plug-ins do not offer it: the
// queries then answer nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "plugin_instance.h"

namespace morvelt::testhost {

struct PluginReadouts {
    float inputLevelDb = -96;
    float bleedReductionMeter = 0;  // 0..1 of 24 dB
    float notchDepthMeter = 0;      // 0..1 of 18 dB
    float rideMeter = 0.5f;         // 0..1 over -12..+12 dB
    float strongestNotchHz = 0;
    std::int32_t activeNotchCount = 0;
    std::int32_t channelMode = 0;  // 0 mono, 1 stereo, 2 mono path, 3 left channel only

    double BleedReductionDb() const { return 24.0 * bleedReductionMeter; }
    double NotchDepthDb() const { return 18.0 * notchDepthMeter; }
    double RideGainDb() const { return 24.0 * (rideMeter - 0.5); }
};

std::optional<PluginReadouts> QueryReadouts(const PluginInstance& instance);
std::optional<std::string> QueryModelStatus(const PluginInstance& instance);

// "mono", "stereo", "mono path", "left channel only".
std::string ChannelModeName(std::int32_t mode);

// Readouts polled through a render the way an editor polls them (every
// 20 ms), summarised.
class ReadoutTrack {
public:
    void Add(const PluginReadouts& r);
    std::int64_t Polls() const { return polls_; }
    const PluginReadouts& Last() const { return last_; }
    double LoudestInputDb() const { return loudestInputDb_; }
    // De-bleed reduction over the polls with the input above -60 dB.
    double MeanBleedReductionDb() const { return voiced_ ? bleedSum_ / static_cast<double>(voiced_) : 0; }
    double MostBleedReductionDb() const { return mostBleed_; }
    int MostNotches() const { return mostNotches_; }
    const std::set<int>& NotchFrequencies() const { return notchHz_; }  // rounded to the Hz
    double LowestRideDb() const { return lowestRide_; }
    double HighestRideDb() const { return highestRide_; }

private:
    std::int64_t polls_ = 0;
    PluginReadouts last_;
    double loudestInputDb_ = -96;
    std::int64_t voiced_ = 0;
    double bleedSum_ = 0;
    double mostBleed_ = 0;
    int mostNotches_ = 0;
    std::set<int> notchHz_;
    double lowestRide_ = 0;
    double highestRide_ = 0;
};

// The summary lines of the readouts (and the model status, when known).
std::string FormatReadouts(const ReadoutTrack& track, const std::string& modelStatus);

}  // namespace morvelt::testhost
