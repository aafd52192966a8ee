// The idle routine: every 20 ms on the host's UI thread, with or without an
// editor. It carries what the audio thread published to the editor, follows
// the host track (name, number, colour) and keeps the status line current.

#include <cstdint>
#include <cstdio>
#include <string>

#include "controls/control_tags.h"
#include "framework/graphics/utf8.h"
#include "plugin/accent_colour.h"
#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

namespace {

namespace Tag = controls::ControlTag;

// Longest titles, in bytes: from a REAPER track, from a VST3 channel context.
constexpr std::size_t kReaperTitleBytes = 160;
constexpr std::size_t kChannelTitleBytes = 128;
// Longest notch text and longest " and N more" behind it, in bytes.
constexpr std::size_t kNotchTextBytes = 64;

constexpr const char* kNoTitle = "QUELMAR";
constexpr const char* kSampleRateWarning = "SAMPLE RATE TOO LOW FOR FEEDBACK DETECTION: de-feedback inactive";

// "#number: name", or "#number" for an empty name. The name is the host's:
// it is made valid UTF-8 first, and the whole text is cut at a code point
// boundary so that it never ends inside a character.
std::string TrackTitle(int number, const char* name, std::size_t maxBytes) {
    std::string title = "#" + std::to_string(number);
    if (name[0] != '\0') {
        title += ": ";
        title += fw::SanitizeUtf8(name);
    }
    if (title.size() > maxBytes) title.resize(fw::Utf8Previous(title, maxBytes + 1));
    return title;
}

// The title for the host track now: REAPER's track when REAPER names it,
// else the VST3 channel context's named channel, else empty.
std::string CurrentTitle(const MorveltDeFeedback& p) {
    const ReaperHost& reaper = p.reaperHost;
    if (reaper.Present() && reaper.GetSetTrackString() != nullptr && reaper.GetTrackValue() != nullptr) {
        if (void* track = reaper.Track()) {
            char name[ReaperHost::kTrackNameBytes];
            if (reaper.TrackName(track, name)) {
                return TrackTitle(reaper.TrackNumber(track).value_or(0), name, kReaperTitleBytes);
            }
        }
    }
    const fw::PluginBase::ChannelContext& channel = p.GetChannelContext();
    if (channel.hasName && !channel.name.empty()) {
        return TrackTitle(channel.IndexAsInt(), channel.name.c_str(), kChannelTitleBytes);
    }
    return {};
}

const char* ChannelModeSuffix(std::int32_t mode) {
    switch (mode) {
        case static_cast<std::int32_t>(ChannelMode::LeftChannelOnly): return " \xC2\xB7 left channel only";
        case static_cast<std::int32_t>(ChannelMode::MonoPath): return " \xC2\xB7 mono path";
        case static_cast<std::int32_t>(ChannelMode::Stereo): return " \xC2\xB7 stereo";
        default: return "";
    }
}

// The status line for the readouts now (into `out`, reusing its storage).
void ComposeStatus(const MorveltDeFeedback& p, const AudioReadoutValues& r, std::string& out) {
    if (r.activeNotchCount > 0 && r.strongestNotchHz > 0.0f) {
        char notch[kNotchTextBytes + 1];
        const double hz = r.strongestNotchHz;
        if (hz >= 1000.0) {
            std::snprintf(notch, sizeof notch, "notching %.2f kHz", hz / 1000.0);
        } else {
            std::snprintf(notch, sizeof notch, "notching %.0f Hz", hz);
        }
        out.assign(notch);
        if (r.activeNotchCount > 1) {
            char more[kNotchTextBytes + 1];
            std::snprintf(more, sizeof more, " and %d more", static_cast<int>(r.activeNotchCount - 1));
            out.append(more);
        }
        return;
    }
    if (p.dspFailed.load(std::memory_order_relaxed) ||
        !p.feedbackDetectionEnabled.load(std::memory_order_relaxed)) {
        out.assign(kSampleRateWarning);
        return;
    }
    out.assign(p.modelStatus);
    out.append(ChannelModeSuffix(p.channelMode.load(std::memory_order_relaxed)));
}

}  // namespace

void MorveltDeFeedback::IdleTick() {
    if (saturationRetarget.TakeDeferred()) RetargetSaturationKnob();

    if (fw::EditorLink* editor = Editor()) {
        screenScale.store(UsableScale(editor->ScreenScale()), std::memory_order_relaxed);
    }

    UpdatePresetModified();

    // "DAW color" follows the host track: a new colour rebuilds the editor.
    if (accentColourIndex.load(std::memory_order_relaxed) == kDawColourIndex) {
        const std::optional<TrackColour> colour = CurrentTrackColour();
        const std::int32_t packed = colour ? colour->Packed() : -1;
        if (packed != lastTrackColour) {
            lastTrackColour = packed;
            editorRebuildPending.store(true);
        }
    }

    // However many requests came in, one rebuild; without an editor the
    // request is dropped (the next opening lays out with the colour now).
    // Before the title and the status, so that the new controls get them.
    if (editorRebuildPending.exchange(false)) {
        RebuildEditorControls();
    }

    // Kept also without an editor: the layout shows it when the editor opens.
    std::string title = CurrentTitle(*this);
    if (title != titleText) {
        titleText = std::move(title);
        SetEditorText(Tag::Title, titleText.empty() ? std::string_view(kNoTitle) : std::string_view(titleText));
    }

    meterInputSender.TransmitData(Editor(), Tag::InputMeter);
    meterOutputSender.TransmitData(Editor(), Tag::OutputMeter);
    const AudioReadoutValues r = readouts.Snapshot();
    SendControlValue(Tag::BleedReductionMeter, static_cast<double>(r.bleedReductionMeter));
    SendControlValue(Tag::NotchDepthMeter, static_cast<double>(r.notchDepthMeter));
    SendControlValue(Tag::RideMeter, static_cast<double>(r.rideMeter));
    const float inputLevelDb = r.inputLevelDb;
    SendControlMessage(Tag::InputMeter, controls::EditorMessage::InputLevel, sizeof inputLevelDb, &inputLevelDb);

    if (!EditorHasText(Tag::StatusLine)) return;
    ComposeStatus(*this, r, statusScratch);
    // The layout creates the status line with the model status alone: the
    // first tick after it built the controls writes the whole text.
    if (statusScratch != statusText || editorControlsBuilt) {
        SetEditorText(Tag::StatusLine, statusScratch);
        statusText = statusScratch;
        editorControlsBuilt = false;
    }
}

}  // namespace morvelt
