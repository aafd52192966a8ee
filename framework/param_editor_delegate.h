#pragma once

#include "framework/graphics/editor_delegate.h"
#include "framework/param.h"

#include <string>
#include <string_view>

namespace morvelt::fw {

// The parameter side of an EditorDelegate answered from the framework's own
// Param objects: a subclass says which Param stands at an index (nullptr for
// none) and every query reads it, with a neutral answer (empty text, 0, false)
// for an index that names no parameter. Called on the UI thread; the reads
// are lock-free (see Param).
class ParamEditorDelegate : public EditorDelegate {
public:
    // The parameter at index, or nullptr when there is none.
    virtual const Param* EditorParam(int index) const = 0;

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
};

}  // namespace morvelt::fw
