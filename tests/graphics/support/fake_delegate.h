#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/editor_delegate.h"
#include "framework/param.h"

namespace morvelt::testing {

// An EditorDelegate over real framework parameters that records every edit
// the editor sends, for tests of controls and of the graphics context.
// By default it holds the product's 24 parameters with their ranges,
// mappings and display texts.
class FakeDelegate : public fw::EditorDelegate {
public:
    struct Edit {
        enum class Kind { Begin, Perform, End };
        Kind kind;
        int param;
        double value;  // Perform only (normalised)
    };

    FakeDelegate();

    fw::Param& P(int index) { return params_[static_cast<std::size_t>(index)]; }
    // Sets a parameter's plain value without recording an edit.
    void SetPlain(int index, double plain) { P(index).Set(plain); }

    std::vector<Edit> edits;
    // The edits as text, e.g. "B6 P6=1 E6".
    std::string EditLog() const;
    int Count(Edit::Kind kind, int param = -1) const;
    void ClearEdits() { edits.clear(); }

    // Window: ConstrainWindowSize answers `constrain` when set (else accepts
    // everything); calls are recorded.
    std::function<bool(int&, int&)> constrain;
    std::vector<std::pair<int, int>> constrainCalls;
    std::vector<std::pair<int, int>> hostResizes;
    fw::EditorLink* attached = nullptr;

    int NParams() const override { return static_cast<int>(params_.size()); }
    std::string ParamName(int index) const override;
    std::string ParamLabel(int index) const override;
    double ParamMin(int index) const override;
    double ParamMax(int index) const override;
    double ParamDefault(int index) const override;
    double ParamStep(int index) const override;
    bool ParamStepped(int index) const override;
    int ParamNumDisplayTexts(int index) const override;
    std::string ParamDisplayTextAt(int index, int valueIndex) const override;
    double ParamValue(int index) const override;
    double ParamToNormalized(int index, double plain) const override;
    double ParamFromNormalized(int index, double normalized) const override;
    std::string ParamDisplayText(int index, double normalized) const override;
    bool ParamTextToValue(int index, std::string_view text, double& plain) const override;
    void BeginEditFromUi(int index) override;
    void SetParameterFromUi(int index, double normalized) override;
    void EndEditFromUi(int index) override;
    bool ConstrainWindowSize(int& width, int& height) override;
    void HostWindowResized(int width, int height) override;
    int EditorWidth() const override { return editorWidth_; }
    int EditorHeight() const override { return editorHeight_; }
    void SetEditorSize(int width, int height) override;
    void AttachEditor(fw::EditorLink* editor) override { attached = editor; }
    void DetachEditor() override { attached = nullptr; }

private:
    const fw::Param* Get(int index) const;

    std::vector<fw::Param> params_;
    int editorWidth_ = 0;
    int editorHeight_ = 0;
};

}  // namespace morvelt::testing
