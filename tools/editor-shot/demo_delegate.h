#pragma once

#include <vector>

#include "framework/graphics/editor_delegate.h"
#include "framework/param.h"

namespace morvelt::demo {

// A stand-in for the plug-in behind an editor that has no plug-in: the
// product's 24 parameters (names, ranges, mappings, display texts) on the
// framework's own parameter class, edits applied to them and otherwise
// dropped, every window size accepted. For the screenshot tool and as the
// base of the tests' recording delegate.
class DemoDelegate : public fw::EditorDelegate {
public:
    DemoDelegate();

    fw::Param& P(int index) { return params_[static_cast<std::size_t>(index)]; }
    // Sets a parameter's plain value.
    void SetPlain(int index, double plain) { P(index).Set(plain); }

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
