/*
 * Holds a control's rectangles, value slots and flags, and carries its edits to the plug-in.
 * Several hooks are empty defaults for derived controls to override. Values flow two ways:
 * SetValueFromDelegate stores an incoming value and at most asks for a redraw, while
 * SetDirty(true) sends slot values out and then runs the action. The edit methods go through ui_
 * when there is a graphics context, else straight to delegate_, so they send nothing before
 * AttachTo or after Detach.
 */
#include "framework/graphics/control.h"

#include <cmath>

#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::fw {

// The one slot exists even when paramIdx is kNoParameter, so an unbound control still has a value.
// It starts at 0.0; Graphics::Attach loads the parameter's value into a bound slot.
Control::Control(const Rect& bounds, int paramIdx, ActionFunc action)
    : rect_(bounds), target_(bounds), slots_{{paramIdx, 0.0}}, action_(std::move(action)) {}

Control::Control(const Rect& bounds, const std::vector<int>& paramIdxs, ActionFunc action)
    : rect_(bounds), target_(bounds), action_(std::move(action)) {
    slots_.reserve(paramIdxs.size());
    for (int p : paramIdxs) slots_.push_back({p, 0.0});
}

Control::~Control() = default;

void Control::OnMouseDown(float, float, const MouseMod&) {}
void Control::OnMouseUp(float, float, const MouseMod&) {}
void Control::OnMouseDrag(float, float, float, float, const MouseMod&) {}
// The call is virtual, so a derived OnMouseDown runs for the second press too.
void Control::OnMouseDblClick(float x, float y, const MouseMod& mod) { OnMouseDown(x, y, mod); }
void Control::OnMouseOver(float, float, const MouseMod&) { SetMouseIsOver(true); }
void Control::OnMouseOut() { SetMouseIsOver(false); }
void Control::OnMouseWheel(float, float, const MouseMod&, float) {}

bool Control::IsHit(float x, float y) const { return target_.Contains(x, y); }

bool Control::IsHitOverOthers(float, float) const { return false; }

// GetParamIdx turns the -1 into kNoParameter, so a right click on a control without slots finds no
// parameter for the host menu.
int Control::GetValIdxForPos(float, float) const { return slots_.empty() ? -1 : 0; }

void Control::OnPopupMenuSelection(PopupMenu*, int) {}
void Control::OnTextEntryCompletion(const char*, int) {}
void Control::OnMsgFromDelegate(int, int, const void*) {}
void Control::OnResize() {}
void Control::OnAttached() {}

double Control::GetValue(int valIdx) const noexcept {
    if (valIdx < 0 || valIdx >= NVals()) return 0.0;
    return slots_[static_cast<std::size_t>(valIdx)].value;
}

void Control::SetValue(double value, int valIdx) noexcept {
    if (valIdx < 0 || valIdx >= NVals() || !std::isfinite(value)) return;
    slots_[static_cast<std::size_t>(valIdx)].value = value;
}

void Control::SetValueFromDelegate(double value, int valIdx) {
    // Both tests must come before the comparison: NaN differs from every number, and GetValue
    // answers 0.0 for a bad index, so either could ask for a redraw with nothing stored.
    if (valIdx < 0 || valIdx >= NVals() || !std::isfinite(value)) return;
    if (GetValue(valIdx) != value) {
        SetValue(value, valIdx);
        SetDirty(false);
    }
}

int Control::GetParamIdx(int valIdx) const noexcept {
    if (valIdx < 0 || valIdx >= NVals()) return kNoParameter;
    return slots_[static_cast<std::size_t>(valIdx)].paramIdx;
}

// Changes only the binding: the slot keeps its value and no gesture opens or closes.
// Graphics::RebindParam also moves the gestures of a press in progress.
void Control::SetParamIdx(int paramIdx, int valIdx) noexcept {
    if (valIdx < 0 || valIdx >= NVals()) return;
    slots_[static_cast<std::size_t>(valIdx)].paramIdx = paramIdx < 0 ? kNoParameter : paramIdx;
}

int Control::LinkedToParam(int paramIdx) const noexcept {
    // Unbound slots hold -1, so a negative index would otherwise match the first of them.
    if (paramIdx < 0) return -1;
    for (int i = 0; i < NVals(); ++i) {
        if (slots_[static_cast<std::size_t>(i)].paramIdx == paramIdx) return i;
    }
    return -1;
}

int Control::AddValueSlot(int paramIdx, double value) {
    slots_.push_back({paramIdx < 0 ? kNoParameter : paramIdx, std::isfinite(value) ? value : 0.0});
    return NVals() - 1;
}

void Control::SetValueToDefault(int valIdx) {
    if (!delegate_) return;
    for (int i = 0; i < NVals(); ++i) {
        if (valIdx != kAllSlots && i != valIdx) continue;
        const int p = GetParamIdx(i);
        // Only stores the default; a caller that wants it drawn or sent calls SetDirty afterwards.
        if (p >= 0 && delegate_->ValidParam(p)) SetValue(delegate_->ParamDefaultNormalized(p), i);
    }
}

void Control::SetDirty(bool triggerAction, int valIdx) {
    dirty_ = true;
    if (!triggerAction) return;
    for (int i = 0; i < NVals(); ++i) {
        if (valIdx != kAllSlots && i != valIdx) continue;
        const int p = GetParamIdx(i);
        if (p >= 0) SendParameterValue(p, GetValue(i));
    }
    // Runs once per call, after the values are sent, even when no slot is bound.
    if (action_) action_(*this);
}

void Control::SetTargetAndDrawRects(const Rect& r) {
    rect_ = r;
    target_ = r;
    // Written directly, because the SetDirty below asks for the redraw anyway.
    mouseIsOver_ = false;
    OnResize();
    SetDirty(false);
}

void Control::Hide(bool hide) {
    if (hidden_ != hide) {
        hidden_ = hide;
        SetDirty(false);
    }
}

void Control::SetDisabled(bool disabled) {
    if (disabled_ != disabled) {
        disabled_ = disabled;
        blend_.weight = disabled ? 0.5f : 1.f;
        SetDirty(false);
    }
}

void Control::SetMouseIsOver(bool over) {
    if (mouseIsOver_ != over) {
        mouseIsOver_ = over;
        SetDirty(false);
    }
}

void Control::SetText(const TextStyle& style) {
    text_ = style;
    SetDirty(false);
}

void Control::BeginParameterEdit(int paramIdx) {
    // The graphics context counts nested gestures per parameter. The direct route does not, so
    // there each begin reaches the delegate.
    if (ui_) {
        ui_->BeginParameterEdit(paramIdx);
    } else if (delegate_ && delegate_->ValidParam(paramIdx)) {
        delegate_->BeginEditFromUi(paramIdx);
    }
}

void Control::SendParameterValue(int paramIdx, double normalized) {
    if (ui_) {
        ui_->SendParameterValueFromUi(paramIdx, normalized, this);
    } else if (delegate_ && delegate_->ValidParam(paramIdx)) {
        delegate_->SetParameterFromUi(paramIdx, normalized);
    }
}

void Control::EndParameterEdit(int paramIdx) {
    if (ui_) {
        ui_->EndParameterEdit(paramIdx);
    } else if (delegate_ && delegate_->ValidParam(paramIdx)) {
        delegate_->EndEditFromUi(paramIdx);
    }
}

void Control::ApplyParameterValue(int paramIdx, double normalized, int valIdx) {
    if (!delegate_ || !delegate_->ValidParam(paramIdx) || !std::isfinite(normalized)) return;
    BeginParameterEdit(paramIdx);
    SendParameterValue(paramIdx, normalized);
    EndParameterEdit(paramIdx);
    // delegate_ is tested again because the edit may have removed this control, and Detach clears
    // the pointer. The value is read back since the context skips the sender when it updates bound
    // controls: if 0.6 was sent and the parameter settled on 0.5, the slot takes 0.5 here.
    if (valIdx >= 0 && delegate_) SetValue(delegate_->ParamNormalized(paramIdx), valIdx);
    SetDirty(false);
}

bool Control::ApplyParameterText(int paramIdx, const char* text, int valIdx) {
    double plain = 0.0;
    if (!text || !delegate_ || !delegate_->ValidParam(paramIdx)) return false;
    if (!delegate_->ParamTextToValue(paramIdx, text, plain) || !std::isfinite(plain)) return false;
    ApplyParameterValue(paramIdx, delegate_->ParamToNormalized(paramIdx, plain), valIdx);
    return true;
}

void Control::AttachTo(Graphics* ui, EditorDelegate* delegate, int tag, std::string group) {
    ui_ = ui;
    delegate_ = delegate;
    tag_ = tag;
    group_ = std::move(group);
}

// Tag, group, slots and action stay as they were.
void Control::Detach() noexcept {
    ui_ = nullptr;
    delegate_ = nullptr;
}

}  // namespace morvelt::fw
