#pragma once

#include <array>
#include <cstdint>

#include "framework/vst3/vst3_factory.h"
#include "plugin/configuration.h"

namespace morvelt {

// The plug-in's VST3 class identifier as four 32-bit words; the last two are
// the manufacturer and plug-in codes of the configuration.
inline constexpr std::array<std::uint32_t, 4> kPluginClassIdWords = {0xF2AEE70D, 0x00DE4F4E, kManufacturerId,
                                                                     kPluginUniqueId};

// The identifier's 16 bytes in the SDK's order for this platform: the
// COM-compatible order on Windows (0D E7 AE F2 DE 00 4E 4F 4D 76 6C 74 51 6C
// 6D 72), the words in big-endian order elsewhere (F2 AE E7 0D 00 DE 4F 4E
// ...). Both spell the same identifier, "F2AEE70D00DE4F4E4D766C74516C6D72",
// so projects move between platforms.
const Steinberg::TUID& PluginClassId();

// The factory's description: the maker and the one audio-effect class.
// Built once per process.
const fw::FactoryDescription& QuelmarFactoryDescription();

// Creates one instance under the process-wide creation lock and returns its
// audio-processor interface with one reference, or null when it could not be
// made. Never throws. `context` is ignored.
Steinberg::FUnknown* CreatePluginInstance(void* context);

// What the module's GetPluginFactory returns: the module's one factory with
// a reference for the caller.
Steinberg::IPluginFactory* QuelmarPluginFactory();

}  // namespace morvelt
