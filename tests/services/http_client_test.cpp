#include "services/platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/test_server.h"

namespace morvelt::platform {
namespace {

using morvelt::testing::TestServer;
using Clock = std::chrono::steady_clock;

class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tls = new TestServer(true);
        plain = new TestServer(false);
    }
    static void TearDownTestSuite() {
        delete tls;
        delete plain;
    }
    void SetUp() override {
        ASSERT_TRUE(tls->Running()) << "no loopback HTTPS server (python3 and openssl are needed)";
        ASSERT_TRUE(plain->Running());
    }
    HttpOptions Trusting() const { return HttpOptions{tls->CaFile(), nullptr}; }

    static TestServer* tls;
    static TestServer* plain;
};
TestServer* HttpClient::tls = nullptr;
TestServer* HttpClient::plain = nullptr;

TEST_F(HttpClient, FetchesOverVerifiedTlsAndReportsAnyStatusWithItsBody) {
    tls->SetFile("feed.json", R"({"quelmar":{"version":"0.14.0","page":"/q"}})");
    const HttpResult good = HttpGet(tls->Url("/files/feed.json"), 5, Trusting());
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, R"({"quelmar":{"version":"0.14.0","page":"/q"}})");
    EXPECT_EQ(good.retryAfterSeconds, 0);

    const HttpResult missing = HttpGet(tls->Url("/files/none.json"), 5, Trusting());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file");

    const HttpResult empty = HttpGet(tls->Url("/status/204"), 5, Trusting());
    EXPECT_EQ(empty.status, 204);
    EXPECT_EQ(empty.body, "");

    const HttpResult headers = HttpGet(tls->Url("/headers"), 5, Trusting());
    EXPECT_EQ(headers.status, 200);
    EXPECT_EQ(headers.body, "Morvelt plug-in\napplication/json\n");

    // Plain http works too (the feed address may be pointed at one).
    plain->SetFile("feed.json", "{}");
    EXPECT_EQ(HttpGet(plain->Url("/files/feed.json"), 5).body, "{}");
}

TEST_F(HttpClient, RefusesCertificatesFromOtherAuthorities) {
    tls->SetFile("feed.json", "{}");
    const HttpResult other = HttpGet(tls->Url("/files/feed.json"), 5, HttpOptions{tls->OtherCaFile(), nullptr});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.body, "");
    // The system store does not know the test's authority either.
    EXPECT_EQ(HttpGet(tls->Url("/files/feed.json"), 5).status, 0);
    // TLS against a plain server fails, it is not downgraded.
    std::string url = plain->Url("/files/feed.json");
    url.insert(4, "s");
    EXPECT_EQ(HttpGet(url, 5, Trusting()).status, 0);
}

TEST_F(HttpClient, ReturnsRedirectsWithoutFollowingThem) {
    tls->SetFile("target.json", "{}");
    const int before = tls->Requests("/files/target.json");
    const HttpResult r = HttpGet(tls->Url("/redirect/target.json"), 5, Trusting());
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.body, "moved");
    EXPECT_EQ(tls->Requests("/files/target.json"), before);
}

TEST_F(HttpClient, CapsTheBodyAtTheLimit) {
    struct Case {
        const char* path;
        int status;
        std::size_t size;
    };
    const Case cases[] = {
        {"/size/65536", 200, 65536},
        {"/size/65537", 0, 0},
        {"/chunked/65536", 200, 65536},
        {"/chunked/65537", 0, 0},
        {"/chunked/10000000", 0, 0},
    };
    for (const Case& c : cases) {
        const HttpResult r = HttpGet(tls->Url(c.path), 5, Trusting());
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body.size(), c.size) << c.path;
    }
}

TEST_F(HttpClient, ReadsRetryAfterInSecondsOnly) {
    struct Case {
        const char* value;
        int seconds;
    };
    const Case cases[] = {
        {"120", 120}, {"3600", 3600}, {"1", 1}, {"3601", 0}, {"0", 0}, {"-5", 0},
        {"Wed,%2021%20Oct%202015%2007:28:00%20GMT", 0}, {"12abc", 0}, {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        const HttpResult r = HttpGet(tls->Url(std::string("/status/429?retry=") + c.value), 5, Trusting());
        EXPECT_EQ(r.status, 429) << c.value;
        EXPECT_EQ(r.body, "status 429");
        EXPECT_EQ(r.retryAfterSeconds, c.seconds) << c.value;
    }
    EXPECT_EQ(ParseRetryAfter(" 42 "), 42);
    EXPECT_EQ(ParseRetryAfter(""), 0);
    EXPECT_EQ(ParseRetryAfter("+5"), 0);
    EXPECT_EQ(ParseRetryAfter("1.5"), 0);
}

TEST_F(HttpClient, RefusesUnusableUrlsWithoutConnecting) {
    const std::string longHost = "https://" + std::string(256, 'a') + ".test/x";
    const std::string longPath = tls->Url("/files/" + std::string(2100, 'p'));
    const std::string urls[] = {
        "", "/files/feed.json", "files/feed.json", "127.0.0.1/x", "file:///etc/passwd", "ftp://127.0.0.1/x",
        "gopher://127.0.0.1/", "dict://127.0.0.1/", "https://", longHost, longPath,
        "https://user:pw@127.0.0.1/x", "http://127.0.0.1:1/ x",
    };
    const int before = tls->Requests("/");
    for (const std::string& url : urls) {
        const HttpResult r = HttpGet(url, 2, Trusting());
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_EQ(r.body, "") << url;
    }
    EXPECT_EQ(tls->Requests("/"), before);
}

TEST_F(HttpClient, GivesUpOnSilentAndTricklingServers) {
    const auto start = Clock::now();
    EXPECT_EQ(HttpGet(tls->Url("/silent"), 1, Trusting()).status, 0);
    // One byte every 0.4 s keeps every per-read wait short; the overall
    // limit (a few time-outs) still ends the call.
    const HttpResult trickle = HttpGet(tls->Url("/trickle/0.4"), 1, Trusting());
    EXPECT_EQ(trickle.status, 0);
    EXPECT_EQ(trickle.body, "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
}

TEST_F(HttpClient, StopsATransferInProgressWhenCancelled) {
    std::atomic<bool> cancel{false};
    HttpResult r{1, "x", 1};
    std::thread request([&] { r = HttpGet(tls->Url("/trickle/3"), 8, HttpOptions{tls->CaFile(), &cancel}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto asked = Clock::now();
    cancel = true;
    request.join();
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    // Already cancelled: nothing starts.
    const int before = tls->Requests("/files/");
    EXPECT_EQ(HttpGet(tls->Url("/files/feed.json"), 5, HttpOptions{tls->CaFile(), &cancel}).status, 0);
    EXPECT_EQ(tls->Requests("/files/"), before);
}

}  // namespace
}  // namespace morvelt::platform
