/*
 * Turns preset texts into entries and back, with its own base64 coder for the state.
 * ParsePresetText checks the header line, then reads key=value lines and passes the state to
 * DecodeBase64; ComposePresetText writes the same layout through EncodeBase64. The parser forgives
 * unusual lines, while the decoder is strict, so a damaged state fails the whole text. No state is
 * shared between calls.
 */
#include "services/presets/preset_format.h"

#include <array>
#include <istream>

namespace morvelt {

namespace {

// Base64Value is the inverse of this table, so the two must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a base64 character, or -1.
int Base64Value(unsigned char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

void DropTrailingCr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

bool ParsePresetText(const PresetFormat& format, std::istream& in, PresetEntry& entry, std::string& error,
                     const std::string& source) {
    std::string line;
    if (in) {
        std::getline(in, line);
        DropTrailingCr(line);
    }
    // Also catches a stream that arrives already failed, which is how ReadPresetFile passes on a
    // file it could not read, and an empty one.
    if (!in || line != format.headerLine) {
        error = std::string("not an ") + format.productName + " preset: " + source;
        return false;
    }

    // Cleared only after the header matched, so a text that is not a preset leaves the caller's
    // entry alone.
    entry = PresetEntry{};
    bool stateRead = false;
    while (std::getline(in, line)) {
        DropTrailingCr(line);
        // The first "=" splits the line, so base64 padding stays in the value: "state=QUI=" gives
        // the value "QUI=".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // also the empty line
        const std::string_view key(line.data(), eq);
        const std::string_view value = std::string_view(line).substr(eq + 1);
        if (key == "name") {
            entry.name.assign(value);
        } else if (key == "state") {
            // Assigned anew for each state line: a bad later line also cancels a good earlier one.
            // The empty check is needed because DecodeBase64 accepts an empty text.
            stateRead = DecodeBase64(value, entry.state) && !entry.state.empty();
        }
    }
    if (!stateRead) {
        error = "the preset has no readable state: " + source;
        return false;
    }
    return true;
}

std::string ComposePresetText(const PresetFormat& format, std::string_view name,
                              const std::vector<std::uint8_t>& state) {
    std::string text = format.headerLine;
    text += "\nname=";
    // A line break in the name would end its line early, and the remainder could be read as
    // another key.
    for (char c : name) text += (c == '\r' || c == '\n') ? ' ' : c;
    text += "\nstate=";
    text += EncodeBase64(state);
    text += '\n';
    return text;
}

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes become one 24-bit number, read out as four 6-bit indexes. The bytes "ABC"
        // are 0x414243, which gives 16, 20, 9, 3 and so "QUJD".
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. "A" becomes "QQ==" and "AB" becomes "QUI=".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t g = 0; g < text.size(); g += 4) {
        int padding = 0;
        // Padding is recognised only at the end of the last group. An "=" anywhere else reaches
        // Base64Value, gives -1 and fails the decoding.
        if (g + 4 == text.size() && text[g + 3] == '=') padding = text[g + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int c = 0;
            if (k < 4 - padding) {
                c = Base64Value(static_cast<unsigned char>(text[g + static_cast<std::size_t>(k)]));
                if (c < 0) return false;
            }
            // Padding places shift in zeros, so the real bytes sit at the same bit positions in
            // every group.
            v = (v << 6) | static_cast<std::uint32_t>(c);
        }
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        if (padding == 0) bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return true;
}

std::string FileNameUtf8(const std::filesystem::path& path) {
    try {
        const auto name = path.filename().u8string();
        return std::string(name.begin(), name.end());
    } catch (...) {
        // A name the platform cannot express in UTF-8 is labelled, not fatal.
        return "?";
    }
}

}  // namespace morvelt
