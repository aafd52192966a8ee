/*
 * Works out where the band gain model is to be read from, without reading it. ModuleModelSearch
 * gathers the candidates into one struct, and LocateBandGainModel chooses from that struct with a
 * single file check, so it can also run on a search filled in by hand.
 */
#include "plugin/model_resource_lookup.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifndef QUELMAR_DEV_MODEL_PATH
#define QUELMAR_DEV_MODEL_PATH ""
#endif

namespace morvelt {

// Defined next to the embedded bytes (the generated band_gain_resource.cpp).
EmbeddedResource EmbeddedBandGainBlob() noexcept;

namespace {

namespace fs = std::filesystem;

// The error_code overload makes a failed query return false instead of throwing, so a path that
// cannot be examined counts as no file.
bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

EmbeddedResource FindBinaryResource(std::string_view name) noexcept {
    if (name == "BAND_GAIN_BIN.BIN") {
        const EmbeddedResource blob = EmbeddedBandGainBlob();
        if (blob.Present()) return blob;
    }
    return {};
}

std::string ModuleFilePath() {
    // This function's own address lies in this module, so dladdr names the module's file and not
    // the host's executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleFilePath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return {};
    }
    // A relative name is what the host handed to dlopen, which resolved it
    // against the current folder at load time.
    std::error_code error;
    const fs::path absolute = fs::absolute(info.dli_fname, error);
    return error ? std::string() : absolute.lexically_normal().string();
}

std::string BundleResourcePath(const std::string& modulePath, std::string_view fileName) {
    if (modulePath.empty() || fileName.empty()) return {};
    const fs::path module(modulePath);
    if (!module.is_absolute()) return {};
    // For /a/Q.vst3/Contents/x86_64-linux/Q.so the two parent steps give x86_64-linux and
    // Contents, and the result lies in /a/Q.vst3/Contents/Resources. For /lib/Q.so the second step
    // reaches the root, so the result is empty.
    const fs::path architectureFolder = module.parent_path();
    const fs::path contents = architectureFolder.parent_path();
    if (architectureFolder.filename().empty() || contents.filename() != "Contents") return {};
    return (contents / "Resources" / fs::path(fileName)).string();
}

ModelSearch ModuleModelSearch() {
    ModelSearch search;
    search.embedded = FindBinaryResource("BAND_GAIN_BIN.BIN");
    search.modulePath = ModuleFilePath();
    search.developmentPath = QUELMAR_DEV_MODEL_PATH;
    return search;
}

ModelLocation LocateBandGainModel(const ModelSearch& search) {
    ModelLocation where;
    if (search.embedded.Present()) {
        where.kind = ModelLocation::Kind::Embedded;
        // The loader hands out no pointer for a resource this small.
        if (search.embedded.size > 7) where.data = search.embedded.data;
        where.size = static_cast<std::ptrdiff_t>(search.embedded.size);
        return where;
    }
    const std::string bundled = BundleResourcePath(search.modulePath, kBandGainModelName);
    if (!bundled.empty() && IsRegularFile(bundled)) {
        where.kind = ModelLocation::Kind::File;
        where.path = bundled;
        return where;
    }
    where.kind = ModelLocation::Kind::NotFound;
    where.path = search.developmentPath;
    // The development path is passed on without checking that it exists, and the kind is NotFound
    // even if it does.
    return where;
}

}  // namespace morvelt
