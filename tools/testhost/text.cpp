/*
 * Converts text between UTF-16 and UTF-8 by decoding one code point at a time and encoding it
 * again with the two Append helpers. Damaged input never makes a conversion fail: the bad unit or
 * byte becomes a replacement character and decoding goes on behind it. The fixed-size copy builds
 * on ToUtf16 and relies on its output holding no unpaired surrogates.
 */
#include "text.h"

#include <cstring>

namespace morvelt::testhost {

namespace {

// Expects a valid code point, as the caller has already replaced surrogates. The lead byte tells
// the length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // What is left fits 20 bits, ten for each half: 0x1F600 becomes 0xF600, giving D83D and
        // DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string ToUtf8(const Steinberg::char16* text, std::size_t capacity) {
    std::string out;
    if (!text) return out;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00) {
            // The capacity check comes first, so a high surrogate in the last unit is replaced
            // without reading past the field.
            if (i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
                // Skips the low half just used; the loop's own increment passes the high half.
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = kReplacement;
        }
        AppendUtf8(c, out);
    }
    return out;
}

std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte, or a lead byte no UTF-8 form uses.
            AppendUtf16(kReplacement, out);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= text.size()) {
                ok = false;
                break;
            }
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // Overlong forms are refused as well: each length has its smallest value.
        static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        // The smallest-value test refuses C0 80, which would decode to 0. Surrogate values are
        // refused too, since they would put unpaired halves into the UTF-16 output.
        if (!ok || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            AppendUtf16(kReplacement, out);
            // Advances by one byte only, so a valid character right after the damage survives: E2
            // 82 41 gives two replacements and then "A".
            ++i;
            continue;
        }
        AppendUtf16(c, out);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

void CopyToString128(const std::string& text, Steinberg::char16* out) {
    const std::u16string wide = ToUtf16(text);
    std::size_t n = wide.size() < 127 ? wide.size() : 127;
    // Never cut a surrogate pair in half.
    if (n == 127 && n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Steinberg::char16>(wide[i]);
    out[n] = 0;
}

std::string FieldText(const char* field, std::size_t width) {
    const void* end = std::memchr(field, 0, width);
    // A field filled to its full width has no terminator, and then all `width` bytes are the text.
    const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : width;
    return std::string(field, n);
}

}  // namespace morvelt::testhost
