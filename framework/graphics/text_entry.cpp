/*
 * Keeps the state of a single-line text editor and draws it. Open loads the text and selects it,
 * OnKey edits it, and ClickAt places the caret. The selection is the span between anchor_ and
 * caret_, and is empty when they are equal. Draw and ClickAt both refresh origin_ through
 * TextOrigin, so clicks are matched against the same scroll position that is painted. Enter and
 * Escape only return a result: the field stays open with its text until the caller calls Close.
 */
#include "framework/graphics/text_entry.h"

#include <cmath>

#include "framework/graphics/canvas.h"
#include "framework/graphics/utf8.h"

namespace morvelt::fw {
namespace {

float Advance(Canvas& measurer, const TextStyle& style, std::string_view text) {
    Rect r;
    return measurer.MeasureText(style, text, r);
}

}  // namespace

void TextEntryField::Open(const TextStyle& style, const Rect& r, std::string_view initial, int maxLength) {
    style_ = style;
    rect_ = r;
    // Zero or a negative maxLength means no limit, stored as 0.
    maxLength_ = maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0;
    text_ = SanitizeUtf8(initial);
    if (maxLength_ > 0 && Utf8Length(text_) > maxLength_) text_.resize(Utf8PrefixBytes(text_, maxLength_));
    // Anchor at the start and caret at the end select everything, so the first character typed
    // replaces the initial text.
    anchor_ = 0;
    caret_ = text_.size();
    origin_ = r.L;
    open_ = true;
}

// With nothing selected this erases zero bytes and leaves the caret in place, so Insert can call
// it unconditionally.
void TextEntryField::DeleteSelection() {
    const std::size_t b = SelectionBegin(), e = SelectionEnd();
    text_.erase(b, e - b);
    caret_ = anchor_ = b;
}

void TextEntryField::Insert(std::string_view typed) {
    // Only printable characters: control bytes would never show.
    std::string clean;
    for (char c : SanitizeUtf8(typed)) {
        // The cast matters where char is signed: bytes of multi-byte characters would otherwise be
        // negative and fail the test below.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) clean.push_back(c);
    }
    // Input with nothing printable returns before the selection is deleted, so it cannot wipe
    // text.
    if (clean.empty()) return;
    // Deleting first lets the replaced characters free up room. With a limit of 5, typing "abc"
    // over two selected characters of "hello" leaves room for 2, so "ab" goes in.
    DeleteSelection();
    if (maxLength_ > 0) {
        const std::size_t have = Utf8Length(text_);
        const std::size_t room = have >= maxLength_ ? 0 : maxLength_ - have;
        clean.resize(Utf8PrefixBytes(clean, room));
    }
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

TextEntryField::Result TextEntryField::OnKey(const KeyPress& key) {
    if (!open_) return Result::None;
    switch (key.key) {
        case KeyPress::Key::Character: Insert(key.text); break;
        case KeyPress::Key::Backspace:
            if (HasSelection()) {
                DeleteSelection();
            } else if (caret_ > 0) {
                const std::size_t prev = Utf8Previous(text_, caret_);
                text_.erase(prev, caret_ - prev);
                caret_ = anchor_ = prev;
            }
            break;
        case KeyPress::Key::Delete:
            if (HasSelection()) {
                DeleteSelection();
            } else if (caret_ < text_.size()) {
                const std::size_t next = Utf8Next(text_, caret_);
                text_.erase(caret_, next - caret_);
            }
            break;
        case KeyPress::Key::Left:
            // Without Shift, an arrow key collapses a selection to its edge instead of moving one
            // character on; with Shift the anchor stays put and the selection grows or shrinks.
            if (HasSelection() && !key.shift) {
                caret_ = anchor_ = SelectionBegin();
            } else {
                caret_ = Utf8Previous(text_, caret_);
                if (!key.shift) anchor_ = caret_;
            }
            break;
        case KeyPress::Key::Right:
            if (HasSelection() && !key.shift) {
                caret_ = anchor_ = SelectionEnd();
            } else {
                caret_ = Utf8Next(text_, caret_);
                if (!key.shift) anchor_ = caret_;
            }
            break;
        case KeyPress::Key::Home:
            caret_ = 0;
            if (!key.shift) anchor_ = caret_;
            break;
        case KeyPress::Key::End:
            caret_ = text_.size();
            if (!key.shift) anchor_ = caret_;
            break;
        case KeyPress::Key::SelectAll:
            anchor_ = 0;
            caret_ = text_.size();
            break;
        case KeyPress::Key::Enter: return Result::Commit;
        case KeyPress::Key::Escape: return Result::Cancel;
        case KeyPress::Key::Other: break;
    }
    return Result::None;
}

float TextEntryField::TextOrigin(Canvas& measurer) {
    const float pad = Padding();
    const float width = Advance(measurer, style_, text_);
    const float avail = rect_.W() - 2.f * pad;
    // Text that fits follows the style's alignment and ignores any earlier scroll.
    if (width <= avail) {
        switch (style_.align) {
            case HAlign::Near: return rect_.L + pad;
            case HAlign::Center: return rect_.MW() - width / 2.f;
            case HAlign::Far: return rect_.R - pad - width;
        }
    }
    // Too long: scroll so that the caret stays inside.
    const float caretX = Advance(measurer, style_, std::string_view(text_).substr(0, caret_));
    // Starting from the last origin moves the text no more than needed. With the field from 0 to
    // 100, padding 2, text width 150 and the caret at the end, an origin of 0 becomes -52;
    // pressing Home then brings it to 2.
    float origin = origin_;
    if (origin + caretX > rect_.R - pad) origin = rect_.R - pad - caretX;
    if (origin + caretX < rect_.L + pad) origin = rect_.L + pad - caretX;
    if (origin > rect_.L + pad) origin = rect_.L + pad;
    // Leaves no gap after the text's end. The caret is never beyond that end, so this shift cannot
    // push it out of view.
    if (origin + width < rect_.R - pad) origin = rect_.R - pad - width;
    return origin;
}

void TextEntryField::ClickAt(float x, Canvas& measurer) {
    if (!open_) return;
    // Must come before the caret moves, because the origin of long text depends on the caret.
    origin_ = TextOrigin(measurer);
    std::size_t best = 0;
    float bestDistance = std::fabs(x - origin_);
    for (std::size_t pos = Utf8Next(text_, 0); pos <= text_.size() && pos > 0;) {
        const float d = std::fabs(x - (origin_ + Advance(measurer, style_, std::string_view(text_).substr(0, pos))));
        // Strictly less, so a tie keeps the earlier boundary. With origin 0 and advances of 5, x =
        // 12 is 2 away from offset 2 and 3 away from offset 3, so the caret goes to 2.
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        }
        if (pos == text_.size()) break;
        pos = Utf8Next(text_, pos);
    }
    caret_ = anchor_ = best;
}

void TextEntryField::Draw(Canvas& canvas) {
    if (!open_) return;
    canvas.FillRect(style_.entryBackground, rect_, nullptr);
    // Keeps scrolled text from painting outside the field; the PopClip at the end must balance it.
    canvas.PushClip(rect_);
    origin_ = TextOrigin(canvas);
    const float width = Advance(canvas, style_, text_);
    const std::string_view view(text_);
    const float x0 = origin_;
    if (HasSelection()) {
        const float a = x0 + Advance(canvas, style_, view.substr(0, SelectionBegin()));
        const float b = x0 + Advance(canvas, style_, view.substr(0, SelectionEnd()));
        canvas.FillRect(style_.entryForeground.WithAlpha(64), Rect(a, rect_.T + 1.f, b, rect_.B - 1.f), nullptr);
    }
    // The origin already accounts for alignment, so the text is drawn Near to avoid aligning it
    // twice.
    TextStyle drawn = style_.WithColor(style_.entryForeground).WithAlign(HAlign::Near);
    canvas.DrawText(drawn, text_, Rect(x0, rect_.T, x0 + width + 1.f, rect_.B), nullptr);
    if (!HasSelection()) {
        const float cx = x0 + Advance(canvas, style_, view.substr(0, caret_));
        // Size 10 gives 6 above and below the middle, capped so that the caret never exceeds the
        // field's height.
        const float half = std::min(0.6f * style_.size, rect_.H() / 2.f);
        canvas.DrawLine(style_.entryForeground, cx, rect_.MH() - half, cx, rect_.MH() + half, nullptr, 1.f);
    }
    canvas.PopClip();
}

}  // namespace morvelt::fw
