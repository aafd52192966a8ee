// Browser launching on Windows: the shell opens the link with the user's
// handler for https (ShellExecuteW); no command line is built.
#include "framework/graphics/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace morvelt::fw {

int ReapUrlOpeners() { return 0; }  // the shell's launch leaves nothing to collect

bool OpenUrlInBrowser(const std::string& url) {
    if (!IsAllowedUrl(url)) return false;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()), wide.data(), n) != n) {
        return false;
    }
    // Above 32 is success; the launch itself runs on without us.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace morvelt::fw
