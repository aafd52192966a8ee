/*
 * Checks a link's length, prefix and bytes.
 */
#include "framework/graphics/open_url.h"

namespace morvelt::fw {

bool IsAllowedUrl(std::string_view url) noexcept {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || url.size() > 4096) return false;
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    for (char c : url) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get refused.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return false;
    }
    return true;
}

}  // namespace morvelt::fw
