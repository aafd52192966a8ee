#pragma once

#include <string>

namespace morvelt::fw {

// The per-user application-data folder, as UTF-8, where plug-ins keep their
// settings. On Linux: $XDG_DATA_HOME when it is set and absolute, else
// $HOME/.local/share when $HOME is set and absolute, else the home folder of
// the password database + "/.local/share", else the empty string (callers
// then write nothing). On Windows: the local application-data folder
// (FOLDERID_LocalAppData), or the empty string when it cannot be had. Nothing is created. Reads the environment: call from
// the UI thread or at construction, never from the audio thread.
std::string UserAppSupportPath();

}  // namespace morvelt::fw
