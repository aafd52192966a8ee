// The editor's callbacks on a Quelmar instance, driven through the controls
// that hold them: the settings menu opened by the preset bar, the update
// switch and the notice beside the title, the preset bar's presets, and the
// filter row's slope menu on right click.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/band_strip_control.h"
#include "controls/control_tags.h"
#include "controls/fitted_text_control.h"
#include "controls/kebab_menu_control.h"
#include "controls/preset_bar_control.h"
#include "controls/update_pill_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/graphics_platform.h"
#include "framework/graphics/popup_menu.h"
#include "framework/graphics/recording_canvas.h"
#include "framework/graphics/utf8.h"
#include "plugin/editor_callbacks.h"
#include "plugin/morvelt_defeedback.h"
#include "services/file_helpers.h"
#include "services/json.h"
#include "services/presets/preset_store.h"
#include "services/settings_folder.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
namespace Tag = controls::ControlTag;

// The window side of the editor: records the pop-up menus it is asked to
// show.
class MenuPlatform final : public fw::GraphicsPlatform {
public:
    // Keeps a copy of the last menu. Closing a menu through the graphics object does not clear it,
    // so tests reset it before a click whose menu they want to see.
    std::optional<fw::PopupMenu> shown;
    fw::Rect anchor;
    int menusShown = 0;
    void SetCursor(fw::Cursor) override {}
    void HideCursor(bool) override {}
    void ShowPopupMenu(const fw::PopupMenu& menu, const fw::Rect& r) override {
        shown = menu;
        anchor = r;
        ++menusShown;
    }
    void CancelPopupMenu() override { shown.reset(); }
    void ShowHostParameterMenu(int, float, float) override {}
    // Grants every request, so a change of window scale takes effect at once.
    bool RequestWindowSize(int, int) override { return true; }
    void TextEntryStarted() override {}
    void TextEntryEnded() override {}
};

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EditorCallbacksTest : public ::testing::Test {
protected:
    // The fake handler counts how often the instance marks the project dirty.
    void SetUp() override { ASSERT_EQ(instance.controller->setComponentHandler(&handler), Steinberg::kResultOk); }
    void TearDown() override {
        // The instance lets go of the editor before the graphics object is destroyed, and of the
        // handler before the fake is, so neither leaves a dangling pointer behind. Tests that
        // never open an editor have no graphics object, hence the check.
        plugin.DetachEditor();
        if (ui) ui->SetPlatform(nullptr);
        ui.reset();
        instance.controller->setComponentHandler(nullptr);
    }

    // Laid out by the plug-in's hook, then attached as its open editor, as
    // the editor's view does it.
    fw::Graphics& Open() {
        ui = std::make_unique<fw::Graphics>(&plugin, 542, 476, 60, 1.f);
        ui->SetMeasureCanvas(&canvas);
        ui->SetPlatform(&platform);
        plugin.GetLayoutFunc()(*ui);
        // The layout runs before the instance knows its editor, so nothing in it can rely on an
        // attached one.
        plugin.AttachEditor(ui.get());
        return *ui;
    }
    // Returns the first control of the type, or null. It reads the open editor, so Open() must
    // come first.
    template <typename T>
    T* Find() const {
        for (int i = 0; i < ui->NControls(); ++i) {
            if (auto* c = dynamic_cast<T*>(ui->GetControl(i))) return c;
        }
        return nullptr;
    }
    fw::Control* At(int tag) const { return ui->GetControlWithTag(tag); }
    // A click at a point in editor units.
    void Click(float x, float y, bool right = false) {
        fw::MouseMod mod;
        mod.L = !right;
        mod.R = right;
        // Events arrive in window pixels. Scaling the point keeps clicks on their control after
        // the window scale has changed.
        const float k = ui->TotalScale();
        // Each press is stamped 1000 later than the one before, so no two clicks share a time.
        ui->OnMouseDown(x * k, y * k, mod, clock += 1000);
        ui->OnMouseUp(x * k, y * k, fw::MouseMod{});
    }
    // The settings button of the preset bar, as the user clicks it.
    const fw::PopupMenu& OpenSettings() {
        // The returned reference points into the platform's stored copy, so it holds only until
        // the next menu is shown or the copy is reset. The reset before the click keeps an earlier
        // menu from passing for this one.
        const controls::PresetBarControl::Rects r = Find<controls::PresetBarControl>()->Layout();
        platform.shown.reset();
        Click(r.settings.MW(), r.settings.MH());
        EXPECT_TRUE(platform.shown.has_value());
        return *platform.shown;
    }
    // Opens the settings menu and chooses the item with this text.
    void Choose(const std::string& text) {
        const fw::PopupMenu& menu = OpenSettings();
        for (int i = 0; i < menu.NItems(); ++i) {
            if (menu.GetItem(i)->Text() == text) {
                // Reports the choice as the window would; an empty list means the menu was closed
                // without one.
                ui->PopupMenuClosed({i});
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }
    // Joins the texts of the ticked items with commas, in menu order.
    std::string Ticked(const fw::PopupMenu& menu) const {
        std::string out;
        for (int i = 0; i < menu.NItems(); ++i) {
            if (menu.GetItem(i)->IsChecked()) out += (out.empty() ? "" : ",") + menu.GetItem(i)->Text();
        }
        return out;
    }

    // The instance comes first, so the reference below can bind to it and it outlives the handler,
    // canvas, platform and graphics object.
    testing::QuelmarInstance instance;
    MorveltDeFeedback& plugin = *instance.plugin;
    testing::FakeComponentHandler handler;
    fw::RecordingCanvas canvas;
    MenuPlatform platform;
    std::unique_ptr<fw::Graphics> ui;
    std::uint32_t clock = 0;
};

TEST_F(EditorCallbacksTest, TheSettingsButtonOpensTheMenuAsTheSettingsAreNow) {
    Open();
    const fw::PopupMenu& menu = OpenSettings();
    std::vector<std::string> texts;
    for (int i = 0; i < menu.NItems(); ++i) texts.push_back(menu.GetItem(i)->Text());
    // Separators show up as items with empty text.
    const std::vector<std::string> expected = {
        "Input: auto", "Input: left channel only", "", "Write diagnostic log", "", "Window 0.75x", "Window 1x",
        "Window 1.25x", "Window 1.5x", "Window 2x", "", "Green", "Red", "Orange", "Blue", "Purple", "DAW color", "",
        "Check for updates", "", "Quelmar 0.13.0"};
    EXPECT_EQ(texts, expected);
    // Update checks are off in the tests' private folder.
    EXPECT_EQ(Ticked(menu), "Input: auto,Window 1x,DAW color");
    // The version line, last in the menu, is for reading only.
    EXPECT_FALSE(menu.GetItem(menu.NItems() - 1)->IsEnabled());
    ui->PopupMenuClosed({});

    // The values are set behind the menu's back. The next opening must show them, so the ticks are
    // worked out afresh each time.
    plugin.leftChannelOnly.store(1);
    plugin.accentColourIndex.store(2);
    plugin.loggingEnabled.store(true);
    EXPECT_EQ(Ticked(OpenSettings()), "Input: left channel only,Write diagnostic log,Window 1x,Orange");
    ui->PopupMenuClosed({});
}

TEST_F(EditorCallbacksTest, AColourChoiceRebuildsAndMarksDirtyOnlyWhenTheColourChanges) {
    Open();
    Choose("DAW color");  // the colour a new instance has
    // Choosing the colour already in use must neither rebuild the editor nor make the project look
    // changed.
    EXPECT_FALSE(plugin.editorRebuildPending.load());
    EXPECT_EQ(handler.dirtyCalls, 0);
    Choose("Blue");
    EXPECT_EQ(plugin.accentColourIndex.load(), 3);
    // Reads the flag and clears it, so the repeated choice below is judged on its own effect.
    EXPECT_TRUE(plugin.editorRebuildPending.exchange(false));
    EXPECT_EQ(handler.dirtyCalls, 1);
    Choose("Blue");
    EXPECT_FALSE(plugin.editorRebuildPending.load());
    EXPECT_EQ(handler.dirtyCalls, 1);

    // Indices outside the table select "Green" (row 0).
    struct Case {
        int from, index, to;
        bool changes;
    };
    // From colour 3, both 6 and -1 lead to 0 and count as a change. From 0, an index of -1 also
    // leads to 0, which is already set, so nothing is rebuilt or marked dirty. 5 is the last valid
    // row.
    for (const Case& c : {Case{3, 6, 0, true}, Case{3, -1, 0, true}, Case{0, -1, 0, false}, Case{4, 5, 5, true}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.index);
        plugin.accentColourIndex.store(c.from);
        plugin.editorRebuildPending.store(false);
        const int dirty = handler.dirtyCalls;
        // Called directly, since the menu offers no item for an index outside the table.
        SetAccentColour(plugin, c.index);
        EXPECT_EQ(plugin.accentColourIndex.load(), c.to);
        EXPECT_EQ(plugin.editorRebuildPending.load(), c.changes);
        EXPECT_EQ(handler.dirtyCalls - dirty, c.changes ? 1 : 0);
    }
}

TEST_F(EditorCallbacksTest, InputModeLoggingAndWindowScaleReachTheInstance) {
    Open();
    Choose("Input: left channel only");
    Choose("Input: left channel only");
    EXPECT_EQ(plugin.leftChannelOnly.load(), 1);
    EXPECT_EQ(handler.dirtyCalls, 1);  // only the first choice changed it
    Choose("Input: auto");
    EXPECT_EQ(plugin.leftChannelOnly.load(), 0);
    EXPECT_EQ(handler.dirtyCalls, 2);

    // The log switch is a machine-wide preference: it is written at once.
    const fs::path prefs = PreferencesPath();
    ASSERT_FALSE(prefs.empty());
    Choose("Write diagnostic log");
    EXPECT_TRUE(plugin.loggingEnabled.load());
    // The running switch and the stored preference change together.
    EXPECT_TRUE(plugin.loggingPreference);
    EXPECT_NE(ReadText(prefs).find("logging=1"), std::string::npos);
    Choose("Write diagnostic log");
    EXPECT_FALSE(plugin.loggingEnabled.load());
    EXPECT_NE(ReadText(prefs).find("logging=0"), std::string::npos);
    EXPECT_EQ(handler.dirtyCalls, 2);  // not part of the project
    std::error_code ec;
    // Removes the file so that no later instance in the same folder reads it.
    fs::remove(prefs, ec);

    Choose("Window 2x");
    EXPECT_FLOAT_EQ(ui->DrawScale(), 2.f);
    // Opening the menu again also shows that the settings button can still be hit at twice the
    // size.
    EXPECT_EQ(Ticked(OpenSettings()), "Input: auto,Window 2x,DAW color");
    ui->PopupMenuClosed({});
}

TEST_F(EditorCallbacksTest, WithoutAnEditorTheWindowScaleComesFromTheStoredSize) {
    const std::unique_ptr<controls::KebabMenuControl> owner = MakeSettingsMenuOwner(plugin);
    // No size stored yet counts as a scale of 1.
    plugin.SetEditorSize(0, 0);
    EXPECT_FLOAT_EQ(owner->windowScale(), 1.f);
    // The editor measures 542 x 476 at scale 1, so 1084 x 952 is twice that. On a screen of scale
    // 2 the same stored pixels are only 1x.
    plugin.SetEditorSize(1084, 952);
    EXPECT_FLOAT_EQ(owner->windowScale(), 2.f);
    plugin.screenScale.store(2.f);
    EXPECT_FLOAT_EQ(owner->windowScale(), 1.f);
    EXPECT_EQ(owner->VersionText(), "0.13.0");
}

// The update check's cache holds a newer version; the marker file decides
// whether it is shown.
class UpdateNoticeTest : public EditorCallbacksTest {
protected:
    void SetUp() override {
        // The base set-up runs first and installs the handler; the folder is then taken from the
        // instance's own update check, so the cache lands where the check looks for it.
        EditorCallbacksTest::SetUp();
        folder = plugin.updateCheck->Config().folder;
        // 0.14.0 is newer than the 0.13.0 the instance reports, which is what makes a notice due.
        const std::string feed = R"({"quelmar":{"version":"0.14.0","page":"/download/quelmar"}})";
        // The cache holds the feed as a quoted string inside its own JSON, so the feed's quotes
        // have to be escaped once more.
        ASSERT_TRUE(WriteFileAtomically(folder / updates::kCacheFileName,
                                        "{\"version\":1,\"checked_at\":1,\"feed\":" + QuoteJsonString(feed) + "}\n"));
    }
    void TearDown() override {
        // The switch is kept on disk, so it is turned off again for the tests that expect checks
        // to be off.
        plugin.updateCheck->SetEnabled(false);  // the private folder's state
        std::error_code ec;
        fs::remove(folder / updates::kCacheFileName, ec);
        EditorCallbacksTest::TearDown();
    }
    fw::Rect TitleRect() const { return At(Tag::Title)->GetRect(); }
    fs::path folder;
};

TEST_F(UpdateNoticeTest, SwitchingChecksOnShowsTheNoticeAndNarrowsTheTitle) {
    Open();
    auto* pill = dynamic_cast<controls::UpdatePillControl*>(At(Tag::UpdatePill));
    ASSERT_NE(pill, nullptr);
    ui->OnFrame();
    // The cache already names a newer version, but with checks off there is no pill and the title
    // keeps its full width.
    EXPECT_TRUE(pill->PillRect().Empty());
    EXPECT_EQ(TitleRect(), fw::Rect(25, 44, 365, 74));

    Choose("Check for updates");
    EXPECT_TRUE(plugin.updateCheck->IsEnabled());
    // Checks count as on when the marker file is absent.
    EXPECT_FALSE(fs::exists(folder / updates::kMarkerFileName));
    EXPECT_TRUE(pill->IsDirty());  // the next frame picks the notice up
    ASSERT_FALSE(pill->PillRect().Empty());
    EXPECT_EQ(pill->NoticeText(), "0.14.0 AVAILABLE");
    // The right edge of the pill is fixed, so a longer notice grows to the left, towards the
    // title.
    EXPECT_EQ(pill->PillRect().R, 421.f);
    // The title ends 8 units before the pill, but never beyond its own edge at 365.
    EXPECT_FLOAT_EQ(TitleRect().R, std::min(pill->PillRect().L - 8.f, 365.f));
    EXPECT_EQ(Ticked(OpenSettings()), "Input: auto,Window 1x,DAW color,Check for updates");
    ui->PopupMenuClosed({});

    Choose("Check for updates");
    EXPECT_FALSE(plugin.updateCheck->IsEnabled());
    // It takes a frame for the pill to disappear and the title to get its width back.
    ui->OnFrame();
    EXPECT_TRUE(pill->PillRect().Empty());
    EXPECT_EQ(TitleRect(), fw::Rect(25, 44, 365, 74));
}

TEST_F(UpdateNoticeTest, ANoticeKnownAtOpeningNarrowsTheTitleFromTheFirstFrame) {
    // Switched on before the editor opens, so no menu choice is there to trigger the fitting; the
    // first frame has to do it.
    plugin.updateCheck->SetEnabled(true);
    plugin.titleText = "#12: Lead vocal, second verse and the long outro";
    Open();
    auto* pill = static_cast<controls::UpdatePillControl*>(At(Tag::UpdatePill));
    // The layout ran before the editor was attached: nothing measured yet.
    EXPECT_TRUE(pill->PillRect().Empty());
    ui->OnFrame();
    ASSERT_FALSE(pill->PillRect().Empty());
    // The gap is 8 units for a pill 28 high and scales with its height.
    const float right = pill->PillRect().L - pill->PillRect().H() * 8.f / 28.f;
    EXPECT_FLOAT_EQ(TitleRect().R, right);

    // The title is drawn cut to what is left of its rectangle.
    auto* title = static_cast<controls::FittedTextControl*>(At(Tag::Title));
    // Cleared so that the single text drawn below can only be the title's.
    canvas.Clear();
    title->Draw(canvas);
    const std::string& shown = title->ShownText();
    // The control keeps the full text; only what is drawn gets cut.
    EXPECT_EQ(title->GetStr(), plugin.titleText);
    ASSERT_GE(shown.size(), 3u);
    // The cut is marked by one character of three UTF-8 bytes, which is why the last three bytes
    // are compared.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    fw::Rect bounds;
    // The title starts at 25, so this is the width left for it.
    EXPECT_LE(canvas.MeasureText(title->GetText(), shown, bounds), right - 25.f);
    ASSERT_EQ(canvas.OfKind(fw::DrawOp::Kind::DrawText).size(), 1u);
    EXPECT_EQ(canvas.OfKind(fw::DrawOp::Kind::DrawText)[0].text, shown);
}

TEST_F(EditorCallbacksTest, TheTitleFitsBesideThePillButNeverBeyondItsOwnRectangle) {
    struct Case {
        fw::Rect pill;
        float right;
    };
    // The rows run in sequence on one editor. The third follows narrowed titles and must still
    // reach 365, so the width is worked out from the full rectangle and not from the current one.
    // In the last, a height of 14 gives a gap of 4: 281 - 4 = 277.
    const Case cases[] = {
        {{300, 45, 421, 73}, 292},  // 300 - 28 x 8 / 28
        {{400, 45, 421, 73}, 365},  // 392 would be beyond the title's own edge
        {{0, 0, 0, 0}, 365},        // no notice: the full rectangle again
        {{281, 45, 421, 59}, 277},  // a lower pill keeps less distance
    };
    // Without an editor nothing is touched.
    FitTitleBesidePill(plugin, cases[0].pill);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill.L);
        // Controls may still be dirty from opening or from the row before. Clearing them ties the
        // check below to this one call.
        ui->ForAllControls([](fw::Control& control) { control.ClearDirty(); });
        FitTitleBesidePill(plugin, c.pill);
        EXPECT_EQ(At(Tag::Title)->GetRect(), fw::Rect(25, 44, c.right, 74));
        // Both rectangles have to follow, or the title would be drawn in one place and targeted in
        // another.
        EXPECT_EQ(At(Tag::Title)->GetTargetRect(), fw::Rect(25, 44, c.right, 74));
        EXPECT_TRUE(At(Tag::BypassPill)->IsDirty());  // every control redraws
    }
}

TEST_F(EditorCallbacksTest, ARightClickInTheFilterRowOpensTheSlopeMenuOfItsBand) {
    // Set away from its default before opening, so the two bands tick different items and a mix-up
    // would show.
    plugin.GetParam(ToIndex(ParameterIndex::LowPassSlope))->Set(4);  // 36 dB/oct
    Open();
    auto* strip = dynamic_cast<controls::BandStripControl*>(At(Tag::BandStrip));
    ASSERT_NE(strip, nullptr);
    struct Case {
        int tag, band;
        const char* ticked;
    };
    // Captions behave like their pills. Band 0 is the high-pass filter and band 1 the low-pass.
    for (const Case& c : {Case{Tag::HighPassPill, 0, "12 dB/oct"}, Case{Tag::LowPassPill, 1, "36 dB/oct"},
                          Case{Tag::HighPassCaption, 0, "12 dB/oct"}, Case{Tag::LowPassCaption, 1, "36 dB/oct"}}) {
        SCOPED_TRACE(c.tag);
        platform.shown.reset();
        const fw::Rect r = At(c.tag)->GetRect();
        // Remembered to show that a right click opens the menu without also toggling the high-pass
        // filter.
        const double on = plugin.GetParam(ToIndex(ParameterIndex::HighPassOn))->Value();
        Click(r.MW(), r.MH(), true);
        EXPECT_EQ(strip->MenuBand(), c.band);
        ASSERT_TRUE(platform.shown.has_value());
        EXPECT_EQ(platform.shown->NItems(), 6);
        EXPECT_EQ(Ticked(*platform.shown), c.ticked);
        // The menu hangs on the whole control that was clicked, not on the point of the click.
        EXPECT_EQ(platform.anchor, r);
        EXPECT_EQ(plugin.GetParam(ToIndex(ParameterIndex::HighPassOn))->Value(), on);
        ui->PopupMenuClosed({});
    }
    // A choice in the menu opened from the "LP" pill sets the low-pass slope.
    const fw::Rect lp = At(Tag::LowPassPill)->GetRect();
    Click(lp.MW(), lp.MH(), true);
    ui->PopupMenuClosed({1});
    // The index of the chosen item is stored as the slope value itself.
    EXPECT_EQ(plugin.GetParam(ToIndex(ParameterIndex::LowPassSlope))->Value(), 1.0);
    // A left click on a pill still toggles its filter.
    const double before = plugin.GetParam(ToIndex(ParameterIndex::HighPassOn))->Value();
    const fw::Rect hp = At(Tag::HighPassPill)->GetRect();
    Click(hp.MW(), hp.MH());
    EXPECT_NE(plugin.GetParam(ToIndex(ParameterIndex::HighPassOn))->Value(), before);
}

TEST_F(EditorCallbacksTest, ThePresetBarSavesListsLoadsAndDeletesThroughTheInstance) {
    Open();
    auto* bar = Find<controls::PresetBarControl>();
    ASSERT_NE(bar, nullptr);
    const fs::path folder = PresetsFolder();
    ASSERT_FALSE(folder.empty());

    // "Save as" with a name between blanks.
    bar->OnTextEntryCompletion(" Lead\t", 0);
    // The blank and the tab around the name are stripped before the preset is saved, and the saved
    // preset becomes the current one.
    EXPECT_EQ(plugin.presetName, "Lead");
    EXPECT_FALSE(plugin.presetIsFactory);
    EXPECT_EQ(ListUserPresets(kPresetFormat, folder).size(), 1u);
    // Factory presets come before the user's; the flag tells them apart.
    const std::vector<controls::PresetListItem> listed = {{"Live vocals", true}, {"Lead", false}};
    EXPECT_EQ(bar->Items(), listed);

    const controls::PresetBarCallbacks c = MakePresetBarCallbacks(plugin);
    c.loadFactoryPreset("live vocals");  // the name must match byte for byte
    // A name that matches no factory preset leaves the current preset as it was.
    EXPECT_EQ(c.currentPresetName(), "Lead");
    c.loadFactoryPreset("Live vocals");
    EXPECT_EQ(c.currentPresetName(), "Live vocals");
    EXPECT_TRUE(c.isFactoryPreset());
    c.loadUserPreset("Lead");
    EXPECT_EQ(c.currentPresetName(), "Lead");
    EXPECT_FALSE(c.isFactoryPreset());
    // Loading brings the parameters in line with the preset, so it starts out unmodified.
    EXPECT_FALSE(c.isModified());
    plugin.GetParam(ToIndex(ParameterIndex::Air))->Set(70);
    // The modified state is brought up to date by this call, made here by hand after the parameter
    // has changed.
    plugin.UpdatePresetModified();
    EXPECT_TRUE(c.isModified());
    EXPECT_EQ(c.userPresetNames(), std::vector<std::string>{"Lead"});
    EXPECT_EQ(c.factoryPresetNames(), std::vector<std::string>{"Live vocals"});

    c.deleteUserPreset("Lead");
    EXPECT_TRUE(ListUserPresets(kPresetFormat, folder).empty());
    // Deleting the preset that is current also clears its name, so the bar does not go on showing
    // a preset that is gone.
    EXPECT_EQ(c.currentPresetName(), "");
}

}  // namespace
}  // namespace morvelt
