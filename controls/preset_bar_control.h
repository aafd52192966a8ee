#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/palette.h"
#include "framework/graphics/control.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::controls {

// The look of the preset bar.
struct PresetBarStyle {
    fw::Color fieldFill{255, 20, 20, 20};  // name field and labelled buttons
    fw::Color outline = WhiteAt(56);       // their outlines
    fw::Color textColour = kWhite;         // name, enabled texts and arrows, hovered settings bars
    fw::Color dimColour = WhiteAt(107);    // "no preset", disabled texts and arrows, settings bars, label
    fw::Color hoverFill = WhiteAt(18);     // overlay on the element under the pointer
    fw::Color warningColour{255, 255, 157, 46};  // the "Sure?" button
    // Font, size, alignment and the text entry's colours; its own colour is
    // never used.
    fw::TextStyle text;
    float scale = 1.f;
    std::string label;  // optional text at the left end
    fw::Color background{255, 17, 17, 17};
    fw::Color bottomLine = WhiteAt(26);
    float leftPadding = 25.f;
    float rightPadding = 25.f;
};

// How the bar reads and changes presets. Any member may be empty (see
// PresetBarControl for what each empty one means).
struct PresetBarCallbacks {
    std::function<std::vector<std::string>()> userPresetNames;
    std::function<std::string()> currentPresetName;  // empty: no current preset
    std::function<void(const std::string&)> loadUserPreset;
    std::function<void(const std::string&)> saveUserPreset;
    std::function<void(const std::string&)> deleteUserPreset;
    std::function<bool()> isModified;
    std::function<std::vector<std::string>()> factoryPresetNames;
    std::function<void(const std::string&)> loadFactoryPreset;
    std::function<bool()> isFactoryPreset;
};

struct PresetListItem {
    std::string name;
    bool isFactory = false;

    friend bool operator==(const PresetListItem& a, const PresetListItem& b) {
        return a.isFactory == b.isFactory && a.name == b.name;
    }
};

// The parts of the bar that react to the mouse.
enum class PresetBarRegion { None = 0, Previous, Menu, Next, Save, SaveAs, Delete, Settings };

// The strip across the top of the editor: previous arrow, the name field
// (a click opens the preset menu), next arrow, "Save", "Save as" (a text
// entry for the new name), "Delete" (asks "Sure?" first), and, when
// openSettingsMenu is set, the settings button at the right end.
//
// It knows nothing of files: every read and change goes through the
// callbacks. Empty callbacks: no user names -> no user presets listed; no
// current name -> none; no saveUserPreset -> "Save" does nothing and "Save
// as" saves nothing; no deleteUserPreset -> a confirmed delete only
// disarms; no isModified -> no asterisk; no loadFactoryPreset -> factory
// presets are not listed at all; no isFactoryPreset -> false.
//
// Every mouse button acts the same. The preset list is read at the first
// draw, when the pointer comes onto an element from empty bar space, before
// each step or menu, after a confirmed delete and after "Save as".
class PresetBarControl : public fw::Control {
public:
    struct Rects {
        fw::Rect previous, menu, next, save, saveAs, del, settings;
    };

    static constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
    static constexpr int kNameEntryLength = 80;

    PresetBarControl(const fw::Rect& bounds, PresetBarStyle style, PresetBarCallbacks callbacks,
                     std::function<void(const fw::Rect&)> openSettingsMenu);

    void Draw(fw::Canvas& canvas) override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnPopupMenuSelection(fw::PopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;

    // The elements' rectangles for the current bounds (settings all zero
    // without the settings callback).
    Rects Layout() const;
    PresetBarRegion RegionAt(float x, float y) const;
    // `name` shortened (character by character, never inside a UTF-8
    // sequence) with a trailing ellipsis until it fits `width` as measured
    // on `measurer`; the last answer is cached.
    std::string FitName(fw::Canvas& measurer, const std::string& name, float width);

    // State, for tests and the layout.
    const std::vector<PresetListItem>& Items() const noexcept { return items_; }
    const std::vector<PresetListItem>& MenuItems() const noexcept { return menuItems_; }
    const fw::PopupMenu& PresetMenu() const noexcept { return presetMenu_; }
    const std::string& ArmedName() const noexcept { return armedName_; }
    PresetBarRegion HoverRegion() const noexcept { return hoverRegion_; }
    bool ListBuilt() const noexcept { return listBuilt_; }

private:
    void RebuildList();
    PresetListItem CurrentPreset() const;
    std::string CurrentName() const;
    bool IsFactoryCurrent() const;
    void StepPreset(int delta);
    void OpenPresetMenu();
    void AddPresetMenuItem(fw::PopupMenu& menu, int index, const PresetListItem& current);
    void BeginSaveAs();
    void Load(const PresetListItem& item);
    void DrawArrowButton(fw::Canvas& canvas, const fw::Rect& r, bool pointsLeft, bool hovered, bool enabled);
    void DrawLabelButton(fw::Canvas& canvas, const fw::Rect& r, const std::string& text, bool hovered, bool enabled,
                         bool armed);
    void DrawSettingsButton(fw::Canvas& canvas, const fw::Rect& r, bool hovered);
    float Margin() const noexcept;

    PresetBarStyle style_;
    PresetBarCallbacks callbacks_;
    std::function<void(const fw::Rect&)> openSettingsMenu_;

    fw::PopupMenu presetMenu_;
    std::vector<PresetListItem> menuItems_;
    std::string armedName_;
    std::vector<PresetListItem> items_;
    bool hasItems_ = false;
    bool listBuilt_ = false;
    std::string fitSource_;
    std::string fitResult_;
    float fitWidth_ = -1.f;
    PresetBarRegion hoverRegion_ = PresetBarRegion::None;
};

}  // namespace morvelt::controls
