#pragma once

#include <string>
#include <string_view>

namespace Steinberg {
class FUnknown;
}

namespace morvelt::fw {

class EditorLink;

// The plug-in as the editor toolkit sees it: the only way controls, the
// graphics context and the editor view reach the plug-in. The plug-in base
// implements it.
//
// Parameters are addressed by index 0 .. NParams() - 1. "Plain" values are
// in the parameter's own units (dB, Hz); "normalised" values are the host's
// 0..1. A call with an index out of range returns a neutral value (0, "",
// false) and changes nothing.
//
// Threads: every call comes from the host's UI thread.
class EditorDelegate {
public:
    virtual ~EditorDelegate() = default;

    // --- parameter description ---
    virtual int NParams() const = 0;
    virtual std::string ParamName(int index) const = 0;
    // The unit ("dB", "Hz", "%"); may be empty.
    virtual std::string ParamLabel(int index) const = 0;
    virtual double ParamMin(int index) const = 0;
    virtual double ParamMax(int index) const = 0;
    virtual double ParamDefault(int index) const = 0;  // plain
    virtual double ParamStep(int index) const = 0;
    // Switches and enumerations: values are whole steps.
    virtual bool ParamStepped(int index) const = 0;
    // Display texts of the values of an enumeration (0 for other kinds).
    virtual int ParamNumDisplayTexts(int index) const = 0;
    virtual std::string ParamDisplayTextAt(int index, int valueIndex) const = 0;

    // --- values and mappings ---
    // The current plain value.
    virtual double ParamValue(int index) const = 0;
    virtual double ParamToNormalized(int index, double plain) const = 0;
    virtual double ParamFromNormalized(int index, double normalized) const = 0;
    // The text shown for a normalised value, without the unit.
    virtual std::string ParamDisplayText(int index, double normalized) const = 0;
    // Reads a typed text as a plain value (constrained to the parameter);
    // false when it is no value of the parameter.
    virtual bool ParamTextToValue(int index, std::string_view text, double& plain) const = 0;

    // --- edits from the editor: one gesture = begin, values, end ---
    virtual void BeginEditFromUi(int index) = 0;
    // Sets the parameter, tells the host and runs the plug-in's UI-side
    // change notification.
    virtual void SetParameterFromUi(int index, double normalized) = 0;
    virtual void EndEditFromUi(int index) = 0;

    // --- the editor window ---
    // Corrects a proposed window size in physical pixels; true when it
    // needed no change.
    virtual bool ConstrainWindowSize(int& width, int& height) = 0;
    // The host resized the window to this size (physical pixels). The
    // plug-in follows with Graphics::Resize(..., false) when the draw scale
    // should change.
    virtual void HostWindowResized(int width, int height) = 0;
    // The size the editor opens with (physical pixels; 0 when unknown) and
    // its update.
    virtual int EditorWidth() const = 0;
    virtual int EditorHeight() const = 0;
    virtual void SetEditorSize(int width, int height) = 0;
    // The open editor, from its opening until just before it closes.
    virtual void AttachEditor(EditorLink* editor) = 0;
    virtual void DetachEditor() = 0;
    // The open editor's draw or screen scale changed (UI thread), so that
    // the plug-in can answer from other threads without touching the editor.
    virtual void EditorScalesChanged(float /*drawScale*/, float /*screenScale*/) {}

    // --- host ---
    // The host's component handler (for its parameter context menu), or
    // null.
    virtual Steinberg::FUnknown* HostComponentHandler() const { return nullptr; }

    // --- conveniences over the above ---
    double ParamNormalized(int index) const { return ParamToNormalized(index, ParamValue(index)); }
    double ParamDefaultNormalized(int index) const { return ParamToNormalized(index, ParamDefault(index)); }
    bool ValidParam(int index) const { return index >= 0 && index < NParams(); }
    // The display text followed by a space and the unit (when there is one).
    std::string ParamDisplayTextWithLabel(int index, double normalized) const {
        std::string text = ParamDisplayText(index, normalized);
        const std::string unit = ParamLabel(index);
        if (!unit.empty()) text += " " + unit;
        return text;
    }
};

}  // namespace morvelt::fw
