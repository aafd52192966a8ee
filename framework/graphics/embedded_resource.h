#pragma once

#include <cstddef>
#include <string_view>

namespace morvelt::fw {

// Bytes compiled into the module (fonts, the logo). They live for the whole
// life of the process, so the pointer may be kept.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool Found() const noexcept { return data != nullptr && size > 0; }
};

// Looks a resource up by its file name ("Roboto-Regular.ttf"). Not found:
// an empty ResourceBytes. Defined by the module's resource table
// (resources/embedded_resources.cpp). Any thread.
ResourceBytes FindEmbeddedResource(std::string_view name) noexcept;

}  // namespace morvelt::fw
