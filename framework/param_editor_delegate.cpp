/*
 * Answers the editor's questions about a parameter from the Param that stands at the given index.
 * Each method gets that Param from the virtual EditorParam and hands it with a small lambda to
 * Read, which runs the lambda or returns the neutral value passed beside it. Nothing is cached, so
 * each answer reflects the Param at the time of the call.
 */
#include "framework/param_editor_delegate.h"

namespace morvelt::fw {

namespace {

// f(parameter) for a known parameter, else `none`.
template <typename R, typename F>
R Read(const Param* p, R none, F f) {
    // R is deduced from `none` alone and the result is converted to it, so the 0.0 in the calls
    // below matters: with a plain 0, a step of 0.5 would come back as 0.
    return p != nullptr ? R(f(*p)) : none;
}

}  // namespace

std::string ParamEditorDelegate::ParamName(int i) const {
    return Read(EditorParam(i), std::string(), [](const Param& p) { return p.Name(); });
}
std::string ParamEditorDelegate::ParamLabel(int i) const {
    return Read(EditorParam(i), std::string(), [](const Param& p) { return p.Label(); });
}
double ParamEditorDelegate::ParamMin(int i) const {
    return Read(EditorParam(i), 0.0, [](const Param& p) { return p.Min(); });
}
double ParamEditorDelegate::ParamMax(int i) const {
    return Read(EditorParam(i), 0.0, [](const Param& p) { return p.Max(); });
}
double ParamEditorDelegate::ParamDefault(int i) const {
    return Read(EditorParam(i), 0.0, [](const Param& p) { return p.Default(); });
}
double ParamEditorDelegate::ParamStep(int i) const {
    return Read(EditorParam(i), 0.0, [](const Param& p) { return p.Step(); });
}
bool ParamEditorDelegate::ParamStepped(int i) const {
    return Read(EditorParam(i), false, [](const Param& p) { return p.Stepped(); });
}
int ParamEditorDelegate::ParamNumDisplayTexts(int i) const {
    // A switch is stepped but not a list, so it reports 0 here.
    return Read(EditorParam(i), 0, [](const Param& p) { return p.IsList() ? p.NumDisplayTexts() : 0; });
}
std::string ParamEditorDelegate::ParamDisplayTextAt(int i, int valueIndex) const {
    return Read(EditorParam(i), std::string(), [valueIndex](const Param& p) { return p.DisplayTextAt(valueIndex); });
}
double ParamEditorDelegate::ParamValue(int i) const {
    return Read(EditorParam(i), 0.0, [](const Param& p) { return p.Value(); });
}
double ParamEditorDelegate::ParamToNormalized(int i, double plain) const {
    return Read(EditorParam(i), 0.0, [plain](const Param& p) { return p.ToNormalized(plain); });
}
double ParamEditorDelegate::ParamFromNormalized(int i, double normalized) const {
    return Read(EditorParam(i), 0.0, [normalized](const Param& p) { return p.FromNormalized(normalized); });
}
std::string ParamEditorDelegate::ParamDisplayText(int i, double normalized) const {
    // DisplayText takes a plain value, so the normalised one is mapped first: on a linear 0..10
    // range, 0.35 becomes 3.5.
    return Read(EditorParam(i), std::string(),
                [normalized](const Param& p) { return p.DisplayText(p.FromNormalized(normalized)); });
}
bool ParamEditorDelegate::ParamTextToValue(int i, std::string_view text, double& plain) const {
    // Only parses and leaves the parameter as it is. For an unknown index the lambda never runs,
    // so `plain` is untouched.
    return Read(EditorParam(i), false, [&](const Param& p) { return p.TextToValue(text, plain); });
}

}  // namespace morvelt::fw
