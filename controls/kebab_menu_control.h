#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/control.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::controls {

enum class SettingsMenuItemKind : std::int32_t { None = 0, Input = 1, Logging = 2, WindowScale = 3, Colour = 4, Updates = 5 };

// What choosing one settings menu item does: its kind and an index within
// the kind (an input mode, a window-scale row, a colour row, the position
// among the update section's items).
struct SettingsMenuAction {
    SettingsMenuItemKind kind = SettingsMenuItemKind::None;
    std::int32_t index = 0;

    friend bool operator==(const SettingsMenuAction& a, const SettingsMenuAction& b) {
        return a.kind == b.kind && a.index == b.index;
    }
};

struct WindowScaleChoice {
    const char* label;
    float scale;
};

inline constexpr std::array<WindowScaleChoice, 5> WindowScaleChoices = {{
    {"Window 0.75x", 0.75f},
    {"Window 1x", 1.0f},
    {"Window 1.25x", 1.25f},
    {"Window 1.5x", 1.5f},
    {"Window 2x", 2.0f},
}};

inline constexpr std::array<const char*, 2> InputModeTexts = {"Input: auto", "Input: left channel only"};

// The owner of the settings menu that the preset bar's settings button
// opens: an invisible control (empty rectangle, hidden, ignoring the mouse)
// to which the framework delivers the choice. BuildMenu rebuilds the menu
// from the callbacks' current answers right before every pop-up, so the
// ticks show the present state:
//
//   input modes (only with both input callbacks), separator,
//   "Write diagnostic log", separator, five window sizes, separator,
//   six accent colours, separator, the update section (when
//   addUpdateSection is set), the disabled line "Quelmar <version>".
//
// Every callback may be empty: its section is unticked (window scale taken
// as 1, colour as 0) and choosing its items does nothing.
class KebabMenuControl : public fw::Control {
public:
    KebabMenuControl(std::function<bool()> isLogging, std::function<void(bool)> setLogging,
                     std::function<float()> windowScale, std::function<void(float)> setWindowScale,
                     std::function<int()> accentColour, std::function<void(int)> setAccentColour,
                     std::string versionText);

    std::function<bool()> isLogging;
    std::function<void(bool)> setLogging;
    std::function<float()> windowScale;
    std::function<void(float)> setWindowScale;
    std::function<int()> accentColour;
    std::function<void(int)> setAccentColour;
    std::function<int()> inputMode;
    std::function<void(int)> setInputMode;
    std::function<void(fw::PopupMenu&)> addUpdateSection;
    std::function<void(int)> updateSectionChosen;

    void BuildMenu();
    fw::PopupMenu& Menu() noexcept { return menu_; }
    const std::vector<SettingsMenuAction>& Actions() const noexcept { return actions_; }
    const std::string& VersionText() const noexcept { return versionText_; }

    void AddItem(const std::string& text, SettingsMenuAction action, unsigned flags);
    void AddSeparator();

    void Draw(fw::Canvas&) override {}
    void OnPopupMenuSelection(fw::PopupMenu* menu, int valIdx) override;

private:
    std::string versionText_;
    fw::PopupMenu menu_;
    std::vector<SettingsMenuAction> actions_;
};

}  // namespace morvelt::controls
