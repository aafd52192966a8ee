// The WinHTTP client against a plain-http server on 127.0.0.1 in the test
// itself (Winsock). TLS is WinHTTP's own and verified against the system
// store; a loopback TLS server would need its test CA in that store, which
// a fresh wine prefix does not offer, so https is covered only as far as
// the request being refused before any connection (bad URLs).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/platform/http_client.h"

namespace morvelt::platform {
namespace {

// Answers every connection with respond(request); records the requests.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<std::string(const std::string&)> respond) : respond_(std::move(respond)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stopping_ = true;
        closesocket(listen_);
        thread_.join();
        WSACleanup();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stopping_) {
            const SOCKET client = accept(listen_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.append(chunk, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            const std::string response = respond_(request);
            std::size_t sent = 0;
            while (sent < response.size()) {
                const int n = send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::function<std::string(const std::string&)> respond_;
    SOCKET listen_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

std::string Response(int status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

TEST(WinHttpClient, ReturnsEveryStatusWithItsBodyAndFollowsNoRedirect) {
    struct Case {
        const char* path;
        int status;
        std::string body;
        std::string headers;
    };
    const std::vector<Case> cases = {
        {"/feed.json", 200, "{\"version\":\"1.0.0\"}", ""},
        {"/missing", 404, "not here", ""},
        {"/moved", 302, "", "Location: /feed.json\r\n"},
        {"/empty", 204, "", ""},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](const std::string&) { return Response(c.status, c.body, c.headers); });
        const HttpResult r = HttpGet(server.Url(c.path), 5);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.retryAfterSeconds, 0) << c.path;
        // One request, the redirect not followed, with our agent and Accept.
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.path;
        EXPECT_EQ(requests[0].rfind(std::string("GET ") + c.path + " HTTP/1.1\r\n", 0), 0u) << requests[0];
        EXPECT_NE(requests[0].find("User-Agent: Morvelt plug-in\r\n"), std::string::npos) << requests[0];
        EXPECT_NE(requests[0].find("Accept: application/json\r\n"), std::string::npos) << requests[0];
        EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos) << requests[0];
    }
}

TEST(WinHttpClient, TheBodyIsCappedAt65536Bytes) {
    for (const std::size_t size : {kHttpBodyLimit, kHttpBodyLimit + 1}) {
        const std::string body(size, 'x');
        LoopbackServer server([&](const std::string&) { return Response(200, body); });
        const HttpResult r = HttpGet(server.Url("/big"), 5);
        if (size <= kHttpBodyLimit) {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body.size(), size);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.body.empty());
        }
    }
}

TEST(WinHttpClient, RetryAfterCountsOnlyWithinOneToThreeThousandSixHundredSeconds) {
    const std::pair<const char*, int> cases[] = {
        {"120", 120}, {"3600", 3600}, {"3601", 0}, {"0", 0}, {"Wed, 21 Oct 2026 07:28:00 GMT", 0}};
    for (const auto& [value, expected] : cases) {
        LoopbackServer server(
            [&](const std::string&) { return Response(503, "busy", std::string("Retry-After: ") + value + "\r\n"); });
        const HttpResult r = HttpGet(server.Url("/feed.json"), 5);
        EXPECT_EQ(r.status, 503) << value;
        EXPECT_EQ(r.retryAfterSeconds, expected) << value;
    }
}

TEST(WinHttpClient, UnusableUrlsFailWithoutAConnection) {
    LoopbackServer server([](const std::string&) { return Response(200, "reached"); });
    const std::string port = std::to_string(std::stoi(server.Url("").substr(17)));
    const std::string urls[] = {
        "",
        "/feed.json",
        "ftp://127.0.0.1:" + port + "/feed.json",
        "http://user:secret@127.0.0.1:" + port + "/feed.json",
        "http://127.0.0.1:" + port + "/a b",
        "http://" + std::string(300, 'a') + ".example/feed.json",
        "http://127.0.0.1:" + port + "/" + std::string(3000, 'p'),
    };
    for (const std::string& url : urls) {
        const HttpResult r = HttpGet(url, 5);
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_TRUE(r.body.empty()) << url;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WinHttpClient, AnHttpsUrlIsNeverFetchedWithoutTls) {
    // A plain-http server behind an https URL: the handshake fails, and the
    // request is not retried in the clear.
    LoopbackServer server([](const std::string&) { return Response(200, "in the clear"); });
    std::string url = server.Url("/feed.json");
    url.replace(0, 4, "https");
    const HttpResult r = HttpGet(url, 1);  // the server waits for a request that never comes
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("GET "), std::string::npos);
}

TEST(WinHttpClient, ASilentServerOrACancelGivesStatusZero) {
    // Answers after the one-second time-out has long passed.
    LoopbackServer silent([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return Response(200, "late");
    });
    HttpResult r = HttpGet(silent.Url("/feed.json"), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());

    LoopbackServer server([](const std::string&) { return Response(200, "reached"); });
    const std::atomic<bool> cancel{true};
    HttpOptions options;
    options.cancel = &cancel;
    r = HttpGet(server.Url("/feed.json"), 5, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace morvelt::platform
