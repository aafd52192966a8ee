#pragma once

#include <string>

namespace morvelt::fw {

// The per-user application-data folder, as UTF-8, where plug-ins keep their
// settings. On Linux: $XDG_DATA_HOME when it is set and absolute, else
// $HOME/.local/share when $HOME is set and absolute, else the home folder of
// the password database + "/.local/share", else the empty string (callers
// then write nothing). On Windows: the local application-data folder
// (FOLDERID_LocalAppData), or the empty string when it cannot be had. On
// both, the path given to OverrideUserAppSupportPath instead, when there is
// one. Nothing is created. Reads the environment: call from the UI thread
// or at construction, never from the audio thread.
std::string UserAppSupportPath();

// For test hosts and tests, not for plug-in code: from now on
// UserAppSupportPath answers `path` in this process (an empty path: the
// platform's folder again). It is the way to move the folder on Windows,
// where the known folder is the user's own setting and no environment
// variable moves it. Call it from the thread that makes the instances,
// before it makes them.
void OverrideUserAppSupportPath(std::string path);

}  // namespace morvelt::fw
