#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/mouse.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/text_style.h"

namespace morvelt::fw {

class Canvas;
class EditorDelegate;
class Graphics;
class PopupMenu;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoTag = -1;
// "Every value slot" for SetDirty and SetValueToDefault.
inline constexpr int kAllSlots = -1;

// The base of every editor control: a rectangle, value slots, flags, and
// the hooks the graphics context calls. Lives on the UI thread.
//
// Value slots: a control has one or more slots, each a normalised value
// (0..1 for a parameter) and an optional binding to a parameter index. The
// graphics context keeps bound slots in step with their parameters
// (SetValueFromDelegate) and, for a press on the control, opens a host edit
// gesture for every bound parameter at mouse-down and closes it at
// mouse-up. Bindings can change at any time (SetParamIdx); every lookup by
// parameter reads the current bindings. SetValue stores the value as given
// (no clamping; a value above 1 reaches the control's Draw), except that a
// non-finite value is ignored.
//
// Dirty and notify: SetDirty(false) only asks for a redraw ("mark dirty");
// SetDirty(true) also "notifies": it sends each bound slot's value (or the
// one slot given) to the plug-in as a UI edit, refreshes the other
// controls bound to that parameter and runs the action callback.
//
// Mouse: the graphics context offers events to the topmost control that is
// visible, does not ignore the mouse and whose IsHitOverOthers is true,
// else to the topmost such control whose IsHit is true. Coordinates
// are editor units; drag deltas too.
class Control {
public:
    using ActionFunc = std::function<void(Control&)>;

    explicit Control(const Rect& bounds, int paramIdx = kNoParameter, ActionFunc action = nullptr);
    Control(const Rect& bounds, const std::vector<int>& paramIdxs, ActionFunc action = nullptr);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // ----- drawing -----
    virtual void Draw(Canvas& canvas) = 0;
    // Polled on every frame for every control; the default answers the
    // dirty flag. An override may poll state and answer true to redraw.
    virtual bool IsDirty() { return dirty_; }
    void ClearDirty() noexcept { dirty_ = false; }

    // ----- mouse -----
    virtual void OnMouseDown(float x, float y, const MouseMod& mod);
    virtual void OnMouseUp(float x, float y, const MouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dx, float dy, const MouseMod& mod);
    // A second left press soon after the first on the same control, in place
    // of its OnMouseDown. The default treats it as one more press.
    virtual void OnMouseDblClick(float x, float y, const MouseMod& mod);
    // Every pointer motion over the control while no button is held. The
    // base sets the mouse-over flag (redraw on a change).
    virtual void OnMouseOver(float x, float y, const MouseMod& mod);
    // The pointer left the control (or the window). The base clears the
    // flag (redraw on a change).
    virtual void OnMouseOut();
    virtual void OnMouseWheel(float x, float y, const MouseMod& mod, float delta);
    // Default: inside the target rectangle.
    virtual bool IsHit(float x, float y) const;
    // Points where this control takes the pointer even under controls
    // attached after it (a slider's handle under an overlapping knob or
    // caption). Asked before IsHit, of every control; default: none.
    virtual bool IsHitOverOthers(float x, float y) const;
    // The value slot a point refers to (the right-click host menu asks it);
    // default 0, or -1 when the control has no slot.
    virtual int GetValIdxForPos(float x, float y) const;

    // ----- results of pop-ups and messages -----
    // A pop-up menu this control opened closed: `menu` is the (sub)menu in
    // which an item was chosen, or null when it was dismissed.
    virtual void OnPopupMenuSelection(PopupMenu* menu, int valIdx);
    // A text entry this control opened closed: the text, or null when it was
    // cancelled.
    virtual void OnTextEntryCompletion(const char* text, int valIdx);
    // A message from the plug-in, addressed by the control's tag.
    virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* data);
    // The rectangle changed.
    virtual void OnResize();
    // Attached to a graphics context (GetUI() and GetDelegate() are set).
    virtual void OnAttached();

    // ----- values -----
    int NVals() const noexcept { return static_cast<int>(slots_.size()); }
    double GetValue(int valIdx = 0) const noexcept;
    void SetValue(double value, int valIdx = 0) noexcept;
    // The plug-in (or the host) set the value: stores it and marks dirty when
    // it differs; never notifies.
    virtual void SetValueFromDelegate(double value, int valIdx = 0);
    int GetParamIdx(int valIdx = 0) const noexcept;
    void SetParamIdx(int paramIdx, int valIdx = 0) noexcept;
    // The first slot bound to the parameter, or -1.
    int LinkedToParam(int paramIdx) const noexcept;
    // Appends a slot; returns its index.
    int AddValueSlot(int paramIdx = kNoParameter, double value = 0.0);
    // Bound slot(s) take their parameter's default (normalised). Unbound
    // slots keep their value. No notification.
    void SetValueToDefault(int valIdx = kAllSlots);

    // ----- dirty / notify -----
    void SetDirty(bool triggerAction, int valIdx = kAllSlots);

    // ----- geometry -----
    const Rect& GetRect() const noexcept { return rect_; }          // where it draws
    const Rect& GetTargetRect() const noexcept { return target_; }  // where it is hit
    // Sets both rectangles, clears the mouse-over flag and calls OnResize.
    void SetTargetAndDrawRects(const Rect& r);

    // ----- flags -----
    void Hide(bool hide);
    bool IsHidden() const noexcept { return hidden_; }
    void SetIgnoreMouse(bool ignore) noexcept { ignoreMouse_ = ignore; }
    bool GetIgnoreMouse() const noexcept { return ignoreMouse_; }
    // A disabled control takes no mouse input and draws at half opacity
    // (its blend).
    void SetDisabled(bool disabled);
    bool IsDisabled() const noexcept { return disabled_; }
    bool GetMouseIsOver() const noexcept { return mouseIsOver_; }
    void SetMouseIsOver(bool over);

    // ----- identity and links -----
    int GetTag() const noexcept { return tag_; }
    const std::string& GetGroup() const noexcept { return group_; }
    Graphics* GetUI() const noexcept { return ui_; }
    EditorDelegate* GetDelegate() const noexcept { return delegate_; }

    // ----- look and behaviour -----
    const Blend& GetBlend() const noexcept { return blend_; }
    Blend* BlendPtr() noexcept { return &blend_; }
    virtual void SetText(const TextStyle& style);
    const TextStyle& GetText() const noexcept { return text_; }
    void SetActionFunction(ActionFunc action) { action_ = std::move(action); }
    const ActionFunc& GetActionFunction() const noexcept { return action_; }
    // Maximum length of a text entry this control opens, in code points.
    void SetTextEntryLength(int length) noexcept { textEntryLength_ = length; }
    int GetTextEntryLength() const noexcept { return textEntryLength_; }

    // ----- edits (through the graphics context's gesture bookkeeping) -----
    // Opens / closes a host edit gesture for a parameter, and sends one value
    // as a UI edit. For controls that edit a parameter outside the gesture
    // the context opens for their bound slots (menus, typed entries).
    void BeginParameterEdit(int paramIdx);
    void SendParameterValue(int paramIdx, double normalized);
    void EndParameterEdit(int paramIdx);
    // One complete edit: begin, send `normalized`, end; slot `valIdx`
    // (when >= 0) then shows the value the parameter took.
    void ApplyParameterValue(int paramIdx, double normalized, int valIdx);
    // Reads `text` with the parameter's own text reading and applies it as
    // ApplyParameterValue does; false (nothing sent) when it is no value.
    bool ApplyParameterText(int paramIdx, const char* text, int valIdx);

    // For the graphics context.
    void AttachTo(Graphics* ui, EditorDelegate* delegate, int tag, std::string group);
    void Detach() noexcept;

protected:
    Blend blend_;
    TextStyle text_;

private:
    struct Slot {
        int paramIdx;
        double value;
    };

    Rect rect_;
    Rect target_;
    std::vector<Slot> slots_;
    ActionFunc action_;
    Graphics* ui_ = nullptr;
    EditorDelegate* delegate_ = nullptr;
    int tag_ = kNoTag;
    std::string group_;
    int textEntryLength_ = 80;
    bool dirty_ = true;
    bool hidden_ = false;
    bool ignoreMouse_ = false;
    bool disabled_ = false;
    bool mouseIsOver_ = false;
};

}  // namespace morvelt::fw
