#pragma once

#include <string_view>

namespace morvelt::fw {
class Control;
}

namespace morvelt::controls {

// The result of reading a typed number; `value` means nothing unless ok.
struct TypedNumber {
    double value = 0.0;
    bool ok = false;
};

// A forgiving reader of numbers as people type them, limited to
// [min, max] (the upper bound is tested first):
//  - white space (space, tab, LF, VT, FF, CR) before and after is skipped;
//    bytes 128 and above are never white space or digits;
//  - a sign '-' or '+', or U+2212 MINUS SIGN, optionally followed by white
//    space;
//  - digits, then '.' or ',' (always a decimal point, never a thousands
//    separator) and more digits; at least one digit somewhere;
//  - with allowThousands, a 'k' or 'K' after the number (white space
//    between allowed) multiplies by 1000;
//  - everything after that is ignored ("12 dB" reads 12).
// The value is built digit by digit in double arithmetic (0.3 is
// 0 + 3 x 0.1), so it does not depend on the locale. Only the `text`
// bytes are read; it need not be terminated.
TypedNumber ParseTypedNumber(std::string_view text, double min, double max, bool allowThousands) noexcept;

// Reads `text` (terminated, or null) for the parameter `paramIdx` in its
// own units and range, and applies it as one complete host edit: begin,
// the value normalised by the parameter, end. Then every control bound to
// the parameter takes the value the parameter ended up with (after its own
// step and range handling), on the slots bound to it, redrawn without
// sending anything again. `receiver` is the control that received the text
// entry; it gives the links to the plug-in and the editor.
//
// Returns false, with nothing sent and nothing changed, for a negative
// index, a null text or a text that does not read as a number. Returns
// true for every text that does, even when the value stays the same.
bool SetParameterFromText(fw::Control& receiver, int paramIdx, const char* text, bool allowThousands);

}  // namespace morvelt::controls
