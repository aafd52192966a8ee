/*
 * Shows a parameter's text and turns a click into an edit of that parameter. CaptionText keeps no
 * copy: it asks the delegate afresh with slot 0's binding and value. OnMouseDown records the
 * parameter in promptParam_ and opens a menu or a text entry; the matching completion handler
 * takes that record back and applies the answer only if slot 0 is still bound to the same
 * parameter.
 */
#include "framework/graphics/caption_control.h"

#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::fw {

CaptionControl::CaptionControl(const Rect& bounds, int paramIdx, const TextStyle& style, const Color& background,
                               bool showParamLabel)
    : Control(bounds, paramIdx), background_(background), showParamLabel_(showParamLabel) {
    text_ = style;
}

std::string CaptionControl::CaptionText() const {
    const EditorDelegate* d = GetDelegate();
    const int p = GetParamIdx(0);
    if (!d || !d->ValidParam(p)) return std::string();
    return showParamLabel_ ? d->ParamDisplayTextWithLabel(p, GetValue(0)) : d->ParamDisplayText(p, GetValue(0));
}

void CaptionControl::Draw(Canvas& canvas) {
    if (!background_.Transparent()) canvas.FillRect(background_, GetRect(), &blend_);
    const std::string text = CaptionText();
    if (!text.empty()) canvas.DrawText(text_, text, GetRect(), &blend_);
}

void CaptionControl::OnMouseDown(float, float, const MouseMod&) {
    Graphics* ui = GetUI();
    const EditorDelegate* d = GetDelegate();
    const int p = GetParamIdx(0);
    if (!ui || !d || !d->ValidParam(p)) return;
    promptParam_ = p;
    const int n = d->ParamNumDisplayTexts(p);
    if (n > 0) {
        // Adding 0.5 before the cast rounds to the nearest item: with a minimum of 2 and a plain
        // value of 3.9999, 2.4999 truncates to item 2.
        const int current = static_cast<int>(d->ParamFromNormalized(p, GetValue(0)) - d->ParamMin(p) + 0.5);
        menu_.Clear();
        for (int i = 0; i < n; ++i) {
            menu_.AddItem(d->ParamDisplayTextAt(p, i), i, i == current ? PopupMenu::kChecked : PopupMenu::kNoFlags);
        }
        ui->CreatePopupMenu(*this, menu_, GetRect(), 0);
    } else {
        ui->CreateTextEntry(*this, text_, GetRect(), d->ParamDisplayText(p, GetValue(0)), 0);
    }
}

// Overridden because the base forwards a double click to OnMouseDown, which would prompt again.
void CaptionControl::OnMouseDblClick(float, float, const MouseMod&) {}

void CaptionControl::OnPopupMenuSelection(PopupMenu* menu, int) {
    const int p = promptParam_;
    // Cleared before the checks, so a dismissed menu also ends the prompt.
    promptParam_ = kNoParameter;
    const EditorDelegate* d = GetDelegate();
    if (!menu || !d || !d->ValidParam(p) || p != GetParamIdx(0)) return;
    const PopupMenu::Item* item = menu->GetChosenItem();
    if (!item || !item->IsChoosable()) return;
    // The tag is the offset from the minimum: minimum 2 and tag 3 give plain 5, which is then
    // normalised.
    ApplyParameterValue(p, d->ParamToNormalized(p, d->ParamMin(p) + item->Tag()), 0);
}

void CaptionControl::OnTextEntryCompletion(const char* text, int) {
    const int p = promptParam_;
    promptParam_ = kNoParameter;
    const EditorDelegate* d = GetDelegate();
    // The binding may have changed while the entry was open: the text was
    // typed for the parameter the prompt showed.
    if (!text || !d || !d->ValidParam(p) || p != GetParamIdx(0)) return;
    ApplyParameterText(p, text, 0);
}

}  // namespace morvelt::fw
