#pragma once

namespace morvelt::fw {

// The open editor as the plug-in base sees it. The editor's VST3 view
// attaches one to the plug-in when it opens (PluginBase::AttachEditor) and
// detaches it before it closes; while none is attached, "no editor is open"
// and everything sent to the editor is discarded.
//
// All calls come from the host's UI thread.
class EditorLink {
public:
    virtual ~EditorLink() = default;

    // The user's window scale that the editor is drawn at (1 = design size).
    virtual float DrawScale() const = 0;
    // The screen's DPI scale (physical pixels per logical pixel).
    virtual float ScreenScale() const = 0;
    // Lays the editor out at `designWidth` x `designHeight` design units
    // drawn at `drawScale`. With `followPlatformWindow` the editor's window
    // is asked to take the new physical size; without it only the drawing
    // follows (the host has already sized the window).
    virtual void Resize(int designWidth, int designHeight, float drawScale, bool followPlatformWindow) = 0;

    // Delivers a message to the control attached under `ctrlTag` (dropped
    // when there is none). `msgTag` names the message; kMeterDataMessage is
    // the meter senders' data.
    virtual void SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) = 0;
    // Sets the value (0..1) of the control attached under `ctrlTag`.
    virtual void SendControlValue(int ctrlTag, double normalized) = 0;
    // A parameter changed outside the editor: controls bound to it follow.
    virtual void SendParameterValue(int paramIndex, double normalized) = 0;
};

// Message tag of PeakAvgMeterSender data.
inline constexpr int kMeterDataMessage = 0;

}  // namespace morvelt::fw
