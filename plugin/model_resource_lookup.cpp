#include "plugin/model_resource_lookup.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "framework/utf8_path.h"

#ifndef QUELMAR_DEV_MODEL_PATH
#define QUELMAR_DEV_MODEL_PATH ""
#endif

namespace morvelt {

// Defined next to the embedded bytes (the generated band_gain_resource.cpp).
EmbeddedResource EmbeddedBandGainBlob() noexcept;

namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fw::PathFromUtf8(path), error);
}

}  // namespace

EmbeddedResource FindBinaryResource(std::string_view name) noexcept {
    if (name == "BAND_GAIN_BIN.BIN") {
        const EmbeddedResource blob = EmbeddedBandGainBlob();
        if (blob.Present()) return blob;
    }
    return {};
}

#if defined(_WIN32)

std::string ModuleFilePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleFilePath), &module)) {
        return {};
    }
    // Long paths can exceed MAX_PATH; grow until the name fits.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            // The loader's name is absolute and normalised already. Converted
            // here rather than through std::filesystem, whose Windows path
            // code absorbs some allocation failures: running out of memory
            // must reach the caller as it does everywhere else. A name that
            // is not valid UTF-16 has no UTF-8 form: no path.
            const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), static_cast<int>(n),
                                                  nullptr, 0, nullptr, nullptr);
            if (bytes <= 0) return {};
            std::string utf8(static_cast<std::size_t>(bytes), '\0');
            if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), static_cast<int>(n), utf8.data(), bytes,
                                    nullptr, nullptr) != bytes) {
                return {};
            }
            return utf8;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

#else

std::string ModuleFilePath() {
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

#endif

std::string BundleResourcePath(const std::string& modulePath, std::string_view fileName) {
    if (modulePath.empty() || fileName.empty()) return {};
    const fs::path module = fw::PathFromUtf8(modulePath);
    if (!module.is_absolute()) return {};
    const fs::path architectureFolder = module.parent_path();
    const fs::path contents = architectureFolder.parent_path();
    if (architectureFolder.filename().empty() || contents.filename() != "Contents") return {};
    return fw::PathToUtf8(contents / "Resources" / fw::PathFromUtf8(fileName));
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
