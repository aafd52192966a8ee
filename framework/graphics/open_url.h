#pragma once

#include <string>
#include <string_view>

namespace morvelt::fw {

// Links the editor may open: "https://" followed by at least one byte, at
// most 4096 bytes in all, none of them a control character, a space or
// DEL. Anything else is refused.
bool IsAllowedUrl(std::string_view url) noexcept;

// Opens an allowed link in the user's browser without asking. On Linux it
// starts "xdg-open" (looked up on PATH) with the link as its only argument;
// no shell is involved. Returns false when the link is refused or the
// program cannot be started; nothing is shown to the user either way.
// UI thread.
bool OpenUrlInBrowser(const std::string& url);

// Collects the exit status of launchers that have finished, so none is
// left as a zombie. OpenUrlInBrowser calls it, and so does the editor's
// frame clock. Returns how many launchers are still running.
int ReapUrlOpeners();

}  // namespace morvelt::fw
