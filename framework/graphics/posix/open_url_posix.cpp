// Browser launching on Linux: xdg-open, started directly (no shell).
#include "framework/graphics/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <vector>

extern char** environ;

namespace morvelt::fw {
namespace {

// Launchers started and not yet collected. Guarded because several editors
// (plug-in instances) may share the process.
std::mutex gChildrenMutex;
// An object of the module's own, not one on the heap: the module can be
// unloaded, and then nothing may be left that only its data pointed to.
std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}

}  // namespace

int ReapUrlOpeners() {
    std::lock_guard<std::mutex> lock(gChildrenMutex);
    std::vector<pid_t>& children = Children();
    for (std::size_t i = 0; i < children.size();) {
        int status = 0;
        const pid_t r = waitpid(children[i], &status, WNOHANG);
        // Done (r == pid), or no longer ours to wait for (the host reaps
        // children itself, or ignores SIGCHLD): forget it.
        if (r == children[i] || (r < 0 && errno != EINTR)) {
            children[i] = children.back();
            children.pop_back();
        } else {
            ++i;
        }
    }
    return static_cast<int>(children.size());
}

bool OpenUrlInBrowser(const std::string& url) {
    if (!IsAllowedUrl(url)) return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    {
        std::lock_guard<std::mutex> lock(gChildrenMutex);
        Children().push_back(pid);
    }
    ReapUrlOpeners();
    return true;
}

}  // namespace morvelt::fw
