#include "plugin/reaper_host.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace morvelt {

namespace {

// The interface object is REAPER's, found by its identifier: its layout is
// ReaperHostApi's, its C++ type is not. The sanitizer's dynamic-type check
// cannot know that, so the calls through it are exempt from that check.
__attribute__((no_sanitize("vptr"))) void* CallLookup(ReaperHostApi* api, const char* name) {
    return api->lookup(name);
}
__attribute__((no_sanitize("vptr"))) void* CallParent(ReaperHostApi* api, Steinberg::uint32 kind) {
    return api->parent(kind);
}
__attribute__((no_sanitize("vptr"))) void CallRelease(ReaperHostApi* api) { api->release(); }

template <typename Function>
Function LookUp(ReaperHostApi* api, const char* name) {
    // REAPER hands its functions out as data pointers; POSIX guarantees the
    // round trip to a function pointer.
    return reinterpret_cast<Function>(CallLookup(api, name));
}

}  // namespace

void ReaperHost::Attach(Steinberg::FUnknown* context) {
    if (api_ != nullptr || context == nullptr) return;
    void* found = nullptr;
    if (context->queryInterface(kReaperHostApiIid, &found) != Steinberg::kResultOk || found == nullptr) return;
    api_ = static_cast<ReaperHostApi*>(found);
    getSetTrackString_ = LookUp<ReaperGetSetTrackString>(api_, "GetSetMediaTrackInfo_String");
    getTrackValue_ = LookUp<ReaperGetTrackValue>(api_, "GetMediaTrackInfo_Value");
    colorFromNative_ = LookUp<ReaperColorFromNative>(api_, "ColorFromNative");
}

void ReaperHost::Release() noexcept {
    getSetTrackString_ = nullptr;
    getTrackValue_ = nullptr;
    colorFromNative_ = nullptr;
    if (api_ != nullptr) {
        ReaperHostApi* api = api_;
        api_ = nullptr;
        CallRelease(api);
    }
}

void* ReaperHost::Track() const { return api_ != nullptr ? CallParent(api_, kReaperTrack) : nullptr; }

bool ReaperHost::TrackName(void* track, char (&buffer)[kTrackNameBytes]) const {
    std::memset(buffer, 0, sizeof buffer);
    if (track == nullptr || getSetTrackString_ == nullptr) return false;
    const bool ok = getSetTrackString_(track, "P_NAME", buffer, false);
    // REAPER fills at most the buffer; a name that fills it has no end.
    buffer[kTrackNameBytes - 1] = '\0';
    if (!ok) buffer[0] = '\0';
    return ok;
}

std::optional<int> ReaperHost::TrackNumber(void* track) const {
    if (track == nullptr || getTrackValue_ == nullptr) return std::nullopt;
    const double v = getTrackValue_(track, "IP_TRACKNUMBER");
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::fmin(std::fmax(v, lo), hi)));
}

std::optional<TrackColour> ReaperHost::CustomColour() const {
    if (api_ == nullptr || getTrackValue_ == nullptr || colorFromNative_ == nullptr) return std::nullopt;
    void* track = Track();
    if (track == nullptr) return std::nullopt;
    const double v = getTrackValue_(track, "I_CUSTOMCOLOR");
    // Truncation to int32 is only defined inside its range.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::nullopt;
    const auto native = static_cast<std::int32_t>(v);
    if ((native & kCustomColourBit) == 0) return std::nullopt;
    TrackColour c;
    colorFromNative_(native & 0xFFFFFF, &c.r, &c.g, &c.b);
    return c;
}

}  // namespace morvelt
