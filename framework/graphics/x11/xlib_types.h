#pragma once

// The few Xlib types the X11 headers name, declared without Xlib itself so
// that its macros stay out of every file that includes them.
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;

namespace morvelt::fw {
using XWindowId = unsigned long;  // an X11 Window (an XID)
using XCursorId = unsigned long;  // an X11 Cursor (an XID)
}  // namespace morvelt::fw
