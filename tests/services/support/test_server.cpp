/*
 * Runs a Python server as a child process for the tests of network code. The constructor writes
 * the embedded script into a new folder, starts it, and waits for the port on a pipe tied to the
 * child's standard output. After that the folder is the channel between both sides: SetFile places
 * content to serve and Requests reads the log. When a step of the start fails, the port stays 0
 * and Running() is false.
 */
#include "test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace morvelt::testing {

namespace {

const char* const kScript =
#include "test_server.py.inc"
    ;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace

TestServer::TestServer(bool tls) : tls_(tls) {
    // Clients in this process reach the loopback server directly, whatever
    // proxy the environment names.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    char pattern[] = "/tmp/quelmar-test-server-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) folder_ = dir;
    if (folder_.empty()) return;
    const std::string script = folder_ + "/server.py";
    WriteWholeFile(script, kScript);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string mode = tls ? "tls" : "plain";
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(folder_.c_str()), mode.data(), nullptr};
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see the end of the
    // pipe if the child died before printing a port.
    close(pipeFds[1]);
    if (rc != 0) {
        // Keeps the destructor from signalling a process that was not started.
        pid_ = -1;
        close(pipeFds[0]);
        return;
    }
    // The first line is the port, once the server listens.
    std::string line;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pipeFds[0]);
    // An empty or non-numeric line gives 0, which Running() reports as not running.
    port_ = std::atoi(line.c_str());
}

TestServer::~TestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Reaps the child before the folder goes, so it can no longer write there.
        waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string TestServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::SetFile(const std::string& name, const std::string& content) const {
    const std::string tmp = folder_ + "/files/." + name + ".tmp";
    WriteWholeFile(tmp, content);
    // The rename replaces the old file in one step, so a request sees the old content or the new,
    // not a half-written file.
    std::filesystem::rename(tmp, folder_ + "/files/" + name);
}

int TestServer::Requests(const std::string& prefix) const {
    std::istringstream lines(ReadWholeFile(folder_ + "/requests.log"));
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        // Matches at position 0 alone, so "/files/" does not count a path that has it further in.
        // A missing log reads as empty and gives 0.
        if (line.rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

}  // namespace morvelt::testing
