/*
 * Turns two compact configuration values into usable forms: a channel I/O text becomes a list of
 * layouts, each number checked by ParseCount, and a packed version number becomes dotted text.
 */
#include "framework/plugin_config.h"

#include <charconv>

namespace morvelt::fw {

namespace {

bool ParseCount(std::string_view text, int& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is not part of the number, so `ptr == end`
    // rejects "2x"; the sign check rejects the "-1" left over from "1--1".
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0;
}

}  // namespace

std::vector<ChannelIo> ParseChannelIo(std::string_view text) {
    std::vector<ChannelIo> result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        // Trailing spaces leave an empty pair here; it has no dash and is skipped.
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(pos, end - pos);
        const std::size_t dash = pair.find('-');
        ChannelIo io;
        if (dash != std::string_view::npos && ParseCount(pair.substr(0, dash), io.inputs) &&
            ParseCount(pair.substr(dash + 1), io.outputs)) {
            result.push_back(io);
        }
        pos = end;
    }
    return result;
}

std::string VersionString(std::uint32_t v) {
    return std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
           std::to_string(v & 0xFF);
}

}  // namespace morvelt::fw
