/*
 * Draws a one-row preset bar and turns clicks on its parts into calls to the callbacks that load,
 * save and delete presets. Painting and hit testing both take their rectangles from Layout, so
 * what is drawn and what reacts agree. The callbacks own the current preset, and items_ is a copy
 * of their name lists that RebuildList refreshes at chosen moments. Deleting takes two clicks,
 * with armedName_ holding the name between them. Menu choices and typed names arrive later through
 * OnPopupMenuSelection and OnTextEntryCompletion.
 */
#include "controls/preset_bar_control.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/graphics/canvas.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. In the two bytes C3 A9 of one accented letter,
// A9 masks to 80 and matches, while C3 masks to C0 and does not.
bool IsContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Removes the last character: its trailing continuation bytes and the byte
// that begins it. A string that is nothing but continuation bytes (not
// valid UTF-8) ends up empty.
void PopLastCharacter(std::string& s) {
    while (!s.empty() && IsContinuationByte(s.back())) s.pop_back();
    // The loop stops at the byte that begins the character, or at a plain one-byte character, and
    // that byte goes too. Cutting between them would leave invalid text to measure and draw.
    if (!s.empty()) s.pop_back();
}

std::string TrimSpacesAndTabs(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    // When the text is all blanks, b reaches e and the result is empty. Blanks inside a name are
    // kept.
    return s.substr(b, e - b);
}

// The returned advance is used as the width; the bounds that the call also fills in are dropped.
float Measure(fw::Canvas& canvas, const fw::TextStyle& style, const std::string& text) {
    fw::Rect bounds;
    return canvas.MeasureText(style, text, bounds);
}

}  // namespace

PresetBarControl::PresetBarControl(const fw::Rect& bounds, PresetBarStyle style, PresetBarCallbacks callbacks,
                                   std::function<void(const fw::Rect&)> openSettingsMenu)
    : fw::Control(bounds),
      style_(std::move(style)),
      callbacks_(std::move(callbacks)),
      openSettingsMenu_(std::move(openSettingsMenu)) {}

// For a height of 40 the margin is 7.2, which leaves buttons 25.6 high.
float PresetBarControl::Margin() const noexcept { return std::max(2.f, 0.18f * GetRect().H()); }

PresetBarControl::Rects PresetBarControl::Layout() const {
    const fw::Rect& b = GetRect();
    const float m = Margin();
    const float top = b.T + m, bottom = b.B - m;
    // f is the side of the square buttons, and the gaps and label buttons are multiples of it. At
    // f = 25.6, g is 12.8, h about 4.1 and w about 87.
    const float f = bottom - top;
    const float g = 0.5f * f, h = 0.16f * f, w = 3.4f * f;
    Rects r;
    float right = b.R - style_.rightPadding;
    if (openSettingsMenu_) {
        // The shift of 0.27 f lines up the icon and not its box: the icon's bars reach 0.23 of the
        // width from the centre, so their right ends fall exactly on the padding line.
        r.settings = fw::Rect(right - f + 0.27f * f, top, right + 0.27f * f, bottom);
        right = r.settings.L - g;
    }
    // The same alignment on the left: the arrow's tip lies 0.28 f inside its box, so this shift
    // puts the tip at the left padding.
    float x = b.L + style_.leftPadding - 0.28f * f;
    if (!style_.label.empty()) x += 120.f * style_.scale;
    // The width of everything except the name field: two arrows, one gap, three label buttons and
    // the two small gaps between them. It must be kept in step with the calls to next below.
    const float rest = 2.f * f + g + 3.f * w + 2.f * h;
    // The name field takes what is left, up to 210 units times the scale and no less than f. With
    // f = 25.6, scale 1 and 500 units free, rest is about 333 and the field gets about 167. In a
    // very narrow bar the minimum wins and the row runs on to the right.
    const float nameWidth = std::max(f, std::min(210.f * style_.scale + rest, right - x) - rest);
    // Each call advances x, so the order of the calls below is the order on screen.
    auto next = [&](float width) {
        const fw::Rect e(x, top, x + width, bottom);
        x += width;
        return e;
    };
    r.previous = next(f);
    r.menu = next(nameWidth);
    r.next = next(f);
    x += g;
    r.save = next(w);
    x += h;
    r.saveAs = next(w);
    x += h;
    r.del = next(w);
    return r;
}

PresetBarRegion PresetBarControl::RegionAt(float x, float y) const {
    const Rects r = Layout();
    const std::pair<const fw::Rect*, PresetBarRegion> order[] = {
        {&r.previous, PresetBarRegion::Previous}, {&r.menu, PresetBarRegion::Menu},
        {&r.next, PresetBarRegion::Next},         {&r.save, PresetBarRegion::Save},
        {&r.saveAs, PresetBarRegion::SaveAs},     {&r.del, PresetBarRegion::Delete},
    };
    // The first rectangle that contains the point wins, so this order decides if two of them touch
    // or overlap.
    for (const auto& [rect, region] : order)
        if (rect->Contains(x, y)) return region;
    // Layout fills in the settings rectangle just when the callback exists, so the callback is
    // tested first.
    if (openSettingsMenu_ && r.settings.Contains(x, y)) return PresetBarRegion::Settings;
    return PresetBarRegion::None;
}

void PresetBarControl::RebuildList() {
    items_.clear();
    // Factory names are listed just when they can also be loaded. They go in before the user
    // names, and OpenPresetMenu relies on that order to split the list.
    if (callbacks_.factoryPresetNames && callbacks_.loadFactoryPreset)
        for (std::string& name : callbacks_.factoryPresetNames()) items_.push_back({std::move(name), true});
    if (callbacks_.userPresetNames)
        for (std::string& name : callbacks_.userPresetNames()) items_.push_back({std::move(name), false});
    hasItems_ = !items_.empty();
    // Set even when the list is empty, so that Draw does not ask the callbacks again on each
    // repaint.
    listBuilt_ = true;
}

std::string PresetBarControl::CurrentName() const {
    // Without the callback the name is empty, which the rest of the class treats as no preset
    // being selected.
    return callbacks_.currentPresetName ? callbacks_.currentPresetName() : std::string();
}

bool PresetBarControl::IsFactoryCurrent() const {
    return callbacks_.isFactoryPreset ? callbacks_.isFactoryPreset() : false;
}

PresetListItem PresetBarControl::CurrentPreset() const { return {CurrentName(), IsFactoryCurrent()}; }

std::string PresetBarControl::FitName(fw::Canvas& measurer, const std::string& name, float width) {
    // Remembers one result, so repaints with the same name and nearly the same width skip the
    // measuring loop. The text style is not part of the key, so code that changes style_ must also
    // reset the fitted name.
    if (name == fitSource_ && std::fabs(width - fitWidth_) < 0.5f) return fitResult_;
    fitSource_ = name;
    fitWidth_ = width;
    const fw::TextStyle& style = style_.text;
    if (width >= Measure(measurer, style, name)) {
        fitResult_ = name;
        return fitResult_;
    }
    std::string work = name;
    for (;;) {
        // The full name has already proved too wide, so a character is dropped before each
        // measurement. "Warm Vocal" is first tried as "Warm Voca" followed by kEllipsis.
        PopLastCharacter(work);
        std::string candidate = work + kEllipsis;
        if (width >= Measure(measurer, style, candidate)) {
            fitResult_ = std::move(candidate);
            break;
        }
        // Ends the loop when even the ellipsis alone is too wide; it is then used anyway.
        if (work.empty()) {
            fitResult_ = kEllipsis;
            break;
        }
    }
    return fitResult_;
}

void PresetBarControl::Draw(fw::Canvas& canvas) {
    if (!listBuilt_) RebuildList();
    const std::string name = CurrentName();
    const Rects r = Layout();
    const fw::Rect& b = GetRect();
    const float m = Margin();

    canvas.FillRect(style_.background, b, &blend_);
    canvas.FillRect(style_.bottomLine, fw::Rect(b.L, b.B - 1.f, b.R, b.B), &blend_);

    if (!style_.label.empty()) {
        const fw::Rect labelRect(b.L + style_.leftPadding, b.T, r.previous.L - m, b.B);
        // In a tight layout no room may be left between the padding and the arrow, and the label
        // is then left out.
        if (labelRect.W() > 0.f)
            canvas.DrawText(style_.text.WithColor(style_.dimColour).WithAlign(fw::HAlign::Near), style_.label,
                            labelRect, nullptr);
    }

    const float radius = 0.25f * r.menu.H();
    canvas.FillRoundRect(style_.fieldFill, r.menu, radius, &blend_);
    if (hoverRegion_ == PresetBarRegion::Menu) canvas.FillRoundRect(style_.hoverFill, r.menu, radius, &blend_);
    canvas.DrawRoundRect(style_.outline, r.menu, radius, &blend_, 1.f);

    const fw::Rect nameRect(r.menu.L + m, r.menu.T, r.menu.R - m, r.menu.B);
    const fw::TextStyle centred = style_.text.WithAlign(fw::HAlign::Center);
    if (name.empty()) {
        canvas.DrawText(centred.WithColor(style_.dimColour), "no preset", nameRect, nullptr);
    } else {
        const bool modified = callbacks_.isModified && callbacks_.isModified();
        const std::string suffix = modified ? "*" : "";
        // The asterisk's width is set aside first and the asterisk is added after fitting, so
        // shortening a long name cannot cut off the modified mark.
        const float available =
            (r.menu.W() - 2.f * m) - (modified ? Measure(canvas, style_.text, suffix) : 0.f);
        canvas.DrawText(centred.WithColor(style_.textColour), FitName(canvas, name, available) + suffix, nameRect,
                        nullptr);
    }

    DrawArrowButton(canvas, r.previous, true, hoverRegion_ == PresetBarRegion::Previous, hasItems_);
    DrawArrowButton(canvas, r.next, false, hoverRegion_ == PresetBarRegion::Next, hasItems_);

    // Save and Delete share this condition: both act on the current user preset, so they are dim
    // for a factory preset or when there is none.
    const bool deletable = !name.empty() && !IsFactoryCurrent();
    // Comparing names means that a pending confirmation does not carry over when another preset
    // becomes current in the meantime.
    const bool armed = deletable && armedName_ == name;
    DrawLabelButton(canvas, r.save, "Save", hoverRegion_ == PresetBarRegion::Save, deletable, false);
    DrawLabelButton(canvas, r.saveAs, "Save as", hoverRegion_ == PresetBarRegion::SaveAs, true, false);
    DrawLabelButton(canvas, r.del, armed ? "Sure?" : "Delete", hoverRegion_ == PresetBarRegion::Delete, deletable,
                    armed);
    if (openSettingsMenu_) DrawSettingsButton(canvas, r.settings, hoverRegion_ == PresetBarRegion::Settings);
}

void PresetBarControl::DrawArrowButton(fw::Canvas& canvas, const fw::Rect& r, bool pointsLeft, bool hovered,
                                       bool enabled) {
    if (hovered && enabled) canvas.FillRoundRect(style_.hoverFill, r, 0.25f * r.H(), &blend_);
    const fw::Color& c = enabled ? style_.textColour : style_.dimColour;
    const float cx = r.MW(), cy = r.MH();
    // The offsets are measured from the centre, with the tip on the side the arrow points to.
    // Layout's left shift depends on the 0.22, so the two must change together.
    const float dx = 0.22f * r.W(), dy = 0.26f * r.H();
    if (pointsLeft)
        canvas.FillTriangle(c, cx + dx, cy - dy, cx + dx, cy + dy, cx - dx, cy, &blend_);
    else
        canvas.FillTriangle(c, cx - dx, cy - dy, cx - dx, cy + dy, cx + dx, cy, &blend_);
}

void PresetBarControl::DrawLabelButton(fw::Canvas& canvas, const fw::Rect& r, const std::string& text, bool hovered,
                                       bool enabled, bool armed) {
    const float radius = 0.25f * r.H();
    canvas.FillRoundRect(style_.fieldFill, r, radius, &blend_);
    if (hovered && enabled) canvas.FillRoundRect(style_.hoverFill, r, radius, &blend_);
    canvas.DrawRoundRect(armed ? style_.warningColour : style_.outline, r, radius, &blend_, 1.f);
    // Disabled takes precedence over armed, and armed over the normal text colour.
    const fw::Color& c = !enabled ? style_.dimColour : armed ? style_.warningColour : style_.textColour;
    canvas.DrawText(style_.text.WithAlign(fw::HAlign::Center).WithColor(c), text, r, nullptr);
}

void PresetBarControl::DrawSettingsButton(fw::Canvas& canvas, const fw::Rect& r, bool hovered) {
    if (hovered) canvas.FillRoundRect(style_.hoverFill, r, 0.25f * r.H(), &blend_);
    const fw::Color& c = hovered ? style_.textColour : style_.dimColour;
    const float cx = r.MW(), cy = r.MH();
    // Layout's shift of the settings button is matched to this 0.23; changing one alone moves the
    // icon off the padding line.
    const float half = 0.23f * r.W();
    const float spacing = 0.21f * r.H();
    // t is half a bar's thickness and also its corner radius, which gives the bars fully round
    // ends.
    const float t = std::max(1.f, 0.085f * r.H()) / 2.f;
    for (const float y : {cy - spacing, cy, cy + spacing})
        canvas.FillRoundRect(c, fw::Rect(cx - half, y - t, cx + half, y + t), t, &blend_);
}

void PresetBarControl::OnMouseDown(float x, float y, const fw::MouseMod&) {
    const PresetBarRegion region = RegionAt(x, y);
    const std::string name = CurrentName();
    // Worked out afresh from the callbacks, since the preset may have changed after the last
    // repaint.
    const bool deletable = !name.empty() && !IsFactoryCurrent();
    const bool armed = deletable && armedName_ == name;

    if (region == PresetBarRegion::Delete) {
        if (!deletable) return;
        if (armed) {
            // Disarmed before the callback runs, so a repaint or another click during it does not
            // find the button still armed. name is a local copy and stays valid if the callback
            // switches presets.
            armedName_.clear();
            SetDirty(false);
            if (callbacks_.deleteUserPreset) callbacks_.deleteUserPreset(name);
            RebuildList();
        } else {
            // The first click just stores the name; the button then reads "Sure?" until a second
            // click confirms it or something else clears it.
            armedName_ = name;
        }
        SetDirty(false);
        return;
    }

    // A click anywhere else on the bar, even in a gap, cancels a pending delete before its own
    // action runs.
    if (!armedName_.empty()) {
        armedName_.clear();
        SetDirty(false);
    }
    switch (region) {
        case PresetBarRegion::Previous: StepPreset(-1); break;
        case PresetBarRegion::Next: StepPreset(+1); break;
        case PresetBarRegion::Menu: OpenPresetMenu(); break;
        case PresetBarRegion::Save:
            // Save overwrites the current user preset under its own name. With a factory preset or
            // none, nothing is saved and a new name has to come through Save as.
            if (deletable && callbacks_.saveUserPreset) callbacks_.saveUserPreset(name);
            SetDirty(false);
            break;
        case PresetBarRegion::SaveAs: BeginSaveAs(); break;
        case PresetBarRegion::Settings:
            if (openSettingsMenu_) openSettingsMenu_(Layout().settings);
            break;
        default: break;
    }
}

void PresetBarControl::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    fw::Control::OnMouseOver(x, y, mod);
    const PresetBarRegion region = RegionAt(x, y);
    if (region == hoverRegion_) return;
    // Coming from no region, which includes the gaps between buttons, the list is read again, so
    // the arrows and the menu pick up presets added or removed elsewhere.
    if (hoverRegion_ == PresetBarRegion::None) RebuildList();
    // Moving the pointer off Delete withdraws the confirmation.
    if (hoverRegion_ == PresetBarRegion::Delete) armedName_.clear();
    hoverRegion_ = region;
    SetDirty(false);
}

void PresetBarControl::OnMouseOut() {
    fw::Control::OnMouseOut();
    if (hoverRegion_ == PresetBarRegion::None && armedName_.empty()) return;
    hoverRegion_ = PresetBarRegion::None;
    armedName_.clear();
    SetDirty(false);
}

void PresetBarControl::Load(const PresetListItem& item) {
    const auto& load = item.isFactory ? callbacks_.loadFactoryPreset : callbacks_.loadUserPreset;
    if (load) load(item.name);
}

void PresetBarControl::StepPreset(int delta) {
    RebuildList();
    // Load receives a reference into this copy, so a callback that leads to RebuildList cannot
    // invalidate the item being loaded.
    const std::vector<PresetListItem> list = items_;
    if (list.empty()) return;
    const PresetListItem current = CurrentPreset();
    const int n = static_cast<int>(list.size());
    const auto it = std::find(list.begin(), list.end(), current);
    int target;
    // When the current preset is not in the list, stepping back starts at the last entry and
    // stepping forward at the first. Otherwise n is added before the remainder, because in C++ a
    // negative operand gives a negative result: with n = 5, stepping back from 0 gives (0 - 1 + 5)
    // % 5 = 4.
    if (it == list.end())
        target = delta < 1 ? n - 1 : 0;
    else
        target = (static_cast<int>(it - list.begin()) + delta + n) % n;
    Load(list[static_cast<std::size_t>(target)]);
    SetDirty(false);
}

void PresetBarControl::AddPresetMenuItem(fw::PopupMenu& menu, int index, const PresetListItem& current) {
    const PresetListItem& item = menuItems_[static_cast<std::size_t>(index)];
    // The index into menuItems_ becomes the item's tag, which OnPopupMenuSelection uses to find
    // the preset again.
    menu.AddItem(item.name, index, item == current ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
}

void PresetBarControl::OpenPresetMenu() {
    RebuildList();
    // The open menu works on its own copy: pointer movement can rebuild items_ in the meantime,
    // and the tags must still point at the names that were shown.
    menuItems_ = items_;
    if (menuItems_.empty()) return;
    presetMenu_.Clear();
    const PresetListItem current = CurrentPreset();
    const int n = static_cast<int>(menuItems_.size());
    int a = 0;
    if (menuItems_[0].isFactory) {
        auto factory = std::make_unique<fw::PopupMenu>();
        // a runs on from here into the loop for user presets, so tags stay unique across both
        // menus. With three factory and two user presets, the submenu holds 0 to 2 and the main
        // menu 3 and 4.
        for (; a < n && menuItems_[static_cast<std::size_t>(a)].isFactory; ++a) AddPresetMenuItem(*factory, a, current);
        presetMenu_.AddItem("Factory presets", std::move(factory), -1);
        if (a < n) presetMenu_.AddSeparator(-1);
    }
    for (; a < n; ++a) AddPresetMenuItem(presetMenu_, a, current);
    if (fw::Graphics* ui = GetUI()) ui->CreatePopupMenu(*this, presetMenu_, Layout().menu);
}

void PresetBarControl::OnPopupMenuSelection(fw::PopupMenu* menu, int) {
    if (!menu) return;
    const fw::PopupMenu::Item* item = menu->GetChosenItem();
    // The tag is used as an index below, so a closed menu without a choice and tags outside the
    // list are dropped first.
    if (!item || item->Tag() < 0 || item->Tag() >= static_cast<int>(menuItems_.size())) return;
    Load(menuItems_[static_cast<std::size_t>(item->Tag())]);
    SetDirty(false);
}

void PresetBarControl::BeginSaveAs() {
    const fw::Rect field = Layout().menu;
    // The name field can shrink to the width of an arrow button, so the entry gets at least 220
    // units times the scale, centred on the field.
    const float width = std::max(220.f * style_.scale, field.W());
    SetTextEntryLength(kNameEntryLength);
    if (fw::Graphics* ui = GetUI()) ui->CreateTextEntry(*this, style_.text, field.CentredWidth(width), CurrentName());
}

void PresetBarControl::OnTextEntryCompletion(const char* text, int) {
    if (!text || !callbacks_.saveUserPreset) return;
    // Trimming comes before the empty test, so a name of nothing but spaces and tabs is not saved.
    const std::string name = TrimSpacesAndTabs(text);
    if (name.empty()) return;
    callbacks_.saveUserPreset(name);
    // Puts the new name within reach of the arrows and enables them if it is the first preset.
    RebuildList();
    SetDirty(false);
}

}  // namespace morvelt::controls
