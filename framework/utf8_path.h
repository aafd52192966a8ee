#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvelt::fw {

// File paths travel through the program as UTF-8 text. These turn them into
// std::filesystem paths and back on every platform: on Linux the bytes pass
// through unchanged, on Windows they become the wide (UTF-16) native form,
// which is what the file APIs take, so names outside the ANSI code page work.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8. Never throws for a path made by PathFromUtf8 or read
// from the file system on Linux; on Windows an unpaired surrogate in a name
// throws std::system_error, which callers that must not throw catch.
inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace morvelt::fw
