#pragma once

namespace morvelt::fw {

// The buttons and modifier keys held during a mouse event.
struct MouseMod {
    bool L = false;  // left button
    bool R = false;  // right button
    bool S = false;  // shift
    bool C = false;  // control
    bool A = false;  // alt

    // A right click: the right button without the left one.
    constexpr bool RightAlone() const noexcept { return R && !L; }
};

// Mouse pointer shapes the editor can show.
enum class Cursor {
    Arrow,
    Hand,
    SizeNWSE,  // diagonal resize, north-west to south-east
    IBeam,
};

}  // namespace morvelt::fw
