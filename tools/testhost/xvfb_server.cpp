/*
 * Launches Xvfb as a child process and learns its display number through a pipe. The constructor
 * spawns it and turns the reply into name_; the destructor uses pid_ to stop it. If the pipe or
 * spawn fails, pid_ stays 0 and nothing is signalled.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace morvelt::testhost {

XvfbServer::XvfbServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The child inherits the write end under this same number, as pipe() sets no close-on-exec
    // flag.
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, an exiting Xvfb causes end of file, ending the loop before
    // the deadline.
    close(fds[1]);
    if (pid_ > 0) {
        // Xvfb writes the display number and a newline once it is ready.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 100) >= 0) {
            char c = 0;
            if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        // Reading "99\n" gives ":99".
        if (!number.empty()) name_ = ":" + number;
    }
    close(fds[0]);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child so no zombie remains.
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace morvelt::testhost
