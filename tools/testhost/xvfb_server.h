#pragma once
// A virtual X server (Xvfb) of the caller's own, for opening editors where
// no display is at hand (tests, screenshots on a build machine). It picks a
// free display number itself (-displayfd) and takes no TCP connections.

#include <sys/types.h>
#include <string>

namespace morvelt::testhost {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size and depth and waits (up to
    // 20 s) until it accepts connections. Running() is false when Xvfb is
    // missing or did not come up.
    explicit XvfbServer(const std::string& screen = "1280x1024x24");
    // Terminates the server and waits for it.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !name_.empty(); }
    // The display name (":N"), empty when not running.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace morvelt::testhost
