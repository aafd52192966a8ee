/*
 * Builds the settings menu and turns the chosen position into a callback call. menu_ and actions_
 * run in parallel, one action for each menu row, separators included. BuildMenu fills both, and
 * OnPopupMenuSelection uses the chosen position to look up the action, so a row added to one alone
 * would shift the meaning of the rows after it.
 */
#include "controls/kebab_menu_control.h"

#include <cmath>
#include <utility>

#include "controls/accent_colours.h"

namespace morvelt::controls {

using Kind = SettingsMenuItemKind;

KebabMenuControl::KebabMenuControl(std::function<bool()> isLogging_, std::function<void(bool)> setLogging_,
                                   std::function<float()> windowScale_, std::function<void(float)> setWindowScale_,
                                   std::function<int()> accentColour_, std::function<void(int)> setAccentColour_,
                                   std::string versionText)
    : fw::Control(fw::Rect()),
      isLogging(std::move(isLogging_)),
      setLogging(std::move(setLogging_)),
      windowScale(std::move(windowScale_)),
      setWindowScale(std::move(setWindowScale_)),
      accentColour(std::move(accentColour_)),
      setAccentColour(std::move(setAccentColour_)),
      versionText_(std::move(versionText)) {
    SetIgnoreMouse(true);
    Hide(true);
}

void KebabMenuControl::AddItem(const std::string& text, SettingsMenuAction action, unsigned flags) {
    menu_.AddItem(text, -1, flags);
    actions_.push_back(action);
}

void KebabMenuControl::AddSeparator() {
    menu_.AddSeparator(-1);
    // A separator takes up a position too, so it needs a placeholder action to keep later rows
    // aligned.
    actions_.push_back({Kind::None, 0});
}

void KebabMenuControl::BuildMenu() {
    // Both lists are emptied together, since leftover actions would be matched with the new rows.
    menu_.Clear();
    actions_.clear();
    auto tick = [](bool on) { return on ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags; };

    if (inputMode && setInputMode) {
        const int m = inputMode();
        for (int i = 0; i < static_cast<int>(InputModeTexts.size()); ++i)
            AddItem(InputModeTexts[static_cast<std::size_t>(i)], {Kind::Input, i}, tick(m == i));
        AddSeparator();
    }

    AddItem("Write diagnostic log", {Kind::Logging, 0}, tick(isLogging && isLogging()));
    AddSeparator();

    const float s = windowScale ? windowScale() : 1.0f;
    for (int r = 0; r < static_cast<int>(WindowScaleChoices.size()); ++r) {
        const WindowScaleChoice& row = WindowScaleChoices[static_cast<std::size_t>(r)];
        // The tolerance absorbs rounding in the window scale: 0.99 ticks "Window 1x", while 1.1
        // ticks nothing. The choices lie at least 0.25 apart, so no two rows are ticked at once.
        AddItem(row.label, {Kind::WindowScale, r}, tick(std::fabs(s - row.scale) < 0.02f));
    }
    AddSeparator();

    const int c = accentColour ? accentColour() : 0;
    for (int i = 0; i < static_cast<int>(AccentColourTable.size()); ++i)
        AddItem(AccentColourTable[static_cast<std::size_t>(i)].name, {Kind::Colour, i}, tick(c == i));
    AddSeparator();

    if (addUpdateSection) {
        // The callback writes to menu_ directly and bypasses AddItem, so its rows are counted
        // afterwards. With the input section present, before is 18; if the callback adds two rows,
        // actions 0 and 1 are appended for them.
        const int before = menu_.NItems();
        addUpdateSection(menu_);
        for (int j = 0; j < menu_.NItems() - before; ++j) actions_.push_back({Kind::Updates, j});
    }

    AddItem("Quelmar " + versionText_, {Kind::None, 0}, fw::PopupMenu::kDisabled);
}

void KebabMenuControl::OnPopupMenuSelection(fw::PopupMenu* menu, int) {
    if (!menu) return;
    const int chosen = menu->GetChosenItemIdx();
    // Rejects a negative position as well as one past the end of the actions.
    if (chosen < 0 || chosen >= static_cast<int>(actions_.size())) return;
    // Taken as a copy, so it stays valid even if a callback calls BuildMenu, which clears
    // actions_.
    const SettingsMenuAction action = actions_[static_cast<std::size_t>(chosen)];
    switch (action.kind) {
        case Kind::Input:
            if (setInputMode) setInputMode(action.index);
            break;
        case Kind::Logging:
            // Inverts the state at the moment of choice, not the tick shown when the menu was
            // built.
            if (setLogging && isLogging) setLogging(!isLogging());
            break;
        case Kind::WindowScale:
            if (setWindowScale && action.index >= 0 && action.index < static_cast<int>(WindowScaleChoices.size()))
                setWindowScale(WindowScaleChoices[static_cast<std::size_t>(action.index)].scale);
            break;
        case Kind::Colour:
            if (setAccentColour) setAccentColour(action.index);
            break;
        case Kind::Updates:
            if (updateSectionChosen) updateSectionChosen(action.index);
            break;
        // Separators and the version line carry Kind::None and end here without effect.
        default: break;
    }
}

}  // namespace morvelt::controls
