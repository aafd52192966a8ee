/*
 * Connects the editor's controls to the plug-in through callbacks. The factory and binding
 * functions return or install closures that read the plug-in's state when called, so controls show
 * current values. User choices go back through the plug-in's own methods or the setters below,
 * which mark the project dirty for a changed accent colour or input mode and write the preferences
 * file for logging. The closures hold plain pointers, so the plug-in and the captured controls
 * must outlive them.
 */
#include "plugin/editor_callbacks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/band_strip_control.h"
#include "controls/control_tags.h"
#include "controls/kebab_menu_control.h"
#include "controls/update_pill_control.h"
#include "framework/graphics/graphics.h"
#include "framework/plugin_config.h"
#include "plugin/configuration.h"
#include "plugin/morvelt_defeedback.h"
#include "services/presets/preset_store.h"
#include "services/settings_folder.h"
#include "services/updates/update_check.h"

namespace morvelt {

std::unique_ptr<controls::KebabMenuControl> MakeSettingsMenuOwner(MorveltDeFeedback& plugin) {
    MorveltDeFeedback* p = &plugin;
    // The owner keeps its own copy of the version text.
    auto owner = std::make_unique<controls::KebabMenuControl>(
        [p] { return p->loggingEnabled.load(std::memory_order_relaxed); },
        [p](bool on) { SetLogging(*p, on); },
        [p] { return p->CurrentWindowScale(); },
        [p](float scale) { p->SetWindowScale(scale); },
        [p] { return static_cast<int>(p->accentColourIndex.load()); },
        [p](int index) { SetAccentColour(*p, index); },
        fw::VersionString(kVendorVersion));
    // The stored InputMode number doubles as the menu's mode index, 0 for Auto and 1 for
    // LeftChannelOnly, matching what SetInputMode accepts.
    owner->inputMode = [p] { return static_cast<int>(p->leftChannelOnly.load(std::memory_order_relaxed)); };
    owner->setInputMode = [p](int mode) { SetInputMode(*p, mode); };
    return owner;
}

void BindUpdateSection(controls::KebabMenuControl& owner, controls::UpdatePillControl& pill) {
    controls::UpdatePillControl* q = &pill;
    owner.addUpdateSection = [q](fw::PopupMenu& menu) {
        // Looked up anew each time the section is added, since the pill may have no update check;
        // the item then shows unticked.
        const updates::UpdateCheck* check = q->GetUpdateCheck();
        const bool enabled = check != nullptr && check->IsEnabled();
        menu.AddItem("Check for updates", -1, enabled ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
        menu.AddItem("", -1, fw::PopupMenu::kSeparator);
    };
    owner.updateSectionChosen = [q](int index) {
        // Index 0 is the "Check for updates" item, the first one added above; other indices are
        // ignored.
        if (index != 0) return;
        updates::UpdateCheck* check = q->GetUpdateCheck();
        if (check == nullptr) return;
        check->SetEnabled(!check->IsEnabled());
        q->SetDirty(false);
    };
}

controls::PresetBarCallbacks MakePresetBarCallbacks(MorveltDeFeedback& plugin) {
    MorveltDeFeedback* p = &plugin;
    controls::PresetBarCallbacks c;
    c.userPresetNames = [] {
        std::vector<std::string> names;
        // Lists the folder on each call, so presets saved or deleted since the last call are
        // reflected.
        for (const PresetEntry& entry : ListUserPresets(kPresetFormat, PresetsFolder())) names.push_back(entry.name);
        return names;
    };
    c.currentPresetName = [p] { return p->presetName; };
    c.loadUserPreset = [p](const std::string& name) { p->LoadUserPreset(name); };
    c.saveUserPreset = [p](const std::string& name) { p->SaveUserPreset(name); };
    c.deleteUserPreset = [p](const std::string& name) { p->DeleteUserPreset(name); };
    c.isModified = [p] { return p->presetModified; };
    c.factoryPresetNames = [] { return FactoryPresetNames(); };
    c.loadFactoryPreset = [p](const std::string& name) { p->LoadFactoryPreset(name); };
    c.isFactoryPreset = [p] { return p->presetIsFactory; };
    return c;
}

std::function<void(const fw::Rect&)> OpenSettingsMenu(controls::KebabMenuControl& owner) {
    controls::KebabMenuControl* o = &owner;
    return [o](const fw::Rect& button) {
        // Rebuilt before each opening so that ticks and values match the present state; it has to
        // come before Menu() is handed to the popup. An owner without a UI opens nothing.
        o->BuildMenu();
        if (fw::Graphics* ui = o->GetUI()) ui->CreatePopupMenu(*o, o->Menu(), button, 0);
    };
}

std::function<void(const fw::Rect&)> SlopeMenuOnRightClick(controls::BandStripControl& strip, int band) {
    controls::BandStripControl* s = &strip;
    return [s, band](const fw::Rect& r) { s->OpenSlopeMenu(band, r); };
}

void SetAccentColour(MorveltDeFeedback& plugin, int index) {
    const std::int32_t old = plugin.accentColourIndex.load();
    // Exchanges the index (outside 0..5: 0) and asks for the rebuild.
    plugin.StoreAccentColourIndex(index);
    // Compares the stored index, not the argument: with 0 stored, an argument of 9 is stored as 0
    // again and the project stays unmarked.
    if (plugin.accentColourIndex.load() != old) plugin.MarkProjectDirty();
}

void SetInputMode(MorveltDeFeedback& plugin, int mode) {
    // Modes other than 1 count as Auto, so only the two defined values are stored.
    const std::int32_t now = mode == 1 ? static_cast<std::int32_t>(InputMode::LeftChannelOnly)
                                       : static_cast<std::int32_t>(InputMode::Auto);
    // The exchange stores the mode and returns the previous one in a single step; choosing the
    // current mode again does not mark the project dirty.
    if (plugin.leftChannelOnly.exchange(now, std::memory_order_relaxed) != now) plugin.MarkProjectDirty();
}

// Logging is a preference kept in a file rather than in the project, so nothing is marked dirty.
// The atomic carries the live state, and the plain field is the copy that gets written out.
void SetLogging(MorveltDeFeedback& plugin, bool on) {
    plugin.loggingEnabled.store(on, std::memory_order_relaxed);
    plugin.loggingPreference = on;
    WritePreferences(plugin.loggingPreference, PreferencesPath());
}

void FitTitleBesidePill(MorveltDeFeedback& plugin, const fw::Rect& pill) {
    fw::Graphics* ui = plugin.EditorGraphics();
    if (ui == nullptr) return;
    fw::Control* title = ui->GetControlWithTag(controls::ControlTag::Title);
    if (title == nullptr) return;
    // Starts from the full title rectangle, not the title's current one, so the title widens again
    // once the pill goes away.
    fw::Rect r = plugin.titleRect;
    // An all-zero rectangle stands for a hidden pill.
    const bool shown = pill.L != 0.f || pill.T != 0.f || pill.R != 0.f || pill.B != 0.f;
    // The gap scales with the pill's height: a pill with T 10, B 38 and L 300 leaves 28 * 8 / 28 =
    // 8, so the title ends at 292. The minimum keeps a pill further right from stretching the
    // title beyond its own rectangle.
    if (shown) r.R = std::min(pill.L - (pill.B - pill.T) * 8.f / 28.f, plugin.titleRect.R);
    title->SetTargetAndDrawRects(r);
    ui->SetAllControlsDirty();
}

}  // namespace morvelt
