#pragma once

#include "framework/graphics/color.h"

namespace morvelt::fw {
class Graphics;
}

namespace morvelt::demo {

class DemoDelegate;

struct DemoEditorOptions {
    fw::Color accent{255, 94, 201, 120};
    bool bypassed = false;   // "Soft Bypass" on: the scrim shows
    bool textEntry = false;  // a text entry open on the input caption
};

// Lays out a test editor that holds one of each of the editor's own small
// controls and of the toolkit's controls, in the product's design frame,
// palette and styles, with parameter values that show their states.
void BuildDemoEditor(fw::Graphics& ui, DemoDelegate& params, const DemoEditorOptions& options);

}  // namespace morvelt::demo
