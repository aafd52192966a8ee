#pragma once

#include <string>
#include <string_view>

#include "framework/graphics/text_control.h"

namespace morvelt::fw {
class Canvas;
}

namespace morvelt::controls {

// `text` as it fits `width` in `style` on `measurer`: whole when it fits,
// else cut character by character (never inside a UTF-8 sequence) and
// ended with "…"; "…" alone when not even the first character fits with it.
std::string FitTextToWidth(fw::Canvas& measurer, const fw::TextStyle& style, std::string_view text, float width);

// A line of text drawn cut to the width of its rectangle (FitTextToWidth).
// The stored text stays whole: GetStr and SetStr see the full line, so a
// caller that compares before writing compares with what it wrote. The cut
// is measured again only when the text, the style or the width changes.
class FittedTextControl : public fw::TextControl {
public:
    using fw::TextControl::TextControl;

    void Draw(fw::Canvas& canvas) override;

    // What the last Draw showed.
    const std::string& ShownText() const noexcept { return shown_; }

private:
    std::string source_;
    fw::TextStyle sourceStyle_;
    float sourceWidth_ = -1.f;
    std::string shown_;
};

}  // namespace morvelt::controls
