#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/band_gain_model.h"

namespace morvelt {

// A binary resource compiled into the module (plugin/band_gain_resource.cpp.in).
struct EmbeddedResource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool Present() const noexcept { return data != nullptr && size > 0; }
};

// The module's binary resource of that name (upper case, as "BAND_GAIN_BIN.BIN"),
// or an empty one. A build without models/band_gain_bin.bin holds none.
EmbeddedResource FindBinaryResource(std::string_view name) noexcept;

// What the model lookup searches: the embedded resource, the module's own
// file (for the bundle's Contents/Resources/) and the development path.
struct ModelSearch {
    EmbeddedResource embedded;
    std::string modulePath;
    std::string developmentPath;  // empty: no development fall-back
};

// The search of this module: its embedded resource, the file the running
// code was loaded from (dladdr) and the development path the build was
// configured with (QUELMAR_DEV_MODEL_PATH, empty by default).
ModelSearch ModuleModelSearch();

// The file the code of this module was loaded from, as an absolute path;
// empty when the loader cannot tell.
std::string ModuleFilePath();

// <bundle>/Contents/Resources/<fileName> for a module at
// <bundle>/Contents/<architecture>/<module>; empty when the module does not
// sit in a bundle's Contents folder. Never a path relative to the host's
// current folder.
std::string BundleResourcePath(const std::string& modulePath, std::string_view fileName);

// The resource lookup for the model blob "band_gain_bin.bin": the embedded
// resource when the module holds one; else the file in the bundle's
// resources when it exists; else not found, with the development path.
ModelLocation LocateBandGainModel(const ModelSearch& search);

}  // namespace morvelt
