/*
 * Converts between UTF-8 strings and the UTF-16 text of the VST3 interfaces. Going out,
 * CopyToUtf16 pulls code points one at a time from DecodeUtf8 and splits the large ones into
 * surrogate pairs; coming back, Utf16ToUtf8 joins pairs and passes each code point to AppendUtf8.
 * Truncated sequences and unpaired surrogates turn into U+FFFD, and the conversion goes on after
 * them.
 */
#include "framework/vst3/utf16.h"

#include "framework/graphics/utf8.h"

namespace morvelt::fw {

namespace {

// Decodes one code point at text[i]; advances i. Malformed input gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) { ++i; return b0; }
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
    else { ++i; return 0xFFFD; }
    // The sequence runs past the end of the text. Only the lead byte is consumed, so the bytes
    // after it are decoded on their own.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace

void CopyToUtf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) noexcept {
    if (out == nullptr || capacity == 0) return;
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = DecodeUtf8(text, i);
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        // With capacity 4 and two units written, a pair would fill the field, so copying ends
        // there instead of splitting it.
        if (n + units >= capacity) break;  // keep room for the terminator
        if (units == 2) {
            // U+1F600 gives v = 0xF600 and the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            out[n++] = static_cast<Steinberg::char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<Steinberg::char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<Steinberg::char16>(cp);
        }
    }
    while (n < capacity) out[n++] = 0;
}

std::string Utf16ToUtf8(const Steinberg::char16* text, std::size_t maxUnits) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const char32_t low = (i + 1 < maxUnits) ? static_cast<char16_t>(text[i + 1]) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The unit after a lone high surrogate is not consumed; the next round decodes it
                // by itself.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace morvelt::fw
