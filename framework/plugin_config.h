#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt::fw {

// Builds a four-character code the way plug-in IDs are written: 'Qlmr' ->
// 0x516C6D72 (first character in the top byte).
constexpr std::uint32_t FourCharCode(const char (&code)[5]) noexcept {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// One supported channel layout: `inputs` channels in, `outputs` channels out.
struct ChannelIo {
    int inputs = 0;
    int outputs = 0;
    friend bool operator==(const ChannelIo&, const ChannelIo&) = default;
};

// Parses a channel I/O string such as "1-1 2-2" (space-separated "in-out"
// pairs). Malformed pairs are skipped; the result may be empty.
std::vector<ChannelIo> ParseChannelIo(std::string_view text);

// What a plug-in declares about itself when it is constructed: its
// parameters, buses, latency and editor design size. Its identity (names,
// class ID, version) is the factory's (framework/vst3/vst3_factory.h).
struct PluginConfig {
    int nParams = 0;
    std::string channelIo;  // e.g. "1-1 2-2"
    int latency = 0;        // samples
    int editorWidth = 0;    // design size
    int editorHeight = 0;
};

// "0.13.0" from 0x000D00.
std::string VersionString(std::uint32_t vendorVersion);

}  // namespace morvelt::fw
