// Host integration: REAPER's interface, the accent colour and the dirty mark.

#include "plugin/accent_colour.h"
#include "plugin/host_track_colour.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

Steinberg::tresult MorveltDeFeedback::AttachToHost(Steinberg::FUnknown* context) {
    reaperHost.Attach(context);
    return InitializeFramework(context);
}

void MorveltDeFeedback::DetachFromHost() noexcept {
    // The host may tear its context down after terminate: nothing of it is
    // used any more.
    reaperHost.Release();
}

std::optional<TrackColour> MorveltDeFeedback::CurrentTrackColour() const {
    return HostTrackColour(reaperHost, GetChannelContext());
}

fw::Color MorveltDeFeedback::AccentColour(int alpha) const {
    const int index = UsableAccentColourIndex(accentColourIndex.load(std::memory_order_relaxed));
    // Only "DAW color" asks the host.
    if (index != kDawColourIndex) return ResolveAccentColour(index, alpha, std::nullopt);
    return ResolveAccentColour(index, alpha, CurrentTrackColour());
}

void MorveltDeFeedback::MarkProjectDirty() { MarkHostDirty(); }

void MorveltDeFeedback::StoreAccentColourIndex(std::int32_t index) noexcept {
    const std::int32_t usable = UsableAccentColourIndex(index);
    if (accentColourIndex.exchange(usable) != usable) editorRebuildPending.store(true);
}

}  // namespace morvelt
