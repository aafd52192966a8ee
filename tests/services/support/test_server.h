#pragma once

// A real HTTP or HTTPS server on 127.0.0.1 for the client and update-check
// tests (Python's http.server, with a certificate authority made for the
// run by openssl). Paths it serves:
//   /files/<name>       200 with the file <Folder()>/files/<name>, else 404
//   /status/<code>      that status; ?retry=<v> adds "Retry-After: <v>"
//   /redirect/<name>    302 to /files/<name>
//   /size/<n>           200 with an n-byte JSON object (Content-Length)
//   /chunked/<n>        200 with n bytes, chunked (no length up front)
//   /headers            the request's User-Agent and Accept, one a line
//   /trickle/<s>        200, then one byte every s seconds, never ending
//   /silent             accepts and never answers
// Every request's path is appended to requests.log. Making one sets no_proxy
// to the loopback address for the process.

#include <string>
#include <sys/types.h>

namespace morvelt::testing {

class TestServer {
public:
    explicit TestServer(bool tls);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool Running() const { return port_ > 0; }
    std::string Url(const std::string& path) const;
    // The run's own certificate authority (PEM), and one that signed nothing.
    std::string CaFile() const { return folder_ + "/test-ca.pem"; }
    std::string OtherCaFile() const { return folder_ + "/other-ca.pem"; }
    const std::string& Folder() const { return folder_; }
    void SetFile(const std::string& name, const std::string& content) const;
    // How many requests asked for a path starting with `prefix`.
    int Requests(const std::string& prefix) const;

private:
    bool tls_;
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace morvelt::testing
