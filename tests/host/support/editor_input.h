#pragma once
// The real-window tests' display and pointer: one virtual X server (Xvfb)
// per test process, and clicks sent to it with XTest at points of an open
// editor.

#include <string>

#include "editor_window.h"
#include "xvfb_server.h"

typedef struct _XDisplay Display;

namespace morvelt::hosttest {

// The test process's X server, started on first use, with DISPLAY pointing
// at it; null when none can be started (the caller skips).
const testhost::XvfbServer* TestDisplay();

// Synthetic pointer input on the test display (started here when it is not
// yet running), on a connection of its own.
// Points are in the editor's design units (542 x 476) and land where the
// window shows them at its current size.
class EditorInput {
public:
    EditorInput();
    ~EditorInput();
    EditorInput(const EditorInput&) = delete;
    EditorInput& operator=(const EditorInput&) = delete;

    // The display opened and offers XTest.
    bool Ok() const { return display_ != nullptr; }
    // Button 1 is the left button, 3 the right one.
    void Click(const testhost::EditorWindow& window, float x, float y, unsigned button = 1);
    void DoubleClick(const testhost::EditorWindow& window, float x, float y);
    // Press at the first point, move to the second in `steps` motions, release.
    void Drag(const testhost::EditorWindow& window, float x0, float y0, float x1, float y1, int steps = 8);
    // Key presses for the characters of `text` ('\n' is Return): digits,
    // letters, space, '-', '+', '.', ','.
    void Type(const std::string& text);
    // What a window manager sends when the user closes the window.
    void RequestClose(const testhost::EditorWindow& window);

private:
    void MoveTo(const testhost::EditorWindow& window, float x, float y);
    void Press(unsigned button);

    Display* display_ = nullptr;
};

}  // namespace morvelt::hosttest
