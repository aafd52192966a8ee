/*
 * Runs an open editor: it owns the controls in drawing order, turns pointer positions in device
 * pixels into editor units, picks the control that receives them, and passes parameter values
 * between controls and the plug-in. A press captures one control and opens a gesture for each
 * distinct parameter bound to it; FinishPress ends what is still open. Calls into controls are
 * bracketed by BeginDispatch and EndDispatch, so a control removed by its own handler stays alive
 * in graveyard_ until the outermost bracket ends. OnFrame reports whether a redraw is due, and
 * Draw paints and clears the flags.
 */
#include "framework/graphics/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/embedded_resource.h"
#include "framework/graphics/graphics_platform.h"
#include "framework/graphics/open_url.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/ui_thread.h"

namespace morvelt::fw {
namespace {

// Scales are used as divisors, so zero, negative, infinite and NaN values are all turned away.
bool ValidScale(float s) { return std::isfinite(s) && s > 0.f; }

}  // namespace

Graphics::Graphics(EditorDelegate* delegate, int width, int height, int fps, float drawScale)
    : delegate_(delegate),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      fps_(fps > 0 ? fps : 60),
      drawScale_(ValidScale(drawScale) ? drawScale : 1.f),
      urlOpener_(&OpenUrlInBrowser) {
    MarkUiThread();
    if (delegate_) gestureDepth_.assign(static_cast<std::size_t>(std::max(0, delegate_->NParams())), 0);
    // Measuring text needs a Cairo context but no pixels, so a surface of 1 by 1 is enough. It
    // lets MeasureText work before anything is drawn.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    measureSurface_ = surface;
    measureContext_ = cr;
    measureCanvas_ = std::make_unique<CairoCanvas>(cr, fonts_, 1.f);
}

Graphics::~Graphics() {
    Close();
    // Close empties the graveyard only when its own dispatch is the outermost one. The order below
    // matters as well: the canvas uses the context, and the context draws on the surface, so they
    // go in that order.
    graveyard_.clear();
    measureCanvas_.reset();
    cairo_destroy(static_cast<cairo_t*>(measureContext_));
    cairo_surface_destroy(static_cast<cairo_surface_t*>(measureSurface_));
}

// ----- geometry and scale -----

int Graphics::WindowWidth() const noexcept {
    // Rounds to the nearest pixel, halves upwards: 333 units at draw scale 1.5 and screen scale 1
    // are 499.5, so 500 pixels.
    return static_cast<int>(std::lround(static_cast<double>(width_) * drawScale_ * screenScale_));
}

int Graphics::WindowHeight() const noexcept {
    return static_cast<int>(std::lround(static_cast<double>(height_) * drawScale_ * screenScale_));
}

void Graphics::SetScreenScale(float scale) {
    if (!ValidScale(scale) || scale == screenScale_) return;
    screenScale_ = scale;
    if (delegate_) delegate_->EditorScalesChanged(drawScale_, screenScale_);
    SetAllControlsDirty();
}

void Graphics::Resize(int width, int height, float drawScale, bool resizeWindow) {
    if (!ValidScale(drawScale)) return;
    // A width or height of zero or less keeps the current one, so a caller can change the scale
    // alone.
    if (width > 0) width_ = width;
    if (height > 0) height_ = height;
    if (resizeWindow) {
        int w = static_cast<int>(std::lround(static_cast<double>(width_) * drawScale * screenScale_));
        int h = static_cast<int>(std::lround(static_cast<double>(height_) * drawScale * screenScale_));
        // The smaller ratio wins, so the whole editor fits the corrected window. Example: 800 by
        // 600 units at draw scale 2 and screen scale 1 ask for 1600 by 1200; if the plug-in allows
        // 1200 by 1200, the ratios are 2 and 1.5, and the draw scale becomes 1.5.
        if (delegate_ && !delegate_->ConstrainWindowSize(w, h)) {
            // The plug-in corrected the size: the scale follows what it allows.
            const float s = std::min(static_cast<float>(h) / (screenScale_ * static_cast<float>(height_)),
                                     static_cast<float>(w) / (screenScale_ * static_cast<float>(width_)));
            if (ValidScale(s)) drawScale = s;
        }
        // The new scale is in place before the request, so code that the request calls back into
        // reads it. A refused request puts the old scale back.
        const float previous = drawScale_;
        drawScale_ = drawScale;
        if (platform_ && !platform_->RequestWindowSize(w, h)) drawScale_ = previous;
    } else {
        drawScale_ = drawScale;
    }
    if (delegate_) delegate_->EditorScalesChanged(drawScale_, screenScale_);
    SetAllControlsDirty();
}

// ----- resources -----

bool Graphics::LoadFont(const std::string& name, const std::string& resourceName) {
    const bool ok = fonts_.Load(name, resourceName);
    // Text whose font name was unknown has been drawn with a fallback face, and may look different
    // now that the name is found.
    if (ok) SetAllControlsDirty();
    return ok;
}

Svg Graphics::LoadSvg(const std::string& resourceName, const std::string& units, float dpi) {
    const ResourceBytes bytes = FindEmbeddedResource(resourceName);
    if (!bytes.Found()) return Svg();
    // Lengths in pixels are independent of the resolution; other units are
    // converted at `dpi`.
    const float effectiveDpi = (units == "px" || !(dpi > 0.f)) ? 72.f : dpi;
    return Svg::FromMemory(std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.size), effectiveDpi);
}

float Graphics::MeasureText(const TextStyle& style, std::string_view text, Rect& bounds) {
    Canvas* measurer = measureOverride_ ? measureOverride_ : measureCanvas_.get();
    return measurer->MeasureText(style, text, bounds);
}

// ----- control list -----

void Graphics::Attach(std::unique_ptr<Control> control, int tag, const std::string& group) {
    // The links are set before the values are loaded, and both before OnAttached, so that hook can
    // already use the context and read the parameters' values. Loading uses SetValue, which sends
    // nothing back. The control goes to the end of the list and so is drawn last and hit first.
    if (!control) return;
    Control* c = control.get();
    c->AttachTo(this, delegate_, tag, group);
    controls_.push_back(std::move(control));
    for (int i = 0; i < c->NVals(); ++i) {
        const int p = c->GetParamIdx(i);
        if (ValidParam(p)) c->SetValue(delegate_->ParamNormalized(p), i);
    }
    c->OnAttached();
    c->SetDirty(false);
}

Control* Graphics::AttachPanelBackground(const Color& color) {
    auto panel = std::make_unique<PanelControl>(GetBounds(), color);
    Control* c = panel.get();
    c->AttachTo(this, delegate_, kNoTag, std::string());
    // At the front the panel is drawn first and hit last. The indices of controls already attached
    // go up by one; pointers to them stay valid.
    controls_.insert(controls_.begin(), std::move(panel));
    c->OnAttached();
    c->SetDirty(false);
    return c;
}

Control* Graphics::GetControl(int index) const noexcept {
    if (index < 0 || index >= NControls()) return nullptr;
    return controls_[static_cast<std::size_t>(index)].get();
}

Control* Graphics::GetControlWithTag(int tag) const noexcept {
    // Untagged controls all carry kNoTag, so searching for it would return an arbitrary one. When
    // two controls share a tag, the earlier in the list is found.
    if (tag == kNoTag) return nullptr;
    for (const auto& c : controls_) {
        if (c->GetTag() == tag) return c.get();
    }
    return nullptr;
}

void Graphics::ForgetControl(const Control* control) {
    if (!control) return;
    // Clears the raw pointers that would dangle once the control is destroyed. pressGestures_ is
    // left alone: the press lasts until the button is released, and FinishPress then ends its
    // gestures without a control. Neither the pop-up nor the text entry reports back to the
    // departing control.
    if (captured_ == control) captured_ = nullptr;
    if (hovered_ == control) hovered_ = nullptr;
    if (lastPressControl_ == control) lastPressControl_ = nullptr;
    if (popup_.receiver == control) CancelPopup();
    if (entryReceiver_ == control) CancelTextEntry(false);
}

void Graphics::RemoveControl(Control* control) {
    auto it = std::find_if(controls_.begin(), controls_.end(),
                           [control](const std::unique_ptr<Control>& c) { return c.get() == control; });
    if (it == controls_.end()) return;
    ForgetControl(control);
    std::unique_ptr<Control> owned = std::move(*it);
    controls_.erase(it);
    owned->Detach();
    // One of this control's own methods may be on the call stack, so inside a dispatch its
    // destruction waits. Outside one, it is destroyed when this function returns.
    if (dispatchDepth_ > 0) graveyard_.push_back(std::move(owned));
    redrawAll_ = true;
}

void Graphics::RemoveAllControls() {
    for (const auto& c : controls_) ForgetControl(c.get());
    for (auto& c : controls_) {
        c->Detach();
        // The moved-from entries are null until the clear below; nothing between here and there
        // calls into a control.
        if (dispatchDepth_ > 0) graveyard_.push_back(std::move(c));
    }
    controls_.clear();
    redrawAll_ = true;
}

void Graphics::SetAllControlsDirty() {
    redrawAll_ = true;
    for (const auto& c : controls_) c->SetDirty(false);
}

void Graphics::ForControlWithParam(int paramIdx, const std::function<void(Control&, int)>& fn) {
    if (paramIdx < 0) return;
    BeginDispatch();
    // Index loop: fn may attach controls.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // The reference is to the control, not to the list entry, so it stays valid when fn
        // attaches controls and the vector reallocates. A control with two slots bound to the
        // parameter gets two calls.
        Control& c = *controls_[i];
        for (int slot = 0; slot < c.NVals(); ++slot) {
            if (c.GetParamIdx(slot) == paramIdx) fn(c, slot);
        }
    }
    EndDispatch();
}

void Graphics::ForAllControls(const std::function<void(Control&)>& fn) {
    BeginDispatch();
    for (std::size_t i = 0; i < controls_.size(); ++i) fn(*controls_[i]);
    EndDispatch();
}

void Graphics::EndDispatch() {
    // Dispatches nest: OnMouseUp calls OnMouseMove, taking the depth from 1 to 2 and back, and
    // only the return to 0 destroys the removed controls.
    if (--dispatchDepth_ == 0) graveyard_.clear();
}

// ----- plug-in -> editor -----

void Graphics::SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) {
    Control* c = GetControlWithTag(ctrlTag);
    if (!c) return;
    BeginDispatch();
    c->OnMsgFromDelegate(msgTag, dataSize < 0 ? 0 : dataSize, data);
    EndDispatch();
}

void Graphics::SendControlValue(int ctrlTag, double normalized) {
    Control* c = GetControlWithTag(ctrlTag);
    if (!c) return;
    BeginDispatch();
    c->SetValueFromDelegate(normalized, 0);
    EndDispatch();
}

void Graphics::SendParameterValue(int paramIdx, double normalized) {
    // SetValueFromDelegate does not notify, so a value coming from the plug-in is not sent back to
    // it.
    ForControlWithParam(paramIdx, [normalized](Control& c, int slot) { c.SetValueFromDelegate(normalized, slot); });
}

void Graphics::SendAllParameterValues() {
    if (!delegate_) return;
    ForAllControls([this](Control& c) {
        for (int slot = 0; slot < c.NVals(); ++slot) {
            const int p = c.GetParamIdx(slot);
            if (ValidParam(p)) c.SetValueFromDelegate(delegate_->ParamNormalized(p), slot);
        }
    });
}

// ----- edits -----

bool Graphics::ValidParam(int paramIdx) const { return delegate_ && delegate_->ValidParam(paramIdx); }

void Graphics::BeginParameterEdit(int paramIdx) {
    if (!ValidParam(paramIdx)) return;
    const auto p = static_cast<std::size_t>(paramIdx);
    // The plug-in may report more parameters now than it did at construction.
    if (p >= gestureDepth_.size()) gestureDepth_.resize(p + 1, 0);
    // Only the first of several nested begins reaches the plug-in. If a press has opened the
    // gesture and the control then calls ApplyParameterValue, the depth goes 1, 2, 1 and the host
    // sees a single gesture.
    if (gestureDepth_[p]++ == 0) delegate_->BeginEditFromUi(paramIdx);
}

void Graphics::EndParameterEdit(int paramIdx) {
    if (!ValidParam(paramIdx)) return;
    const auto p = static_cast<std::size_t>(paramIdx);
    if (p >= gestureDepth_.size() || gestureDepth_[p] == 0) return;  // nothing open: never an unmatched end
    if (--gestureDepth_[p] == 0) {
        delegate_->EndEditFromUi(paramIdx);
        // The control may have ended the gesture itself before the button came up. Marking the
        // entry closed keeps FinishPress from ending it a second time.
        for (PressGesture& g : pressGestures_) {
            if (g.paramIdx == paramIdx) g.open = false;
        }
    }
}

void Graphics::RebindParam(Control& control, int paramIdx, int valIdx) {
    const int old = control.GetParamIdx(valIdx);
    control.SetParamIdx(paramIdx, valIdx);
    // Gestures need moving only while this control is pressed; otherwise the next press reads the
    // new binding.
    if (captured_ != &control || old == paramIdx) return;
    bool oldStillBound = false;
    bool newAlreadyBound = false;
    // Another slot may share either parameter. With slots bound to 3 and 3, moving the first to 5
    // keeps the gesture of 3 open for the second slot and opens one for 5.
    for (int slot = 0; slot < control.NVals(); ++slot) {
        if (slot == valIdx) continue;
        oldStillBound = oldStillBound || control.GetParamIdx(slot) == old;
        newAlreadyBound = newAlreadyBound || control.GetParamIdx(slot) == paramIdx;
    }
    if (!oldStillBound) {
        const auto g = std::find_if(pressGestures_.begin(), pressGestures_.end(),
                                    [old](const PressGesture& pg) { return pg.paramIdx == old; });
        if (g != pressGestures_.end()) {
            // Read before the erase, which invalidates g.
            const bool open = g->open;
            pressGestures_.erase(g);
            if (open) EndParameterEdit(old);
        }
    }
    if (!newAlreadyBound && ValidParam(paramIdx)) {
        pressGestures_.push_back({paramIdx, true});
        BeginParameterEdit(paramIdx);
    }
}

void Graphics::SendParameterValueFromUi(int paramIdx, double normalized, const Control* sender) {
    if (!ValidParam(paramIdx) || !std::isfinite(normalized)) return;
    delegate_->SetParameterFromUi(paramIdx, normalized);
    // The plug-in may settle on another value than the one sent. If 0.6 becomes 0.5, the other
    // controls show 0.5, while the sender keeps its own 0.6, so a drag in progress is not
    // disturbed.
    const double actual = delegate_->ParamNormalized(paramIdx);
    ForControlWithParam(paramIdx, [sender, actual](Control& c, int slot) {
        if (&c != sender) c.SetValueFromDelegate(actual, slot);
    });
}

// ----- pop-ups -----

void Graphics::CreatePopupMenu(Control& receiver, PopupMenu& menu, const Rect& anchor, int valIdx) {
    // A menu still open counts as dismissed: its receiver hears null before the new one takes
    // over.
    if (popup_.receiver) PopupMenuClosed({});
    menu.SetChosenItemIdx(-1);
    // Keeps the addresses of both, so the menu must live until the pop-up closes. The state is
    // complete before ShowPopupMenu, so a choice reported within that call finds its receiver.
    popup_ = {&receiver, &menu, valIdx};
    if (captured_ || !pressGestures_.empty()) pressStolen_ = true;
    // The clicks that follow go to the menu: the next press on the control
    // starts a new click, not the second half of a double click.
    lastPressControl_ = nullptr;
    if (platform_) platform_->ShowPopupMenu(menu, anchor.Scaled(TotalScale()));
}

void Graphics::CancelPopup() {
    if (!popup_.receiver) return;
    // Cleared before the platform is told, so a PopupMenuClosed that results from the cancel finds
    // no receiver and the control hears nothing.
    popup_ = {};
    if (platform_) platform_->CancelPopupMenu();
}

void Graphics::PopupMenuClosed(const std::vector<int>& path) {
    if (!popup_.receiver) return;
    const PopupState state = popup_;
    // Cleared before the callback, which may open another menu.
    popup_ = {};
    PopupMenu* chosenIn = nullptr;
    if (!path.empty()) {
        PopupMenu* menu = state.menu;
        // The path holds one item index per menu level. With {2, 0}, item 2 is marked chosen in
        // the top menu, then item 0 in its submenu, and the receiver gets that submenu. An index
        // without an item, or a missing submenu before the last level, ends in null, the same as a
        // dismissal.
        for (std::size_t level = 0; menu && level < path.size(); ++level) {
            PopupMenu::Item* item = menu->GetItem(path[level]);
            if (!item) {
                menu = nullptr;
                break;
            }
            menu->SetChosenItemIdx(path[level]);
            if (level + 1 == path.size()) break;
            menu = item->Submenu();
        }
        chosenIn = menu;
    }
    BeginDispatch();
    state.receiver->OnPopupMenuSelection(chosenIn, state.valIdx);
    EndDispatch();
}

void Graphics::CreateTextEntry(Control& receiver, const TextStyle& style, const Rect& r, const std::string& initial,
                               int valIdx) {
    // Only one entry can be open; the earlier receiver is told that its entry was cancelled.
    if (entryReceiver_) CancelTextEntry(true);
    entry_.Open(style, r, initial, receiver.GetTextEntryLength());
    entryReceiver_ = &receiver;
    entryValIdx_ = valIdx;
    redrawAll_ = true;
    if (platform_) platform_->TextEntryStarted();
}

void Graphics::CommitTextEntry() {
    if (!entryReceiver_) return;
    Control* receiver = entryReceiver_;
    // Copied before the field closes. The receiver is also cleared before its callback, so the
    // callback can open a new entry.
    const std::string text = entry_.Text();
    entry_.Close();
    entryReceiver_ = nullptr;
    redrawAll_ = true;
    if (platform_) platform_->TextEntryEnded();
    BeginDispatch();
    receiver->OnTextEntryCompletion(text.c_str(), entryValIdx_);
    EndDispatch();
}

void Graphics::CancelTextEntry(bool notify) {
    if (!entryReceiver_) return;
    Control* receiver = entryReceiver_;
    entry_.Close();
    entryReceiver_ = nullptr;
    redrawAll_ = true;
    if (platform_) platform_->TextEntryEnded();
    // ForgetControl and Close pass false, because there the receiver is going away.
    if (notify) {
        BeginDispatch();
        receiver->OnTextEntryCompletion(nullptr, entryValIdx_);
        EndDispatch();
    }
}

void Graphics::PopupHostContextMenuForParam(int paramIdx, float x, float y) {
    if (!ValidParam(paramIdx) || !platform_) return;
    // The platform works in device pixels, so the editor position is scaled back: x of 10 at a
    // total scale of 1.5 becomes 15.
    platform_->ShowHostParameterMenu(paramIdx, x * TotalScale(), y * TotalScale());
}

// ----- cursor and browser -----

Cursor Graphics::SetMouseCursor(Cursor cursor) {
    const Cursor previous = cursor_;
    cursor_ = cursor;
    if (platform_) platform_->SetCursor(cursor);
    return previous;
}

void Graphics::HideMouseCursor(bool hide) {
    // Repeated calls with the same state stop here, so the platform hears only of changes.
    if (cursorHidden_ == hide) return;
    cursorHidden_ = hide;
    if (platform_) platform_->HideCursor(hide);
}

bool Graphics::OpenUrl(const std::string& url) { return urlOpener_ ? urlOpener_(url) : false; }

// ----- mouse and keys -----

Control* Graphics::HitControl(float x, float y) const {
    // A hidden, disabled or mouse-ignoring control is passed over, and the one beneath it can take
    // the pointer. Both loops run backwards, from the topmost control down.
    auto takesPointer = [](const Control& c) { return !c.IsHidden() && !c.GetIgnoreMouse() && !c.IsDisabled(); };
    // First the points a control claims over those attached after it.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        Control* c = it->get();
        if (takesPointer(*c) && c->IsHitOverOthers(x, y)) return c;
    }
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        Control* c = it->get();
        if (takesPointer(*c) && c->IsHit(x, y)) return c;
    }
    return nullptr;
}

void Graphics::OnMouseDown(float px, float py, const MouseMod& mod, std::uint32_t timeMs) {
    BeginDispatch();
    const float x = ToEditor(px), y = ToEditor(py);
    lastX_ = px;
    lastY_ = py;
    const bool leftAlone = mod.L && !mod.R;
    // A second press counts only when both presses were made with the left button alone, on the
    // same control, and close enough in time and position. Distances are in device pixels, so the
    // tolerance does not grow with the editor's scale.
    auto secondPressOf = [&](const Control* c) {
        return leftAlone && lastPressWasLeft_ && c && lastPressControl_ == c &&
               timeMs - lastPressTime_ <= kDoubleClickMs && std::fabs(px - lastPressX_) <= kDoubleClickDistance &&
               std::fabs(py - lastPressY_) <= kDoubleClickDistance;
    };
    if (entryReceiver_ && entry_.GetRect().Contains(x, y) && secondPressOf(entryReceiver_)) {
        // The first click of a double click opened this entry: the second
        // one is the control's double click, not a click into the text.
        CancelTextEntry(true);
    }
    // An open entry takes the whole click: it moves the caret or commits the text, and no control
    // is pressed. After the double-click case above, the entry is closed and the click goes on to
    // the control.
    if (entryReceiver_) {
        if (entry_.GetRect().Contains(x, y)) {
            entry_.ClickAt(x, measureOverride_ ? *measureOverride_ : *measureCanvas_);
            redrawAll_ = true;
        } else {
            CommitTextEntry();  // the click only closes the entry
        }
        EndDispatch();
        return;
    }
    if (popup_.receiver) {
        // A menu window that could not grab the pointer let a click through:
        // the click dismisses the menu.
        if (platform_) platform_->CancelPopupMenu();
        // Does nothing if the platform already reported the closing. Unlike a click beside a text
        // entry, this click then carries on and can press a control.
        PopupMenuClosed({});
    }
    if (captured_) {
        // Another button during a press: the same control hears it.
        captured_->OnMouseDown(x, y, mod);
        EndDispatch();
        return;
    }
    if (!pressGestures_.empty()) {
        // The pressed control is gone but its press lasts: nothing new.
        EndDispatch();
        return;
    }
    Control* c = HitControl(x, y);
    if (!c) {
        lastPressControl_ = nullptr;
        EndDispatch();
        return;
    }
    if (mod.RightAlone()) {
        // For a bound slot the right click opens the host's menu and starts no press. Without a
        // valid parameter it continues as an ordinary press.
        const int p = c->GetParamIdx(c->GetValIdxForPos(x, y));
        if (ValidParam(p)) {
            lastPressControl_ = nullptr;
            PopupHostContextMenuForParam(p, x, y);
            EndDispatch();
            return;
        }
    }
    const bool doubleClick = secondPressOf(c);
    captured_ = c;
    pressStolen_ = false;
    pressGestures_.clear();
    // Gestures open before the control's handler runs, so the first value it sends already falls
    // inside one. Each parameter opens once: slots bound to 4, 4 and 7 open gestures for 4 and 7.
    for (int slot = 0; slot < c->NVals(); ++slot) {
        const int p = c->GetParamIdx(slot);
        if (!ValidParam(p)) continue;
        const bool seen = std::any_of(pressGestures_.begin(), pressGestures_.end(),
                                      [p](const PressGesture& g) { return g.paramIdx == p; });
        if (seen) continue;
        pressGestures_.push_back({p, true});
        BeginParameterEdit(p);
    }
    if (doubleClick) {
        lastPressControl_ = nullptr;  // a third press starts over
        c->OnMouseDblClick(x, y, mod);
    } else {
        // Recorded before the handler, because a pop-up opened there clears lastPressControl_, and
        // recording afterwards would undo that.
        lastPressControl_ = c;
        lastPressTime_ = timeMs;
        lastPressX_ = px;
        lastPressY_ = py;
        lastPressWasLeft_ = leftAlone;
        c->OnMouseDown(x, y, mod);
    }
    // A pop-up opened by the press takes the release away from this window.
    if (pressStolen_) FinishPress(x, y, MouseMod{});
    EndDispatch();
}

void Graphics::FinishPress(float x, float y, const MouseMod& mod) {
    Control* c = captured_;
    captured_ = nullptr;
    pressStolen_ = false;
    // The gestures are still open here, so a final value sent on release belongs to them. c is
    // null when the control was removed during the press.
    if (c) c->OnMouseUp(x, y, mod);
    // End, in order, what the press opened and nobody closed.
    std::vector<PressGesture> gestures;
    // Moved to a local list first, because EndParameterEdit walks pressGestures_ and calls the
    // plug-in.
    gestures.swap(pressGestures_);
    for (const PressGesture& g : gestures) {
        if (g.open) EndParameterEdit(g.paramIdx);
    }
}

void Graphics::OnMouseUp(float px, float py, const MouseMod& mod) {
    if (!captured_ && pressGestures_.empty()) return;
    if (mod.L || mod.R) return;  // a button is still held: the press goes on
    BeginDispatch();
    const float x = ToEditor(px), y = ToEditor(py);
    lastX_ = px;
    lastY_ = py;
    FinishPress(x, y, mod);
    // Hover is not tracked during a press, so it is brought up to date for the place where the
    // pointer ended.
    if (mouseOverEnabled_) OnMouseMove(px, py, mod);
    EndDispatch();
}

void Graphics::OnMouseMove(float px, float py, const MouseMod& mod) {
    BeginDispatch();
    const float x = ToEditor(px), y = ToEditor(py);
    if (captured_ || !pressGestures_.empty()) {
        // Deltas from device pixels over the current scale, so a resize in
        // the middle of a drag does not make the pointer jump.
        const float dx = (px - lastX_) / TotalScale();
        const float dy = (py - lastY_) / TotalScale();
        lastX_ = px;
        lastY_ = py;
        if (captured_ && (dx != 0.f || dy != 0.f)) captured_->OnMouseDrag(x, y, dx, dy, mod);
        EndDispatch();
        return;
    }
    lastX_ = px;
    lastY_ = py;
    if (mouseOverEnabled_) {
        Control* c = HitControl(x, y);
        if (c != hovered_) {
            if (hovered_) {
                Control* previous = hovered_;
                // Cleared before the call, since OnMouseOut may remove the control or change which
                // one is under the pointer.
                hovered_ = nullptr;
                previous->OnMouseOut();
                c = HitControl(x, y);  // the list may have changed
            }
            hovered_ = c;
        }
        if (hovered_) hovered_->OnMouseOver(x, y, mod);
    }
    EndDispatch();
}

void Graphics::OnMouseLeave() {
    // During a press the hover state stays; the release sorts it out.
    if (captured_ || !hovered_) return;
    BeginDispatch();
    Control* previous = hovered_;
    hovered_ = nullptr;
    previous->OnMouseOut();
    EndDispatch();
}

void Graphics::OnMouseWheel(float px, float py, const MouseMod& mod, float delta) {
    BeginDispatch();
    const float x = ToEditor(px), y = ToEditor(py);
    // While a button is held the wheel goes to the pressed control, wherever the pointer is.
    if (Control* c = captured_ ? captured_ : HitControl(x, y)) c->OnMouseWheel(x, y, mod, delta);
    EndDispatch();
}

bool Graphics::OnKey(const KeyPress& key) {
    // False tells the caller that the key was not used. With an entry open each key counts as
    // used, even one that changes nothing.
    if (!entryReceiver_) return false;
    redrawAll_ = true;
    switch (entry_.OnKey(key)) {
        case TextEntryField::Result::Commit: CommitTextEntry(); break;
        case TextEntryField::Result::Cancel: CancelTextEntry(true); break;
        case TextEntryField::Result::None: break;
    }
    return true;
}

// ----- frames -----

bool Graphics::OnFrame() {
    ReapUrlOpeners();
    BeginDispatch();
    // Nothing is cleared here, so a pending redraw stays due until Draw runs.
    bool due = redrawAll_;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i]->IsDirty()) due = true;  // ask every control, every frame
    }
    EndDispatch();
    return due;
}

void Graphics::Draw(Canvas& canvas) {
    BeginDispatch();
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control& c = *controls_[i];
        if (!c.IsHidden()) c.Draw(canvas);
    }
    entry_.Draw(canvas);
    // Cleared only after everything is drawn, and for hidden controls too. A SetDirty made inside
    // a Draw is therefore wiped here and asks for no further frame.
    for (const auto& c : controls_) c->ClearDirty();
    redrawAll_ = false;
    EndDispatch();
}

void Graphics::Close() {
    BeginDispatch();
    CancelPopup();
    CancelTextEntry(false);
    // The pressed control gets no OnMouseUp. The loop below works from gestureDepth_, which also
    // covers gestures opened outside a press.
    captured_ = nullptr;
    pressGestures_.clear();
    // Leave the host with no gesture open.
    for (std::size_t p = 0; p < gestureDepth_.size(); ++p) {
        if (gestureDepth_[p] > 0) {
            // However deep the nesting, the plug-in gets one end. A second Close, as from the
            // destructor, finds the depths at zero and sends nothing.
            gestureDepth_[p] = 0;
            if (ValidParam(static_cast<int>(p))) delegate_->EndEditFromUi(static_cast<int>(p));
        }
    }
    if (cursorHidden_) HideMouseCursor(false);
    RemoveAllControls();
    EndDispatch();
}

}  // namespace morvelt::fw
