#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"

namespace morvelt::fw {

// Copies UTF-8 `text` into a fixed UTF-16 field of `capacity` units,
// truncated at a character boundary, zero-terminated and zero-padded.
void CopyToUtf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) noexcept;

// Reads a zero-terminated UTF-16 text of at most `maxUnits` units as UTF-8.
// Invalid surrogates become U+FFFD.
std::string Utf16ToUtf8(const Steinberg::char16* text, std::size_t maxUnits);

}  // namespace morvelt::fw
