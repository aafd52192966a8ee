/*
 * Reads a number from typed text and applies it to a parameter. ParseTypedNumber walks the bytes
 * once with a single index and reports failure through ok; SetParameterFromText feeds it the
 * parameter's range, sends the result as one edit, then reads the parameter back and copies that
 * value to the controls.
 */
#include "controls/typed_value_entry.h"

#include <cmath>
#include <cstring>

#include "framework/graphics/control.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {
namespace {

// The classic locale's white space; never a byte of 128 or above.
bool IsSpace(unsigned char b) noexcept {
    return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
}

bool IsDigit(unsigned char b) noexcept { return b >= '0' && b <= '9'; }

}  // namespace

TypedNumber ParseTypedNumber(std::string_view text, double min, double max, bool allowThousands) noexcept {
    const std::size_t n = text.size();
    // The unsigned cast matters where char is signed: without it a byte such as 0xE2 would be
    // negative and never match.
    auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t p = 0;
    auto skipSpace = [&] {
        while (p < n && IsSpace(at(p))) ++p;
    };

    skipSpace();
    bool negative = false;
    if (p < n && (at(p) == '-' || at(p) == '+')) {
        negative = at(p) == '-';
        ++p;
    } else if (n - p >= 3 && at(p) == 0xE2 && at(p + 1) == 0x88 && at(p + 2) == 0x92) {
        // These three bytes are the minus sign's UTF-8 form. The length test before them cannot
        // wrap, because p never exceeds n.
        negative = true;
        p += 3;
    }
    skipSpace();

    double value = 0.0;
    bool digits = false;
    while (p < n && IsDigit(at(p))) {
        value = value * 10.0 + static_cast<double>(at(p) - '0');
        digits = true;
        ++p;
    }
    // Only one separator is taken, so "1,234.5" reads as 1.234 and the rest is ignored.
    if (p < n && (at(p) == '.' || at(p) == ',')) {
        ++p;
        double place = 0.1;
        while (p < n && IsDigit(at(p))) {
            value = value + static_cast<double>(at(p) - '0') * place;
            place = place * 0.1;
            digits = true;
            ++p;
        }
    }
    // A lone sign or separator, such as "-" or ".", fails here.
    if (!digits) return {};

    skipSpace();
    // Scaling comes before the limits: "2.5k" becomes 2500, and with a maximum of 2000 it ends as
    // 2000.
    if (allowThousands && p < n && (at(p) == 'k' || at(p) == 'K')) value = value * 1000.0;
    if (negative) value = -value;
    if (value > max) {
        value = max;
    } else if (value < min) {
        value = min;
    }
    // A number too long for a double has become infinite and was already cut to the bound on its
    // side, so this fails only if that bound is not finite.
    if (!std::isfinite(value)) return {};
    return {value, true};
}

bool SetParameterFromText(fw::Control& receiver, int paramIdx, const char* text, bool allowThousands) {
    if (paramIdx < 0 || !text) return false;
    fw::EditorDelegate* d = receiver.GetDelegate();
    // The index is checked before its range is asked for; a receiver without a delegate also ends
    // here with false.
    if (!d || !d->ValidParam(paramIdx)) return false;
    const TypedNumber typed = ParseTypedNumber(std::string_view(text, std::strlen(text)), d->ParamMin(paramIdx),
                                               d->ParamMax(paramIdx), allowThousands);
    if (!typed.ok) return false;

    receiver.BeginParameterEdit(paramIdx);
    receiver.SendParameterValue(paramIdx, d->ParamToNormalized(paramIdx, typed.value));
    receiver.EndParameterEdit(paramIdx);

    // What the parameter took, after its own rounding and limits.
    const double actual = d->ParamNormalized(paramIdx);
    auto pushValueToControl = [actual](fw::Control& c, int slot) {
        c.SetValue(actual, slot);
        c.SetDirty(false);
    };
    if (fw::Graphics* ui = receiver.GetUI()) {
        ui->ForControlWithParam(paramIdx, pushValueToControl);
    } else {
        // Without an editor only the receiver can be reached, and just its slots bound to this
        // parameter are updated.
        for (int slot = 0; slot < receiver.NVals(); ++slot) {
            if (receiver.GetParamIdx(slot) == paramIdx) pushValueToControl(receiver, slot);
        }
    }
    return true;
}

}  // namespace morvelt::controls
