#pragma once

#include <string>
#include <vector>

namespace morvelt::shot {

struct PluginShotOptions {
    float drawScale = 1.f;
    bool bypassed = false;  // "Soft Bypass" on: the scrim shows
    // Meters as they would stand while a voice sings (fixed levels, sent by
    // tag as the idle routine sends them); off: every meter at rest.
    bool levels = true;
    // Where the pointer rests, in design units (negative: nowhere).
    float pointerX = -1.f, pointerY = -1.f;
    // Parameters set before the editor opens, as (index, plain value).
    std::vector<std::pair<int, double>> params;
};

// Makes a Quelmar instance through the module's factory, opens its editor
// offscreen at the draw scale (the plug-in's own layout, on a graphics
// context of the design size), puts it in the state the options ask for,
// draws it once and writes a PNG of the window's size at that scale (design
// size x draw scale, rounded), which `width` and `height` receive when given.
// False, with a message, when the instance or the file could not be made.
bool RenderPluginEditor(const PluginShotOptions& options, const std::string& path, std::string* error,
                        int* width = nullptr, int* height = nullptr);

}  // namespace morvelt::shot
