#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/graphics/rect.h"
#include "framework/graphics/text_style.h"

namespace morvelt::fw {

class Canvas;

// A key as the text entry needs it, translated by the window.
struct KeyPress {
    enum class Key {
        Character,  // `text` holds the UTF-8 typed
        Backspace,
        Delete,
        Left,
        Right,
        Home,
        End,
        Enter,
        Escape,
        SelectAll,
        Other,
    };
    Key key = Key::Other;
    std::string text;
    bool shift = false;
};

// The editing state and look of the single-line text entry that the
// graphics context draws over its controls: the text (valid UTF-8 at all
// times), a caret and a selection (byte offsets on code point boundaries),
// and a length limit in code points.
class TextEntryField {
public:
    enum class Result { None, Commit, Cancel };

    // Starts editing `initial` (made valid, cut to maxLength code points),
    // all of it selected.
    void Open(const TextStyle& style, const Rect& r, std::string_view initial, int maxLength);
    void Close() noexcept { open_ = false; }
    bool IsOpen() const noexcept { return open_; }

    Result OnKey(const KeyPress& key);
    // A click at editor x inside the field moves the caret to the nearest
    // code point boundary.
    void ClickAt(float x, Canvas& measurer);

    const std::string& Text() const noexcept { return text_; }
    std::size_t Caret() const noexcept { return caret_; }
    std::size_t SelectionBegin() const noexcept { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t SelectionEnd() const noexcept { return caret_ < anchor_ ? anchor_ : caret_; }
    bool HasSelection() const noexcept { return caret_ != anchor_; }
    const Rect& GetRect() const noexcept { return rect_; }
    const TextStyle& Style() const noexcept { return style_; }

    // Background, selection, text and caret in the style's entry colours.
    void Draw(Canvas& canvas);

private:
    void Insert(std::string_view typed);
    void DeleteSelection();
    float Padding() const noexcept { return 0.2f * style_.size; }
    // Where the text starts so that the caret stays visible.
    float TextOrigin(Canvas& measurer);

    TextStyle style_;
    Rect rect_;
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t maxLength_ = 0;
    float origin_ = 0.f;
    bool open_ = false;
};

}  // namespace morvelt::fw
