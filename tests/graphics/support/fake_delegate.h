#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/editor-shot/demo_delegate.h"

namespace morvelt::testing {

// The demo delegate (the product's 24 parameters on the framework's own
// parameter class) recording every edit the editor sends and every window
// size it proposes, for tests of controls and of the graphics context.
class FakeDelegate : public demo::DemoDelegate {
public:
    struct Edit {
        enum class Kind { Begin, Perform, End };
        Kind kind;
        int param;
        double value;  // Perform only (normalised)
    };

    std::vector<Edit> edits;
    // The edits as text, e.g. "B6 P6=1 E6".
    std::string EditLog() const;
    int Count(Edit::Kind kind, int param = -1) const;
    void ClearEdits() { edits.clear(); }

    // ConstrainWindowSize answers `constrain` when set (else accepts
    // everything); calls are recorded.
    std::function<bool(int&, int&)> constrain;
    std::vector<std::pair<int, int>> constrainCalls;
    std::vector<std::pair<int, int>> hostResizes;
    fw::EditorLink* attached = nullptr;

    void BeginEditFromUi(int index) override;
    void SetParameterFromUi(int index, double normalized) override;
    void EndEditFromUi(int index) override;
    bool ConstrainWindowSize(int& width, int& height) override;
    void HostWindowResized(int width, int height) override;
    void AttachEditor(fw::EditorLink* editor) override { attached = editor; }
    void DetachEditor() override { attached = nullptr; }
};

}  // namespace morvelt::testing
