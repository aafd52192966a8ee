#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "support/fake_delegate.h"
#include "support/fake_platform.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/recording_canvas.h"

namespace morvelt::testing {

// A graphics context of the product's design size on a fake delegate and
// a fake window, measuring text with the recording canvas's fixed metrics.
// Pointer helpers take editor coordinates and convert them to the device
// pixels the window would report at the current scale.
class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() : ui(&delegate, 542, 476, 60, 1.f) {
        ui.SetPlatform(&platform);
        ui.SetMeasureCanvas(&canvas);
        ui.EnableMouseOver(true);
    }

    template <typename T>
    T* Attach(std::unique_ptr<T> control, int tag = fw::kNoTag) {
        return ui.AttachControl(std::move(control), tag);
    }

    static fw::MouseMod Left() { return fw::MouseMod{true, false, false, false, false}; }
    static fw::MouseMod Right() { return fw::MouseMod{false, true, false, false, false}; }
    static fw::MouseMod LeftAndRight() { return fw::MouseMod{true, true, false, false, false}; }
    static fw::MouseMod None() { return fw::MouseMod{}; }

    float Dev(float editor) const { return editor * ui.TotalScale(); }
    void Down(float x, float y, fw::MouseMod mod = Left()) {
        time_ += 1000;  // far apart: never a double click
        ui.OnMouseDown(Dev(x), Dev(y), mod, time_);
    }
    void DownAt(float x, float y, std::uint32_t timeMs, fw::MouseMod mod = Left()) {
        time_ = timeMs;
        ui.OnMouseDown(Dev(x), Dev(y), mod, timeMs);
    }
    void Up(float x, float y) { ui.OnMouseUp(Dev(x), Dev(y), None()); }
    void Move(float x, float y, fw::MouseMod mod = None()) { ui.OnMouseMove(Dev(x), Dev(y), mod); }
    void Click(float x, float y, fw::MouseMod mod = Left()) {
        Down(x, y, mod);
        Up(x, y);
    }
    // Draws the whole editor into the recording canvas (cleared first).
    void Render() {
        canvas.Clear();
        ui.Draw(canvas);
    }

    FakeDelegate delegate;
    FakePlatform platform;
    fw::RecordingCanvas canvas;
    fw::Graphics ui;
    std::uint32_t time_ = 0;
};

}  // namespace morvelt::testing
