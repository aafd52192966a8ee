#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/color.h"

namespace morvelt::fw {
class Graphics;
}
namespace morvelt::updates {
class UpdateCheck;
}

namespace morvelt::demo {

class DemoDelegate;

// What the test editor's preset bar, settings menu and update notice act
// on in place of the plug-in: a small preset list, the settings, and an
// update check that has published a newer version. Every call the editor
// makes is logged ("load Ballad", "save Demo", "colour 3", ...).
struct DemoSession {
    DemoSession();
    ~DemoSession();

    std::vector<std::string> factoryPresets{"Live vocals"};
    std::vector<std::string> userPresets{"Ballad", "Podcast voice", "Wide stage"};
    std::string currentPreset = "Podcast voice";
    bool currentIsFactory = false;
    bool modified = true;
    bool logging = false;
    int accentColour = 5;
    int inputMode = 0;
    bool updateChecks = true;
    std::vector<std::string> log;
    // Publishes "0.14.0" while update checks are on.
    std::unique_ptr<updates::UpdateCheck> updateCheck;
    std::vector<std::string> openedLinks;

    // Publishes the newer version (on) or nothing (off).
    void PublishUpdate(bool on);
};

struct DemoEditorOptions {
    fw::Color accent{255, 94, 201, 120};
    bool bypassed = false;   // "Soft Bypass" on: the scrim shows
    bool textEntry = false;  // a text entry open on the input caption
    // What the top bar acts on; null: a session of the demo's own.
    DemoSession* session = nullptr;
};

// Lays out a test editor that holds one of each of the editor's own
// controls and of the toolkit's controls, in the product's design frame,
// palette and styles, with parameter values that show their states.
void BuildDemoEditor(fw::Graphics& ui, DemoDelegate& params, const DemoEditorOptions& options);

// Builds the settings menu of the demo editor and pops it up as its
// settings button does (for a screenshot of the open menu); false when the
// editor has no settings menu.
bool OpenDemoSettingsMenu(fw::Graphics& ui);

}  // namespace morvelt::demo
