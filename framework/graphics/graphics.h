#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/editor_link.h"
#include "framework/graphics/control.h"
#include "framework/graphics/font_set.h"
#include "framework/graphics/mouse.h"
#include "framework/graphics/popup_menu.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/svg.h"
#include "framework/graphics/text_entry.h"

namespace morvelt::fw {

class Canvas;
class EditorDelegate;
class GraphicsPlatform;

// The editor's graphics context: the list of controls, their drawing in
// design units at draw scale x screen scale, the mouse and keyboard
// dispatch with its host edit gestures, pop-up menus and text entry, and
// the plug-in -> editor channels (it is the plug-in's EditorLink).
//
// Design size: the editor is laid out in a fixed design frame (542 x 476
// for this product) that stays the same whatever the window size; the
// window is design size x draw scale (the user's zoom, 0.75 .. 2) x screen
// scale (the display's DPI factor) physical pixels.
//
// Frames: the window calls OnFrame about 60 times a second. It asks every
// control whether it is dirty (all of them, every frame: some controls poll
// state there) and answers whether a redraw is due; Draw then draws every
// visible control in attach order and clears the dirty flags.
//
// Gestures: a press opens a host edit gesture for every parameter bound to
// the pressed control's slots and the release closes those still open. A
// control may close one itself during the press (EndParameterEdit); the
// release then does not close it again, so the host never sees an
// unmatched end. Begin and end requests are counted per parameter: the host
// sees a begin only when none is open and an end only for the last one
// open.
//
// Safety: a control removed while a menu or text entry it opened is showing
// never hears back (the pop-up is cancelled); controls removed during event
// dispatch are destroyed only after the dispatch returns.
//
// Threads: everything here runs on the UI thread. The plug-in's other
// threads never call it (the EditorLink calls come from the idle routine).
class Graphics : public EditorLink {
public:
    // Pointer presses this close in time and space make a double click.
    static constexpr std::uint32_t kDoubleClickMs = 400;
    static constexpr float kDoubleClickDistance = 4.f;  // device pixels

    Graphics(EditorDelegate* delegate, int width, int height, int fps = 60, float drawScale = 1.f);
    ~Graphics() override;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    EditorDelegate* GetDelegate() const noexcept { return delegate_; }
    int FramesPerSecond() const noexcept { return fps_; }

    // ----- geometry and scale -----
    int Width() const noexcept { return width_; }  // design units
    int Height() const noexcept { return height_; }
    Rect GetBounds() const noexcept { return Rect(0.f, 0.f, static_cast<float>(width_), static_cast<float>(height_)); }
    float DrawScale() const override { return drawScale_; }
    float ScreenScale() const override { return screenScale_; }
    float TotalScale() const noexcept { return drawScale_ * screenScale_; }
    // The window size the current scales call for, in physical pixels.
    int WindowWidth() const noexcept;
    int WindowHeight() const noexcept;
    void SetScreenScale(float scale);
    // Changes the design size and the draw scale. With resizeWindow, the
    // physical size (design x draw scale x screen scale) is first corrected
    // by the plug-in's ConstrainWindowSize (the draw scale then follows the
    // corrected size) and the window is asked to take it; without it (the
    // host already sized the window) only the scale changes. Redraws
    // everything.
    void Resize(int width, int height, float drawScale, bool resizeWindow);
    void EnableMouseOver(bool enable) noexcept { mouseOverEnabled_ = enable; }
    bool MouseOverEnabled() const noexcept { return mouseOverEnabled_; }
    void SetLayoutOnResize(bool on) noexcept { layoutOnResize_ = on; }
    bool LayoutOnResize() const noexcept { return layoutOnResize_; }

    // ----- resources -----
    // Registers the embedded TrueType resource under `name`.
    bool LoadFont(const std::string& name, const std::string& resourceName);
    // Loads an embedded SVG; lengths in `units` at `dpi`. Check IsValid().
    Svg LoadSvg(const std::string& resourceName, const std::string& units = "px", float dpi = 72.f);
    const FontSet& Fonts() const noexcept { return fonts_; }

    // ----- text measuring outside a draw -----
    float MeasureText(const TextStyle& style, std::string_view text, Rect& bounds);
    // Replaces the built-in measurer (a Cairo canvas with this context's
    // fonts), e.g. by a RecordingCanvas in tests. Null restores it.
    void SetMeasureCanvas(Canvas* canvas) noexcept { measureOverride_ = canvas; }

    // ----- control list (attach order = draw order) -----
    // Takes ownership. Slots bound to a parameter start at its current
    // value; then the control's OnAttached runs.
    template <typename T>
    T* AttachControl(std::unique_ptr<T> control, int tag = kNoTag, const std::string& group = "") {
        T* raw = control.get();
        Attach(std::unique_ptr<Control>(std::move(control)), tag, group);
        return raw;
    }
    // A solid panel over the whole bounds, placed first in the list.
    Control* AttachPanelBackground(const Color& color);
    int NControls() const noexcept { return static_cast<int>(controls_.size()); }
    Control* GetControl(int index) const noexcept;
    // The first control with `tag`, or null.
    Control* GetControlWithTag(int tag) const noexcept;
    void RemoveControl(Control* control);
    void RemoveAllControls();
    void SetAllControlsDirty();
    // Calls fn(control, slot) for every slot currently bound to `paramIdx`.
    void ForControlWithParam(int paramIdx, const std::function<void(Control&, int)>& fn);
    void ForAllControls(const std::function<void(Control&)>& fn);

    // ----- plug-in -> editor (EditorLink) -----
    void SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) override;
    void SendControlValue(int ctrlTag, double normalized) override;
    // A parameter changed outside the editor: every slot bound to it follows.
    void SendParameterValue(int paramIdx, double normalized) override;
    // Every bound slot takes its parameter's current value.
    void SendAllParameterValues();

    // ----- edits (controls call these through Control) -----
    void BeginParameterEdit(int paramIdx);
    void EndParameterEdit(int paramIdx);
    // Sends a UI edit to the plug-in, then gives every other control bound
    // to the parameter the value the parameter took.
    void SendParameterValueFromUi(int paramIdx, double normalized, const Control* sender);

    // ----- pop-ups -----
    // Shows `menu` below `anchor` (editor units). The receiver's
    // OnPopupMenuSelection follows later with the (sub)menu in which the
    // choice was made, its chosen index set, or null when dismissed. A menu
    // already open is dismissed first.
    void CreatePopupMenu(Control& receiver, PopupMenu& menu, const Rect& anchor, int valIdx = 0);
    bool IsPopupMenuOpen() const noexcept { return popup_.receiver != nullptr; }
    // Opens a single-line entry over `r`, prefilled and fully selected,
    // limited to the receiver's text-entry length. Enter commits
    // (OnTextEntryCompletion with the text), Escape cancels (null), a click
    // outside commits. The context never applies the text itself.
    void CreateTextEntry(Control& receiver, const TextStyle& style, const Rect& r, const std::string& initial,
                         int valIdx = 0);
    bool IsInTextEntry() const noexcept { return entryReceiver_ != nullptr; }
    const TextEntryField& TextEntry() const noexcept { return entry_; }
    // Binds a control's value slot to another parameter. While the control
    // holds a press, the press's gestures follow: the old parameter's is
    // closed (unless another slot still uses it) and the new one's opened,
    // so the host never gets an edit outside a gesture.
    void RebindParam(Control& control, int paramIdx, int valIdx = 0);
    // The host's context menu for a parameter at (x, y) in editor units.
    void PopupHostContextMenuForParam(int paramIdx, float x, float y);

    // ----- cursor and browser -----
    // Returns the cursor that was current.
    Cursor SetMouseCursor(Cursor cursor);
    Cursor GetMouseCursor() const noexcept { return cursor_; }
    void HideMouseCursor(bool hide);
    // Opens an https:// link in the user's browser; false when refused.
    bool OpenUrl(const std::string& url);
    // Replaces the browser launcher (tests).
    void SetUrlOpener(std::function<bool(const std::string&)> opener) { urlOpener_ = std::move(opener); }

    // ----- for the window (device pixels, X11 time stamps in ms) -----
    void SetPlatform(GraphicsPlatform* platform) noexcept { platform_ = platform; }
    GraphicsPlatform* Platform() const noexcept { return platform_; }
    void OnMouseDown(float x, float y, const MouseMod& mod, std::uint32_t timeMs);
    void OnMouseUp(float x, float y, const MouseMod& mod);
    void OnMouseMove(float x, float y, const MouseMod& mod);
    void OnMouseLeave();
    void OnMouseWheel(float x, float y, const MouseMod& mod, float delta);
    // A key for the open text entry; false when nothing used it.
    bool OnKey(const KeyPress& key);
    // The platform's pop-up closed: `path` leads from the top menu through
    // submenus to the chosen item (empty: dismissed).
    void PopupMenuClosed(const std::vector<int>& path);
    // Frame clock tick: polls every control; true when a redraw is due.
    bool OnFrame();
    // Draws every visible control and the open text entry, then clears the
    // dirty flags. The canvas is in editor units.
    void Draw(Canvas& canvas);
    // Closes what is open (menu, entry, press) without callbacks and
    // removes every control: the window is going away.
    void Close();

private:
    struct PopupState {
        Control* receiver = nullptr;
        PopupMenu* menu = nullptr;
        int valIdx = 0;
    };
    struct PressGesture {
        int paramIdx;
        bool open;
    };

    void Attach(std::unique_ptr<Control> control, int tag, const std::string& group);
    Control* HitControl(float x, float y) const;
    void ForgetControl(const Control* control);
    void FinishPress(float x, float y, const MouseMod& mod);
    void CommitTextEntry();
    void CancelTextEntry(bool notify);
    void CancelPopup();
    bool ValidParam(int paramIdx) const;
    void BeginDispatch() noexcept { ++dispatchDepth_; }
    void EndDispatch();
    float ToEditor(float devicePx) const noexcept { return devicePx / TotalScale(); }

    EditorDelegate* delegate_;
    int width_;
    int height_;
    int fps_;
    float drawScale_;
    float screenScale_ = 1.f;
    bool mouseOverEnabled_ = false;
    bool layoutOnResize_ = false;
    bool redrawAll_ = true;

    FontSet fonts_;
    std::unique_ptr<Canvas> measureCanvas_;
    void* measureSurface_ = nullptr;  // cairo_surface_t
    void* measureContext_ = nullptr;  // cairo_t
    Canvas* measureOverride_ = nullptr;

    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<std::unique_ptr<Control>> graveyard_;
    int dispatchDepth_ = 0;

    GraphicsPlatform* platform_ = nullptr;
    Cursor cursor_ = Cursor::Arrow;
    bool cursorHidden_ = false;
    std::function<bool(const std::string&)> urlOpener_;

    // The press in progress.
    Control* captured_ = nullptr;
    std::vector<PressGesture> pressGestures_;
    std::vector<int> gestureDepth_;    // per parameter: begins not yet ended
    bool pressStolen_ = false;         // a pop-up took the release
    float lastX_ = 0.f, lastY_ = 0.f;  // device pixels
    // The last press, for double clicks.
    const Control* lastPressControl_ = nullptr;
    std::uint32_t lastPressTime_ = 0;
    float lastPressX_ = 0.f, lastPressY_ = 0.f;
    bool lastPressWasLeft_ = false;

    Control* hovered_ = nullptr;

    PopupState popup_;
    TextEntryField entry_;
    Control* entryReceiver_ = nullptr;
    int entryValIdx_ = 0;
};

}  // namespace morvelt::fw
