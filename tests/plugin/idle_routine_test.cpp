// The idle routine, ticked by hand on an instance made by the module's
// factory: the title from the host track (REAPER's stand-in, the VST3 channel
// context), the status line texts, the rebuild when the accent colour
// changes, the meters and readouts and the screen
// scale, with and without an open editor (the preset-modified rule has its
// own suite).

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/control_tags.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/recording_canvas.h"
#include "framework/graphics/text_control.h"
#include "framework/graphics/utf8.h"
#include "host_context.h"
#include "plugin/morvelt_defeedback.h"
#include "reaper_stand_in.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using namespace Steinberg;
using testhost::ReaperTrack;
namespace Tag = controls::ControlTag;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kWarning = "SAMPLE RATE TOO LOW FOR FEEDBACK DETECTION: de-feedback inactive";

class IdleRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::ResetReaperTrack();
        Start(false);
    }
    void TearDown() override { Close(); }

    // A fresh instance, initialised with a context that offers the REAPER
    // stand-in or not. Its layout hook counts its calls and, where the
    // layout builds no status line of its own, adds one as the layout would:
    // a text control with the model status under the status line's tag.
    MorveltDeFeedback& Start(bool reaperHost) {
        Close();
        q.reset();
        context.Provide(testhost::kReaperHostInterfaceIid, reaperHost ? &reaper : nullptr);
        q = std::make_unique<testing::QuelmarInstance>();
        q->component->terminate();
        EXPECT_EQ(q->component->initialize(&context), kResultOk);
        plugin = q->plugin;
        layouts = 0;
        fw::PluginBase::LayoutFunc layout = plugin->GetLayoutFunc();
        plugin->SetLayoutFunc([this, layout](fw::Graphics& g) {
            const bool build = g.NControls() == 0;
            layout(g);
            if (!build) return;
            ++layouts;
            if (g.GetControlWithTag(Tag::StatusLine) == nullptr) {
                g.AttachControl(std::make_unique<fw::TextControl>(fw::Rect(25, 460, 517, 472), plugin->modelStatus,
                                                                  fw::TextStyle()),
                                Tag::StatusLine);
            }
        });
        return *plugin;
    }

    // Opens the editor as the framework does: make the context, lay it out,
    // send the values, attach it.
    fw::Graphics& Open() {
        Close();
        ui = std::make_unique<fw::Graphics>(plugin, 542, 476, 60, 1.f);
        ui->SetMeasureCanvas(&canvas);
        plugin->GetLayoutFunc()(*ui);
        ui->SendAllParameterValues();
        plugin->AttachEditor(ui.get());
        return *ui;
    }
    void Close() {
        if (plugin != nullptr && ui != nullptr) plugin->DetachEditor();
        ui.reset();
    }

    std::string Text(int tag) const {
        auto* t = dynamic_cast<fw::TextControl*>(ui->GetControlWithTag(tag));
        return t != nullptr ? t->GetStr() : std::string("<no text control>");
    }
    void SetReadouts(float hz, int notches) {
        plugin->readouts.strongestNotchHz.store(hz);
        plugin->readouts.activeNotchCount.store(notches);
    }
    void SetMode(ChannelMode m) { plugin->channelMode.store(static_cast<std::int32_t>(m)); }

    testhost::HostContext context;
    testhost::ReaperHostStandIn reaper;
    std::unique_ptr<testing::QuelmarInstance> q;
    MorveltDeFeedback* plugin = nullptr;
    fw::RecordingCanvas canvas;
    std::unique_ptr<fw::Graphics> ui;
    int layouts = 0;
};

// ----- title -----

struct TitleCase {
    const char* what;
    bool reaperHost;
    // REAPER's answers.
    bool track;
    bool offerGetSetString;
    bool offerGetValue;
    const char* name;
    bool nameSucceeds;
    double number;
    // The VST3 channel context (no name: none).
    const char* channelName;
    std::int64_t channelIndex;
    const char* expect;
};

TEST_F(IdleRoutine, TitleFollowsTheHostTrack) {
    const TitleCase cases[] = {
        {"REAPER named track", true, true, true, true, "Lead", true, 3, nullptr, 0, "#3: Lead"},
        {"REAPER unnamed track", true, true, true, true, "", true, 3, nullptr, 0, "#3"},
        {"REAPER wins over the channel", true, true, true, true, "Lead", true, 3, "Vox", 2, "#3: Lead"},
        {"REAPER refuses the name", true, true, true, true, "Lead", false, 3, "Vox", 2, "#2: Vox"},
        {"REAPER without a track", true, false, true, true, "Lead", true, 3, "Vox", 2, "#2: Vox"},
        {"REAPER without the name function", true, true, false, true, "Lead", true, 3, "Vox", 2, "#2: Vox"},
        {"REAPER without the value function", true, true, true, false, "Lead", true, 3, nullptr, 0, ""},
        {"track number NaN", true, true, true, true, "Lead", true, kNaN, nullptr, 0, "#0: Lead"},
        {"track number past the int range", true, true, true, true, "Lead", true, 1e12, nullptr, 0,
         "#2147483647: Lead"},
        {"track number truncated", true, true, true, true, "Lead", true, -2.9, nullptr, 0, "#-2: Lead"},
        {"channel context", false, false, true, true, "", true, 0, "Vox", 2, "#2: Vox"},
        {"channel context without a name", false, false, true, true, "", true, 0, "", 2, ""},
        {"no host track", false, false, true, true, "", true, 0, nullptr, 0, ""},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.what);
        testhost::ResetReaperTrack();
        ReaperTrack().offerGetSetString = c.offerGetSetString;
        ReaperTrack().offerGetValue = c.offerGetValue;
        Start(c.reaperHost);
        if (!c.track) ReaperTrack().track = nullptr;
        ReaperTrack().name = c.name;
        ReaperTrack().nameSucceeds = c.nameSucceeds;
        ReaperTrack().trackNumber = c.number;
        if (c.channelName != nullptr) {
            fw::PluginBase::ChannelContext channel;
            channel.hasName = true;
            channel.name = c.channelName;
            channel.hasIndex = true;
            channel.index = c.channelIndex;
            plugin->SetChannelContext(channel);
        }
        // Computed without an editor, shown when the editor opens, and kept
        // there by the next tick.
        plugin->IdleTick();
        EXPECT_EQ(plugin->titleText, c.expect);
        Open();
        plugin->IdleTick();
        EXPECT_EQ(Text(Tag::Title), c.expect[0] != '\0' ? c.expect : "QUELMAR");
        EXPECT_EQ(ReaperTrack().misuses, 0);
    }
}

TEST_F(IdleRoutine, TitleInTheOpenEditorFollowsARenameAndFallsBackToTheProductName) {
    Start(true);
    ReaperTrack().name = "Lead";
    ReaperTrack().trackNumber = 3;
    Open();
    EXPECT_EQ(Text(Tag::Title), "QUELMAR");
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::Title), "#3: Lead");
    ReaperTrack().name = "Backing";
    ReaperTrack().trackNumber = 4;
    plugin->IdleTick();  // asked again every tick
    EXPECT_EQ(Text(Tag::Title), "#4: Backing");
    ReaperTrack().track = nullptr;
    plugin->IdleTick();
    EXPECT_EQ(plugin->titleText, "");
    EXPECT_EQ(Text(Tag::Title), "QUELMAR");
}

TEST_F(IdleRoutine, LongTitlesAreCutOnACharacterBoundary) {
    // A name that fills REAPER's whole buffer with no end: 511 bytes kept,
    // the title cut to 160.
    Start(true);
    ReaperTrack().nameFillsBuffer = true;
    ReaperTrack().trackNumber = 12;
    plugin->IdleTick();
    EXPECT_EQ(plugin->titleText, "#12: " + std::string(155, 'x'));

    // Two-byte characters behind "#7: " (4 bytes): 160 bytes end inside
    // none, 161 would; with one or two bytes more in front the cut falls
    // back to the last whole character.
    struct Case {
        std::string name;
        std::size_t expectBytes;
    };
    const std::string e2 = "\xC3\xA9";      // U+00E9
    const std::string e3 = "\xE2\x82\xAC";  // U+20AC
    std::string twoByte, threeByte;
    for (int i = 0; i < 100; ++i) twoByte += e2, threeByte += e3;
    const Case cases[] = {
        {twoByte, 160}, {"x" + twoByte, 159}, {threeByte, 160}, {"x" + threeByte, 158}, {"xx" + threeByte, 159}};
    for (const Case& c : cases) {
        testhost::ResetReaperTrack();
        Start(true);
        ReaperTrack().name = c.name;
        ReaperTrack().trackNumber = 7;
        plugin->IdleTick();
        const std::string& t = plugin->titleText;
        EXPECT_EQ(t.size(), c.expectBytes) << c.name;
        EXPECT_TRUE(fw::IsValidUtf8(t));
        EXPECT_EQ(t.compare(0, 4, "#7: "), 0);
        EXPECT_EQ(t.substr(4), c.name.substr(0, t.size() - 4));
    }

    // The channel context: at most 128 bytes; a name that is not UTF-8 is
    // made valid.
    Start(false);
    fw::PluginBase::ChannelContext channel;
    channel.hasName = true;
    channel.hasIndex = true;
    channel.index = 2;
    channel.name = twoByte;
    plugin->SetChannelContext(channel);
    plugin->IdleTick();
    EXPECT_EQ(plugin->titleText.size(), 128u);
    EXPECT_TRUE(fw::IsValidUtf8(plugin->titleText));
    channel.name = "Vox\xFF";
    plugin->SetChannelContext(channel);
    plugin->IdleTick();
    EXPECT_EQ(plugin->titleText, "#2: Vox\xEF\xBF\xBD");
}

// ----- status line -----

struct StatusCase {
    const char* what;
    float hz;
    int notches;
    ChannelMode mode;
    bool dspFailed;
    bool detection;
    std::string expect;  // "$" stands for the model status
};

TEST_F(IdleRoutine, StatusLineTexts) {
    const StatusCase cases[] = {
        {"notch in kHz with others", 2000.f, 3, ChannelMode::Stereo, false, true, "notching 2.00 kHz and 2 more"},
        {"one notch in Hz", 880.f, 1, ChannelMode::Stereo, false, true, "notching 880 Hz"},
        {"rounded notch", 1234.567f, 2, ChannelMode::Mono, false, true, "notching 1.23 kHz and 1 more"},
        {"just below 1 kHz", 999.4f, 1, ChannelMode::Mono, false, true, "notching 999 Hz"},
        {"notches beat the warning", 440.f, 1, ChannelMode::Mono, true, false, "notching 440 Hz"},
        {"a count without a frequency", 0.f, 2, ChannelMode::Stereo, false, true, "$ \xC2\xB7 stereo"},
        {"stereo", 0.f, 0, ChannelMode::Stereo, false, true, "$ \xC2\xB7 stereo"},
        {"mono", 0.f, 0, ChannelMode::Mono, false, true, "$"},
        {"mono path", 0.f, 0, ChannelMode::MonoPath, false, true, "$ \xC2\xB7 mono path"},
        {"left channel only", 0.f, 0, ChannelMode::LeftChannelOnly, false, true, "$ \xC2\xB7 left channel only"},
        {"set-up failed", 0.f, 0, ChannelMode::Stereo, true, true, kWarning},
        {"detection refused the rate", 0.f, 0, ChannelMode::Stereo, false, false, kWarning},
    };
    Open();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetReadouts(c.hz, c.notches);
        SetMode(c.mode);
        plugin->dspFailed.store(c.dspFailed);
        plugin->feedbackDetectionEnabled.store(c.detection);
        plugin->IdleTick();
        std::string expect = c.expect;
        if (expect[0] == '$') expect = plugin->modelStatus + expect.substr(1);
        EXPECT_EQ(Text(Tag::StatusLine), expect);
        EXPECT_EQ(plugin->statusText, expect);
    }
    // An empty model status leaves the suffix alone.
    plugin->modelStatus.clear();
    SetReadouts(0.f, 0);
    SetMode(ChannelMode::Stereo);
    plugin->dspFailed.store(false);
    plugin->feedbackDetectionEnabled.store(true);
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), " \xC2\xB7 stereo");
}

TEST_F(IdleRoutine, ReopenedOrRebuiltEditorGetsTheWholeStatusAtTheFirstTick) {
    SetMode(ChannelMode::Stereo);
    const std::string full = plugin->modelStatus + " \xC2\xB7 stereo";
    Open();
    EXPECT_EQ(Text(Tag::StatusLine), plugin->modelStatus);  // as the layout made it
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), full);
    // Between builds an unchanged status is not written again.
    dynamic_cast<fw::TextControl*>(ui->GetControlWithTag(Tag::StatusLine))->SetStr("scribbled");
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), "scribbled");

    // Closed and reopened with the status unchanged.
    Close();
    plugin->IdleTick();
    Open();
    EXPECT_EQ(Text(Tag::StatusLine), plugin->modelStatus);
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), full);

    // Rebuilt for a new accent colour: the same tick writes it.
    plugin->StoreAccentColourIndex(2);
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), full);
}

TEST_F(IdleRoutine, WithoutAStatusLineOrEditorTheStatusIsLeftAlone) {
    SetReadouts(880.f, 1);
    plugin->IdleTick();  // no editor
    EXPECT_EQ(plugin->statusText, "");
    // An editor that is not the toolkit's (nothing to look controls up in).
    testing::FakeEditorLink link;
    plugin->AttachEditor(&link);
    plugin->IdleTick();
    plugin->DetachEditor();
    EXPECT_EQ(plugin->statusText, "");
}

TEST_F(IdleRoutine, SetUpPublishesTheDetectionFlagAndFailure) {
    // The detector refuses a rate this high: the flag mirrors it for the UI
    // thread; a usable rate brings it back.
    q->Setup(Vst::kSample32, 512, 4000000.0);
    EXPECT_FALSE(plugin->feedbackDetectionEnabled.load());
    EXPECT_FALSE(plugin->dspFailed.load());
    Open();
    plugin->IdleTick();
    EXPECT_EQ(Text(Tag::StatusLine), kWarning);
    q->processor->setProcessing(false);
    q->component->setActive(false);
    q->Setup(Vst::kSample32, 512, 48000.0);
    EXPECT_TRUE(plugin->feedbackDetectionEnabled.load());
    plugin->IdleTick();
    EXPECT_NE(Text(Tag::StatusLine), kWarning);
}

// ----- accent colour and rebuild -----

TEST_F(IdleRoutine, AccentChangesRebuildTheOpenEditorOncePerTick) {
    Open();
    ASSERT_EQ(layouts, 1);
    // A control the layout does not make: gone after the rebuild.
    ui->AttachControl(std::make_unique<fw::TextControl>(fw::Rect(0, 0, 10, 10), "old", fw::TextStyle()), 999);
    plugin->GetParam(ToIndex(ParameterIndex::Air))->Set(40.0);
    plugin->StoreAccentColourIndex(0);
    plugin->StoreAccentColourIndex(1);
    plugin->StoreAccentColourIndex(3);
    plugin->IdleTick();
    EXPECT_EQ(layouts, 2);
    EXPECT_FALSE(plugin->editorRebuildPending.load());
    EXPECT_EQ(ui->GetControlWithTag(999), nullptr);
    // One set of controls, with the values of now.
    int pills = 0;
    for (int i = 0; i < ui->NControls(); ++i) pills += ui->GetControl(i)->GetTag() == Tag::BypassPill;
    EXPECT_EQ(pills, 1);
    EXPECT_DOUBLE_EQ(ui->GetControlWithTag(Tag::AirSlider)->GetValue(0), 0.4);
    plugin->IdleTick();
    EXPECT_EQ(layouts, 2);

    // Changed while the editor is closed: the request is dropped, and the
    // next opening builds once.
    Close();
    plugin->StoreAccentColourIndex(4);
    plugin->IdleTick();
    EXPECT_FALSE(plugin->editorRebuildPending.load());
    Open();
    plugin->IdleTick();
    EXPECT_EQ(layouts, 3);
}

TEST_F(IdleRoutine, DawColourFollowsTheTrackColour) {
    auto custom = [](int r, int g, int b) {
        return static_cast<double>(testhost::NativeColour(r, g, b) | testhost::kReaperCustomColourBit);
    };
    Start(true);
    ReaperTrack().customColour = custom(50, 0, 0);
    ASSERT_EQ(plugin->accentColourIndex.load(), 5);
    // Polled also without an editor; the rebuild request is dropped.
    plugin->IdleTick();
    EXPECT_EQ(plugin->lastTrackColour, 0x320000);
    EXPECT_FALSE(plugin->editorRebuildPending.load());

    Open();
    plugin->IdleTick();
    EXPECT_EQ(layouts, 1);  // same colour: no rebuild
    ReaperTrack().customColour = custom(0, 0, 255);
    plugin->IdleTick();
    EXPECT_EQ(plugin->lastTrackColour, 0x0000FF);
    EXPECT_EQ(layouts, 2);
    ReaperTrack().customColour = testhost::NativeColour(0, 0, 255);  // the user's colour taken away
    plugin->IdleTick();
    EXPECT_EQ(plugin->lastTrackColour, -1);
    EXPECT_EQ(layouts, 3);

    // Another accent: the track's colour is not asked for, and a new one
    // rebuilds nothing.
    plugin->StoreAccentColourIndex(1);
    plugin->IdleTick();
    EXPECT_EQ(layouts, 4);
    auto colourQuestions = [] {
        int n = ReaperTrack().colourCalls;
        for (const std::string& k : ReaperTrack().valueKeys) n += k == "I_CUSTOMCOLOR";
        return n;
    };
    const int asked = colourQuestions();
    ReaperTrack().customColour = custom(255, 255, 255);
    plugin->IdleTick();
    plugin->IdleTick();
    EXPECT_EQ(layouts, 4);
    EXPECT_EQ(colourQuestions(), asked);
}

// ----- meters, readouts and screen scale -----

TEST_F(IdleRoutine, ReadoutsReachTheirControlsByTag) {
    testing::FakeEditorLink link;
    link.screenScale = 2.f;
    plugin->AttachEditor(&link);
    plugin->readouts.bleedReductionMeter.store(0.25f);
    plugin->readouts.notchDepthMeter.store(0.5f);
    plugin->readouts.rideMeter.store(0.75f);
    plugin->readouts.inputLevelDb.store(-17.5f);
    plugin->IdleTick();
    plugin->DetachEditor();

    const std::vector<std::pair<int, double>> values = {
        {Tag::BleedReductionMeter, 0.25}, {Tag::NotchDepthMeter, 0.5}, {Tag::RideMeter, 0.75}};
    EXPECT_EQ(link.controlValues, values);
    ASSERT_EQ(link.messages.size(), 1u);  // no audio yet: no meter data
    const auto& m = link.messages[0];
    EXPECT_EQ(m.ctrlTag, Tag::InputMeter);
    EXPECT_EQ(m.msgTag, controls::EditorMessage::InputLevel);
    ASSERT_EQ(m.bytes.size(), 4u);
    float db = 0.f;
    std::memcpy(&db, m.bytes.data(), 4);
    EXPECT_EQ(db, -17.5f);
    EXPECT_EQ(plugin->screenScale.load(), 2.f);

    // Without an editor everything is offered and discarded.
    plugin->IdleTick();
    EXPECT_EQ(link.controlValues.size(), 3u);
}

}  // namespace
}  // namespace morvelt
