// The editor's window size: limits, the user's window scale and host resizes.

#include <algorithm>
#include <cmath>

#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

namespace {

using L = EditorSizeLimits;

// The draw scale at which the design fills a window of w x h at screen
// scale s, in single precision.
float FillScale(int w, int h, float s) {
    return std::min(static_cast<float>(h) / (s * static_cast<float>(L::kDesignHeight)),
                    static_cast<float>(w) / (s * static_cast<float>(L::kDesignWidth)));
}

}  // namespace

bool MorveltDeFeedback::ConstrainWindowSize(int& width, int& height) {
    // Also called from a state recall on the host's thread: the open
    // editor's scale comes from its copy, never from the editor itself.
    const float open = OpenEditorScreenScale();
    const float s = open > 0.0f ? open : screenScale.load(std::memory_order_relaxed);
    return ConstrainEditorSize(width, height, s);
}

void MorveltDeFeedback::SetWindowScale(float scale) {
    if (!std::isfinite(scale)) return;
    int w = RoundToInt(static_cast<double>(scale) * L::kDesignWidth);
    int h = RoundToInt(static_cast<double>(scale) * L::kDesignHeight);
    ConstrainWindowSize(w, h);
    if (fw::EditorLink* editor = Editor()) {
        editor->Resize(L::kDesignWidth, L::kDesignHeight, FillScale(w, h, 1.0f), true);
    }
}

void MorveltDeFeedback::HostWindowResized(int width, int height) {
    fw::EditorLink* editor = Editor();
    if (editor == nullptr) return;
    const float s = UsableScale(editor->ScreenScale());
    screenScale.store(s, std::memory_order_relaxed);
    ConstrainWindowSize(width, height);
    const float scale = FillScale(width, height, s);
    // The host has sized the window already: only the drawing follows, so
    // the host and the plug-in cannot resize each other in turn.
    if (std::fabs(scale - editor->DrawScale()) > L::kHostResizeTolerance) {
        editor->Resize(L::kDesignWidth, L::kDesignHeight, scale, false);
    }
    SetEditorSize(width, height);
}

}  // namespace morvelt
