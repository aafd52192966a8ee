/*
 * Sizes the parameter list by `ParameterIndex::Count` and has the plug-in's shared declaration
 * fill it through references to its elements; an index that `ValidParam` rejects reads as null,
 * and a UI edit to it is dropped.
 */
#include "tools/editor-shot/demo_delegate.h"

#include "plugin/configuration.h"

namespace morvelt::demo {

DemoDelegate::DemoDelegate() : params_(ToIndex(ParameterIndex::Count)) {
    DeclareParameters([this](ParameterIndex index) -> fw::Param& { return P(ToIndex(index)); });
}

const fw::Param* DemoDelegate::Get(int index) const {
    return ValidParam(index) ? &params_[static_cast<std::size_t>(index)] : nullptr;
}

void DemoDelegate::SetParameterFromUi(int index, double normalized) {
    if (ValidParam(index)) P(index).SetNormalized(normalized);
}

void DemoDelegate::SetEditorSize(int width, int height) {
    editorWidth_ = width;
    editorHeight_ = height;
}

}  // namespace morvelt::demo
