#pragma once

#include <vector>

#include "framework/param.h"
#include "framework/param_editor_delegate.h"

namespace morvelt::demo {

// A stand-in for the plug-in behind an editor that has no plug-in: the
// product's 24 parameters (names, ranges, mappings, display texts) on the
// framework's own parameter class, edits applied to them and otherwise
// dropped, every window size accepted. For the screenshot tool and as the
// base of the tests' recording delegate.
class DemoDelegate : public fw::ParamEditorDelegate {
public:
    DemoDelegate();

    fw::Param& P(int index) { return params_[static_cast<std::size_t>(index)]; }
    // Sets a parameter's plain value.
    void SetPlain(int index, double plain) { P(index).Set(plain); }

    int NParams() const override { return static_cast<int>(params_.size()); }
    const fw::Param* EditorParam(int index) const override { return Get(index); }
    void BeginEditFromUi(int) override {}
    void SetParameterFromUi(int index, double normalized) override;
    void EndEditFromUi(int) override {}
    bool ConstrainWindowSize(int&, int&) override { return true; }
    void HostWindowResized(int, int) override {}
    int EditorWidth() const override { return editorWidth_; }
    int EditorHeight() const override { return editorHeight_; }
    void SetEditorSize(int width, int height) override;
    void AttachEditor(fw::EditorLink*) override {}
    void DetachEditor() override {}

private:
    const fw::Param* Get(int index) const;

    std::vector<fw::Param> params_;
    int editorWidth_ = 0;
    int editorHeight_ = 0;
};

}  // namespace morvelt::demo
