/*
 * Stands in for a real control and logs what reaches it. Presses, releases, double clicks, hover
 * and menu or text results share one list of names in call order, while drags, draws and dirty
 * queries are kept apart from it. Hover and dirty queries still go on to the base class; the other
 * overrides replace its behaviour, so a press does nothing more unless a callback is set.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/graphics/control.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::testing {

// A control that records every hook the graphics context calls, with an
// optional reaction to a press.
class ProbeControl : public fw::Control {
public:
    using fw::Control::Control;

    struct Drag {
        float x, y, dx, dy;
    };

    std::vector<std::string> events;  // "down", "up", "dbl", "over", "out", "menu", "text"
    fw::MouseMod lastMod;
    std::vector<Drag> drags;
    int draws = 0;
    int polls = 0;
    // Menu results: the menu delivered (null = dismissed) and its chosen index.
    std::vector<const fw::PopupMenu*> menus;
    std::vector<int> chosen;
    // Text results: nullopt = cancelled.
    std::vector<std::optional<std::string>> texts;
    std::function<void(ProbeControl&)> onDown;
    std::function<void(ProbeControl&)> onUp;

    void Draw(fw::Canvas&) override { ++draws; }
    bool IsDirty() override {
        ++polls;
        return fw::Control::IsDirty();
    }
    void OnMouseDown(float, float, const fw::MouseMod& mod) override {
        events.push_back("down");
        lastMod = mod;
        // Runs after the press is logged, so "down" comes before whatever the callback sets off,
        // such as a menu result.
        if (onDown) onDown(*this);
    }
    void OnMouseUp(float, float, const fw::MouseMod&) override {
        events.push_back("up");
        if (onUp) onUp(*this);
    }
    void OnMouseDrag(float x, float y, float dx, float dy, const fw::MouseMod&) override {
        drags.push_back({x, y, dx, dy});
    }
    void OnMouseDblClick(float, float, const fw::MouseMod& mod) override {
        events.push_back("dbl");
        lastMod = mod;
    }
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override {
        events.push_back("over");
        fw::Control::OnMouseOver(x, y, mod);
    }
    void OnMouseOut() override {
        events.push_back("out");
        fw::Control::OnMouseOut();
    }
    void OnPopupMenuSelection(fw::PopupMenu* menu, int) override {
        events.push_back("menu");
        menus.push_back(menu);
        // The index is read during the call, since only the menu's address is kept. A dismissal
        // adds -1, so both lists stay the same length.
        chosen.push_back(menu ? menu->GetChosenItemIdx() : -1);
    }
    void OnTextEntryCompletion(const char* text, int) override {
        events.push_back("text");
        // Null has to be tested first, as a string cannot be built from it. An empty entry stays
        // distinct from a cancelled one.
        texts.push_back(text ? std::optional<std::string>(text) : std::nullopt);
    }

    // The events without hover ("over", "out").
    std::vector<std::string> PressEvents() const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e != "over" && e != "out") out.push_back(e);
        }
        return out;
    }

    int CountEvent(const std::string& name) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& e : events) n += e == name;
        return n;
    }
};

}  // namespace morvelt::testing
