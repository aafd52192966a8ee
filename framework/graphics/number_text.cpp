/*
 * Formats numbers through std::to_chars, which ignores the locale.
 */
#include "framework/graphics/number_text.h"

#include <charconv>
#include <cmath>

namespace morvelt::fw {

std::string FormatFixed(double value, int decimals, bool plusSign) {
    // With at most 17 decimals even the largest double, 309 digits before the point, fits the
    // buffer.
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    char buf[512];
    char* p = buf;
    if (plusSign && !std::signbit(value) && !std::isnan(value)) *p++ = '+';
    const auto result = std::to_chars(p, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return std::isfinite(value) ? std::string() : std::string("nan");
    return std::string(buf, result.ptr);
}

}  // namespace morvelt::fw
