// quelmar-editor-shot: renders an editor to a PNG, offscreen, with the same
// drawing code the editor window uses.
//
//   quelmar-editor-shot [--scale S] [--bypassed] [--entry] [--settings-menu] [--hover X,Y] [--menu MENU.png] [OUT.png]
//   quelmar-editor-shot --plugin [--scale S] [--bypassed] [--at-rest] [--point X,Y] [OUT.png]
//   quelmar-editor-shot --plugin --all-scales DIR [--bypassed] [--at-rest] [--point X,Y]
//
// The first form draws the test editor (one of each control); OUT.png
// defaults to editor-shot.png, S (the draw scale) to 1. --menu also renders
// the pop-up menu that the high-pass slope would show; --settings-menu draws
// the editor with the settings menu open below its button (moved left where
// the editor ends, as a menu is at a screen edge); --hover puts the pointer at
// X,Y (design units) before drawing.
//
// --plugin draws the plug-in's own editor, laid out by the plug-in on an
// instance made through the module's factory, with the sections in use and
// the meters showing a singing voice (--at-rest: the plug-in's defaults and
// every meter at rest). --point X,Y rests the pointer there (design units).
// --all-scales writes DIR/editor-0.75x.png, editor-1x.png and editor-2x.png.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/kebab_menu_control.h"
#include "controls/preset_bar_control.h"
#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/popup_menu.h"
#include "framework/graphics/popup_menu_view.h"
#include "tools/editor-shot/demo_delegate.h"
#include "tools/editor-shot/demo_editor.h"
#include "tools/editor-shot/plugin_shot.h"

namespace {

using namespace morvelt;

int Usage() {
    std::fprintf(stderr,
                 "usage: quelmar-editor-shot [--scale S] [--bypassed] [--entry] [--settings-menu] [--hover X,Y] "
                 "[--menu MENU.png] [OUT.png]\n"
                 "       quelmar-editor-shot --plugin [--scale S] [--bypassed] [--at-rest] [--point X,Y] [OUT.png]\n"
                 "       quelmar-editor-shot --plugin --all-scales DIR [--bypassed] [--at-rest] [--point X,Y]\n");
    return 2;
}

// The sections in use: amounts, a ride, some saturation, both filters.
std::vector<std::pair<int, double>> InUse() {
    return {{0, 2.5}, {1, 60}, {2, 45}, {10, 30}, {12, 6}, {14, 25}, {4, 90}, {5, 14000}};
}

int RunPluginShot(shot::PluginShotOptions o, bool atRest, const std::string& out, const std::string& dir) {
    o.levels = !atRest;
    if (!atRest) o.params = InUse();
    struct Shot {
        float scale;
        std::string path;
    };
    std::vector<Shot> shots;
    if (dir.empty()) {
        shots.push_back({o.drawScale, out});
    } else {
        for (const auto& [scale, name] : {std::pair{0.75f, "editor-0.75x.png"}, std::pair{1.f, "editor-1x.png"},
                                          std::pair{2.f, "editor-2x.png"}}) {
            shots.push_back({scale, dir + "/" + name});
        }
    }
    for (const Shot& s : shots) {
        o.drawScale = s.scale;
        std::string error;
        int w = 0, h = 0;
        if (!shot::RenderPluginEditor(o, s.path, &error, &w, &h)) {
            std::fprintf(stderr, "quelmar-editor-shot: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s (%d x %d)\n", s.path.c_str(), w, h);
    }
    return 0;
}

// Works in two passes, because the image size is known only after the layout and the layout needs
// a canvas to measure text with.
bool RenderMenu(const fw::Graphics& ui, const std::string& path) {
    fw::PopupMenu menu;
    const char* slopes[] = {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct"};
    // Checks 12 dB/oct, the default of the high-pass slope parameter.
    for (int i = 0; i < 6; ++i) menu.AddItem(slopes[i], i, i == 1 ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
    menu.AddSeparator();
    menu.AddItem("Quelmar 0.13.0", -1, fw::PopupMenu::kDisabled);
    auto sub = std::make_unique<fw::PopupMenu>();
    sub->AddItem("Live vocals");
    // The submenu is moved in, so `sub` is empty from here on and the parent menu owns it.
    menu.AddItem("Factory presets", std::move(sub));
    fw::PopupMenuView view(&menu);
    {
        // A single pixel is enough, as this canvas serves for measuring and its image is thrown
        // away.
        fw::CairoImage scratch(1, 1);
        cairo_t* cr = cairo_create(scratch.Surface());
        fw::CairoCanvas measurer(cr, ui.Fonts(), 1.f);
        view.Layout(measurer);
        cairo_destroy(cr);
    }
    view.SetHover(2);
    const float scale = ui.TotalScale();
    // Adding 0.5 before the cast rounds to the nearest pixel: 225.6 becomes 226, not 225.
    fw::CairoImage image(static_cast<int>(view.Width() * scale + 0.5f), static_cast<int>(view.Height() * scale + 0.5f));
    cairo_t* cr = cairo_create(image.Surface());
    {
        // The inner block ends the canvas before its cairo context is destroyed.
        fw::CairoCanvas canvas(cr, ui.Fonts(), scale);
        view.Draw(canvas);
    }
    cairo_destroy(cr);
    return image.WritePng(path);
}

// Draws the open settings menu over the editor, below its button.
void DrawOpenSettingsMenu(fw::Graphics& ui, cairo_t* cr) {
    const controls::KebabMenuControl* owner = nullptr;
    const controls::PresetBarControl* bar = nullptr;
    for (int i = 0; i < ui.NControls(); ++i) {
        if (!owner) owner = dynamic_cast<const controls::KebabMenuControl*>(ui.GetControl(i));
        if (!bar) bar = dynamic_cast<const controls::PresetBarControl*>(ui.GetControl(i));
    }
    if (!owner || !bar) return;
    auto& menu = const_cast<controls::KebabMenuControl*>(owner)->Menu();
    fw::PopupMenuView view(&menu);
    const float scale = ui.TotalScale();
    {
        fw::CairoCanvas measurer(cr, ui.Fonts(), scale);
        view.Layout(measurer);
    }
    for (int i = 0; i < menu.NItems(); ++i)
        if (menu.GetItem(i)->Text() == "Window 1.5x") view.SetHover(i);
    const fw::Rect anchor = bar->Layout().settings;
    const float x = std::max(0.f, std::min(anchor.L, static_cast<float>(ui.Width()) - view.Width()));
    cairo_save(cr);
    cairo_translate(cr, x * scale, anchor.B * scale);
    {
        fw::CairoCanvas canvas(cr, ui.Fonts(), scale);
        view.Draw(canvas);
    }
    cairo_restore(cr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "editor-shot.png";
    std::string menuOut;
    float scale = 1.f;
    bool settingsMenu = false;
    bool hover = false;
    float hoverX = 0.f, hoverY = 0.f;
    demo::DemoEditorOptions options;
    bool plugin = false, atRest = false;
    std::string dir;
    shot::PluginShotOptions pluginOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            scale = std::strtof(argv[++i], nullptr);
            if (!(scale >= 0.5f && scale <= 4.f)) return Usage();
        } else if (arg == "--bypassed") {
            options.bypassed = true;
        } else if (arg == "--entry") {
            options.textEntry = true;
        } else if (arg == "--settings-menu") {
            settingsMenu = true;
        } else if (arg == "--hover" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%f,%f", &hoverX, &hoverY) != 2) return Usage();
            hover = true;
        } else if (arg == "--menu" && i + 1 < argc) {
            menuOut = argv[++i];
        } else if (arg == "--plugin") {
            plugin = true;
        } else if (arg == "--at-rest") {
            atRest = true;
        } else if (arg == "--all-scales" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--point" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%f,%f", &pluginOptions.pointerX, &pluginOptions.pointerY) != 2) return Usage();
        } else if (!arg.empty() && arg[0] != '-') {
            out = arg;
        } else {
            return Usage();
        }
    }

    if (plugin) {
        if (options.textEntry || !menuOut.empty() || settingsMenu || hover) return Usage();
        pluginOptions.drawScale = scale;
        pluginOptions.bypassed = options.bypassed;
        return RunPluginShot(pluginOptions, atRest, out, dir);
    }
    if (atRest || !dir.empty()) return Usage();

    demo::DemoDelegate params;
    fw::Graphics ui(&params, 542, 476, 60, scale);
    demo::BuildDemoEditor(ui, params, options);
    ui.OnFrame();
    if (hover) {
        ui.OnMouseMove(hoverX * ui.TotalScale(), hoverY * ui.TotalScale(), {});
        ui.OnFrame();
    }
    if (settingsMenu && !demo::OpenDemoSettingsMenu(ui)) {
        std::fprintf(stderr, "quelmar-editor-shot: the editor has no settings menu\n");
        return 1;
    }
    fw::CairoImage image(ui.WindowWidth(), ui.WindowHeight());
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas canvas(cr, ui.Fonts(), ui.TotalScale());
        ui.Draw(canvas);
    }
    if (settingsMenu) DrawOpenSettingsMenu(ui, cr);
    cairo_destroy(cr);
    if (!image.WritePng(out)) {
        std::fprintf(stderr, "quelmar-editor-shot: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s (%d x %d)\n", out.c_str(), image.Width(), image.Height());
    if (!menuOut.empty()) {
        if (!RenderMenu(ui, menuOut)) {
            std::fprintf(stderr, "quelmar-editor-shot: could not write %s\n", menuOut.c_str());
            return 1;
        }
        std::printf("%s\n", menuOut.c_str());
    }
    return 0;
}
