/*
 * Checks, repairs, builds and steps through UTF-8 text. SequenceAt holds the decoding rules, and
 * both the validity test and the sanitizer advance by the lengths it reports. The counting and
 * stepping functions only tell continuation bytes from other bytes, so their results are code
 * point boundaries only when the text is already valid.
 */
#include "framework/graphics/utf8.h"

namespace morvelt::fw {
namespace {

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0u) == 0x80u; }

// Length of the well-formed sequence at s[i], or 0 when it is ill-formed.
// On failure `consumed` is the length of the maximal ill-formed subpart
// (at least 1), which is what one U+FFFD replaces.
std::size_t SequenceAt(std::string_view s, std::size_t i, std::size_t& consumed) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    consumed = 1;
    if (b0 < 0x80u) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could only begin overlong two-byte forms, so they end in the last branch together
    // with stray continuation bytes and F5 to FF.
    if (b0 >= 0xC2u && b0 <= 0xDFu) {
        need = 1;
    } else if (b0 >= 0xE0u && b0 <= 0xEFu) {
        need = 2;
        if (b0 == 0xE0u) lo = 0xA0;  // no overlong forms
        if (b0 == 0xEDu) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0u && b0 <= 0xF4u) {
        need = 3;
        if (b0 == 0xF0u) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4u) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const bool ok = (k == 1) ? (b >= lo && b <= hi) : IsContinuation(b);
        if (!ok) return 0;
        // Grows only once a byte is accepted. For E2 82 41 it ends at 2, so the sanitizer replaces
        // E2 82 with one U+FFFD and then reads 41 as a character of its own.
        consumed = k + 1;
    }
    return need + 1;
}

}  // namespace

bool IsValidUtf8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t consumed = 0;
        const std::size_t n = SequenceAt(s, i, consumed);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view s) {
    std::string out;
    // Only a first estimate: one bad byte becomes three bytes, so the result can outgrow it.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t consumed = 0;
        const std::size_t n = SequenceAt(s, i, consumed);
        if (n == 0) {
            out.append(kReplacementCharacter);
            i += consumed;
        } else {
            // A NUL byte is well-formed and comes back with length 1, so it has to be filtered
            // here.
            if (!(n == 1 && s[i] == '\0')) out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out.append(kReplacementCharacter);
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 gives C3 A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC gives E2 82 AC: the top four bits are 2, the middle six are 2 and the low six are
        // 0x2C.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t Utf8Length(std::string_view s) noexcept {
    std::size_t n = 0;
    for (char c : s) {
        if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
    }
    return n;
}

std::size_t Utf8Previous(std::string_view s, std::size_t pos) noexcept {
    if (pos > s.size()) pos = s.size();
    if (pos == 0) return 0;
    // Steps back one byte before looking, so that a position already on a boundary moves to the
    // previous code point instead of staying put.
    --pos;
    while (pos > 0 && IsContinuation(static_cast<unsigned char>(s[pos]))) --pos;
    return pos;
}

std::size_t Utf8Next(std::string_view s, std::size_t pos) noexcept {
    if (pos >= s.size()) return s.size();
    ++pos;
    while (pos < s.size() && IsContinuation(static_cast<unsigned char>(s[pos]))) ++pos;
    return pos;
}

std::size_t Utf8PrefixBytes(std::string_view s, std::size_t count) noexcept {
    std::size_t pos = 0;
    // The size check ends the loop early, so a count beyond the text gives s.size().
    for (std::size_t k = 0; k < count && pos < s.size(); ++k) pos = Utf8Next(s, pos);
    return pos;
}

}  // namespace morvelt::fw
