#pragma once

// Xlib for the X11 sources, included after the toolkit's own headers.
// Xlib defines macros with everyday names (KeyPress, None) that would
// break the toolkit's types; their values are kept here under other names
// and the macros removed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace morvelt::fw::xlib {
inline constexpr int kKeyPressEvent = KeyPress;
inline constexpr unsigned long kNone = None;
}  // namespace morvelt::fw::xlib

#undef KeyPress
#undef None
