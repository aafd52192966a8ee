/*
 * Copies the plug-in's meters one snapshot at a time, folds a series of them into running extremes
 * and a mean, and prints the result as text. Each QueryReadouts result is meant for
 * ReadoutTrack::Add, and the finished track goes to FormatReadouts with the QueryModelStatus text.
 * The track is the only state that lasts from poll to poll; each query takes and releases its own
 * interface reference.
 */
#include "plugin_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plugin/quelmar_readouts_interface.h"

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

// The instance's IQuelmarReadouts with a reference the holder releases.
class ReadoutsRef {
public:
    explicit ReadoutsRef(const PluginInstance& instance) {
        void* obj = nullptr;
        if (instance.Component() != nullptr &&
            instance.Component()->queryInterface(kQuelmarReadoutsIid, &obj) == kResultOk)
            iface_ = static_cast<IQuelmarReadouts*>(obj);
    }
    ~ReadoutsRef() {
        if (iface_ != nullptr) iface_->release();
    }
    ReadoutsRef(const ReadoutsRef&) = delete;
    ReadoutsRef& operator=(const ReadoutsRef&) = delete;
    IQuelmarReadouts* operator->() const { return iface_; }
    explicit operator bool() const { return iface_ != nullptr; }

private:
    IQuelmarReadouts* iface_ = nullptr;
};

}  // namespace

std::optional<PluginReadouts> QueryReadouts(const PluginInstance& instance) {
    ReadoutsRef readouts(instance);
    QuelmarReadoutsSnapshot s{};
    if (!readouts || readouts->getReadouts(&s) != kResultOk) return std::nullopt;
    PluginReadouts r;
    r.inputLevelDb = s.inputLevelDb;
    r.bleedReductionMeter = s.bleedReductionMeter;
    r.notchDepthMeter = s.notchDepthMeter;
    r.rideMeter = s.rideMeter;
    r.strongestNotchHz = s.strongestNotchHz;
    r.activeNotchCount = s.activeNotchCount;
    r.channelMode = s.channelMode;
    return r;
}

std::optional<std::string> QueryModelStatus(const PluginInstance& instance) {
    ReadoutsRef readouts(instance);
    if (!readouts) return std::nullopt;
    std::vector<char> text(256);
    // kResultFalse is taken to mean the buffer is too small, so the size doubles from 256 up to
    // 65536, nine calls at most. The buffer starts zeroed, so a call that writes nothing gives an
    // empty string.
    while (readouts->getModelStatus(text.data(), static_cast<int32>(text.size())) == kResultFalse &&
           text.size() < 65536)
        text.resize(text.size() * 2);
    return std::string(text.data());
}

std::string ChannelModeName(std::int32_t mode) {
    switch (mode) {
        case 0: return "mono";
        case 1: return "stereo";
        case 2: return "mono path";
        case 3: return "left channel only";
        default: return "mode " + std::to_string(mode);
    }
}

void ReadoutTrack::Add(const PluginReadouts& r) {
    last_ = r;
    // The first poll sets the maximum outright; comparing it with the initial -96 would hide a
    // quieter input.
    loudestInputDb_ = polls_ == 0 ? r.inputLevelDb : std::max<double>(loudestInputDb_, r.inputLevelDb);
    // Quiet polls stay out of the mean: reductions of 6 dB at -20 dB input, 12 dB at -30 and 0 dB
    // at -80 average 18 / 2 = 9 dB.
    if (r.inputLevelDb > -60.0f) {
        ++voiced_;
        bleedSum_ += r.BleedReductionDb();
    }
    mostBleed_ = std::max(mostBleed_, r.BleedReductionDb());
    mostNotches_ = std::max<int>(mostNotches_, r.activeNotchCount);
    // The set merges repeats of a rounded frequency and takes no more once it holds 16, which
    // keeps the joined list within the 512-character line of FormatReadouts.
    if (r.activeNotchCount > 0 && r.strongestNotchHz > 0 && notchHz_.size() < 16)
        notchHz_.insert(static_cast<int>(std::lround(r.strongestNotchHz)));
    // Seeded by the first poll because 0 dB is a real gain: meters of 0.75 and 1.0 give +6 and +12
    // dB, and a range begun at 0 would show a low that never occurred.
    lowestRide_ = polls_ == 0 ? r.RideGainDb() : std::min(lowestRide_, r.RideGainDb());
    highestRide_ = polls_ == 0 ? r.RideGainDb() : std::max(highestRide_, r.RideGainDb());
    // Counted last, since the tests above recognise the first poll by polls_ being 0.
    ++polls_;
}

std::string FormatReadouts(const ReadoutTrack& t, const std::string& modelStatus) {
    std::string s;
    char line[512];
    // Appended directly and not through line, so a long status is not cut at 512 characters.
    if (!modelStatus.empty()) s += "model     " + modelStatus + "\n";
    std::snprintf(line, sizeof line, "readouts  polled %lld times (every 20 ms of audio), channel mode %s\n",
                  static_cast<long long>(t.Polls()), ChannelModeName(t.Last().channelMode).c_str());
    s += line;
    std::snprintf(line, sizeof line, "          input level %.1f dB at the end, %.1f dB at the loudest\n",
                  t.Last().inputLevelDb, t.LoudestInputDb());
    s += line;
    std::snprintf(line, sizeof line,
                  "          bleed reduction %.1f dB on average while the input was above -60 dB, %.1f dB at most\n",
                  t.MeanBleedReductionDb(), t.MostBleedReductionDb());
    s += line;
    if (t.MostNotches() == 0) {
        s += "          feedback notches: none\n";
    } else {
        std::string hz;
        for (int f : t.NotchFrequencies()) hz += (hz.empty() ? "" : ", ") + std::to_string(f) + " Hz";
        std::snprintf(line, sizeof line, "          feedback notches: up to %d at once, deepest at %s\n",
                      t.MostNotches(), hz.c_str());
        s += line;
    }
    std::snprintf(line, sizeof line, "          ride gain %+.1f dB at the end (from %+.1f to %+.1f dB)\n",
                  t.Last().RideGainDb(), t.LowestRideDb(), t.HighestRideDb());
    s += line;
    return s;
}

}  // namespace morvelt::testhost
