#pragma once
// Conversions between the SDK's UTF-16 strings and UTF-8 std::string.

#include <cstddef>
#include <string>

#include "pluginterfaces/base/ftypes.h"

namespace morvelt::testhost {

// UTF-16 (up to the first 0 or `capacity` units) to UTF-8. Unpaired
// surrogates become U+FFFD.
std::string ToUtf8(const Steinberg::char16* text, std::size_t capacity);

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string ToUtf16(const std::string& text);

// Writes `text` into a 128-unit SDK string, truncated, always terminated.
void CopyToString128(const std::string& text, Steinberg::char16* out);

// A fixed-width 8-bit field of the SDK's records, up to its first 0.
std::string FieldText(const char* field, std::size_t width);

}  // namespace morvelt::testhost
