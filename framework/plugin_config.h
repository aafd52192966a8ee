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

enum class PluginType { Effect, Instrument, MidiEffect };

// One supported channel layout: `inputs` channels in, `outputs` channels out.
struct ChannelIo {
    int inputs = 0;
    int outputs = 0;
    friend bool operator==(const ChannelIo&, const ChannelIo&) = default;
};

// Parses a channel I/O string such as "1-1 2-2" (space-separated "in-out"
// pairs). Malformed pairs are skipped; the result may be empty.
std::vector<ChannelIo> ParseChannelIo(std::string_view text);

// What a plug-in declares about itself when it is constructed. The format
// wrapper turns it into the host-facing descriptions (buses, identity, editor).
struct PluginConfig {
    int nParams = 0;
    int nPresets = 0;
    std::string channelIo;            // e.g. "1-1 2-2"
    std::string pluginName;
    std::string productName;
    std::string manufacturerName;
    std::uint32_t vendorVersion = 0;  // major << 16 | minor << 8 | patch
    std::uint32_t uniqueId = 0;       // four-character code
    std::uint32_t manufacturerId = 0; // four-character code
    int latency = 0;                  // samples
    bool midiIn = false;
    bool midiOut = false;
    bool mpe = false;
    bool stateChunks = true;
    PluginType type = PluginType::Effect;
    bool hasEditor = false;
    int editorWidth = 0;              // design size
    int editorHeight = 0;
    int editorMinWidth = 0;
    int editorMinHeight = 0;
    int editorMaxWidth = 0;
    int editorMaxHeight = 0;
    bool hostResize = false;
    std::string bundleId;
    std::string appGroupId;
};

// "0.13.0" from 0x000D00.
std::string VersionString(std::uint32_t vendorVersion);

}  // namespace morvelt::fw
