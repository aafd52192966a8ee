#pragma once

#include <string>

#include "framework/graphics/control.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::fw {

// Shows the display text of the parameter bound to slot 0, followed by a
// space and its unit when showParamLabel is set and the unit is not empty.
// The binding and the text are read again at every draw, so a caption
// follows a re-bound parameter by itself.
//
// A click prompts for a new value: a menu of the display texts for an
// enumeration, else a text entry prefilled with the current display text.
// The choice or the typed text (read by the parameter's own text reading;
// '.' is the decimal point whatever the locale) is applied as one host edit
// gesture. A double click does nothing.
class CaptionControl : public Control {
public:
    CaptionControl(const Rect& bounds, int paramIdx, const TextStyle& style,
                   const Color& background = Color(0, 0, 0, 0), bool showParamLabel = true);

    void Draw(Canvas& canvas) override;
    void OnMouseDown(float x, float y, const MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const MouseMod& mod) override;
    void OnPopupMenuSelection(PopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;

    // The text Draw shows.
    std::string CaptionText() const;

private:
    Color background_;
    bool showParamLabel_;
    PopupMenu menu_;
    int promptParam_ = kNoParameter;  // the parameter a prompt is open for
};

}  // namespace morvelt::fw
