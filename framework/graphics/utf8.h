#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvelt::fw {

// UTF-8 helpers. Cairo refuses a string that is not valid UTF-8 by putting
// its context into a permanent error state, after which nothing more draws;
// every text therefore passes through SanitizeUtf8 before it reaches Cairo.

// U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence).
bool IsValidUtf8(std::string_view s) noexcept;

// A copy of `s` with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart) and every NUL byte dropped.
std::string SanitizeUtf8(std::string_view s);

// Appends the UTF-8 form of `cp` (U+FFFD for a surrogate or a value above
// U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Number of code points of a valid string (continuation bytes not counted).
std::size_t Utf8Length(std::string_view s) noexcept;

// Byte offset of the code point boundary before / after `pos` in a valid
// string (0 and size() at the ends).
std::size_t Utf8Previous(std::string_view s, std::size_t pos) noexcept;
std::size_t Utf8Next(std::string_view s, std::size_t pos) noexcept;

// Byte length of the first `count` code points of a valid string.
std::size_t Utf8PrefixBytes(std::string_view s, std::size_t count) noexcept;

}  // namespace morvelt::fw
