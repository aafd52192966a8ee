/*
 * Tests the update check first with a fake clock and download, then against a loopback HTTPS
 * server. Check() downloads a feed when one is due and keeps it in a cache file; Refresh() reads
 * the marker and the cache and publishes a newer version under the mutex. Many tests therefore
 * call Check, then Refresh, and then look at the published info and the change counter. Separate
 * instances share nothing but the folder, which is how they keep to one schedule. UpdateJob does
 * the download and the publishing in one run.
 */
#include "services/updates/update_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "scratch_folder.h"
#include "services/json.h"
#include "support/test_server.h"

namespace morvelt::updates {
namespace {

namespace fs = std::filesystem;
using morvelt::testing::ReadText;
using morvelt::testing::ScopedEnv;
using morvelt::testing::ScratchFolder;
using morvelt::testing::TestServer;
using morvelt::testing::WriteText;
using platform::HttpResult;

// Far more than one interval past zero, so a stored time of 0 always counts as due.
constexpr std::int64_t kNow = 1'800'000'000;

// The entry for another product comes first and has a higher version, so a lookup that ignored the
// product key would publish 9.9.9.
std::string Feed(const std::string& version, const std::string& page = "/download/quelmar") {
    return R"({"other":{"version":"9.9.9","page":"/o"},"quelmar":{"version":")" + version + R"(","page":")" +
           page + R"("}})";
}

// Both arguments are pasted in as raw JSON, which lets a test store a number, a string or a value
// of the wrong type. Plain feed text must go through QuoteJsonString first.
std::string CacheText(const std::string& checkedAt, const std::string& feedLiteral = "\"\"") {
    return "{\"version\":1,\"checked_at\":" + checkedAt + ",\"feed\":" + feedLiteral + "}\n";
}

// An update check on a scratch folder with a fake clock and a fake download
// that counts its calls.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Unsets the variable before a test makes a check, so a value from the developer's shell
    // cannot replace the default feed address.
    UpdateCheckTest() : noUrl("MORVELT_UPDATES_URL", nullptr) {}

    std::shared_ptr<UpdateCheck> Make(fs::path folder) {
        UpdateCheckConfig c;
        c.productKey = "quelmar";
        c.version = "0.13.0";
        c.folder = std::move(folder);
        // The hooks capture the fixture and read its members when called, so a test can change now
        // or response after making the check. The check must not be used once the fixture is gone.
        c.now = [this] { return now; };
        c.httpGet = [this](const std::string& url) {
            ++downloads;
            lastUrl = url;
            return response;
        };
        return std::make_shared<UpdateCheck>(std::move(c));
    }
    std::shared_ptr<UpdateCheck> Make() { return Make(dir.path() / "Morvelt" / "PluginData"); }
    fs::path Folder() const { return dir.path() / "Morvelt" / "PluginData"; }
    fs::path CachePath() const { return Folder() / kCacheFileName; }

    // Returns a copy taken under the check's mutex, so the caller can inspect it after the lock is
    // released.
    static std::optional<UpdateInfo> Published(const UpdateCheck& check) {
        const std::lock_guard<std::mutex> lock(check.mutex);
        return check.info;
    }
    static std::int32_t Counter(const UpdateCheck& check) {
        const std::lock_guard<std::mutex> lock(check.mutex);
        return check.changeCounter;
    }

    ScopedEnv noUrl;
    ScratchFolder dir;
    std::int64_t now = kNow;
    int downloads = 0;
    std::string lastUrl;
    HttpResult response{200, Feed("0.14.0"), 0};
};

TEST_F(UpdateCheckTest, WritesTheCacheByteForByte) {
    auto check = Make();
    ASSERT_TRUE(check->WriteCache({-5, ""}));
    EXPECT_EQ(ReadText(CachePath()), CacheText("-5"));
    // The feed holds a quote that is already escaped: its backslash and quote become two escaped
    // characters, four bytes, in the file. INT64_MIN is -2^63, which a double holds exactly, so it
    // also survives the reading back.
    ASSERT_TRUE(check->WriteCache({INT64_MIN, "{\"a\":\"x\\\"y\"}\n"}));
    EXPECT_EQ(ReadText(CachePath()), CacheText("-9223372036854775808", R"("{\"a\":\"x\\\"y\"}\n")"));
    const UpdateCache back = check->ReadCache();
    EXPECT_EQ(back.checkedAt, INT64_MIN);
    EXPECT_EQ(back.feed, "{\"a\":\"x\\\"y\"}\n");
}

TEST_F(UpdateCheckTest, DownloadsAtMostOncePerIntervalAndStoresGoodFeeds) {
    struct Case {
        std::int64_t checkedAgo;  // seconds before now; negative: in the future
        bool downloads;
    };
    // The interval is 600 seconds and its end counts as due: 599 waits, 600 downloads. A stored
    // time in the future is due as well, even by one second, or a clock once set wrong could block
    // checks for years. The last case stores time 0.
    const Case cases[] = {{599, false}, {600, true}, {0, false}, {-1, true}, {-1'000'000, true}, {kNow, true}};
    for (const Case& c : cases) {
        auto check = Make();
        ASSERT_TRUE(check->WriteCache({kNow - c.checkedAgo, ""}));
        downloads = 0;
        check->Check();
        EXPECT_EQ(downloads, c.downloads ? 1 : 0) << c.checkedAgo;
        const UpdateCache after = check->ReadCache();
        // Without a download the stored time stays as it was; rewriting it would push the next
        // check further away.
        EXPECT_EQ(after.checkedAt, c.downloads ? kNow : kNow - c.checkedAgo);
        EXPECT_EQ(after.feed, c.downloads ? response.body : "");
    }
    EXPECT_EQ(lastUrl, "https://morvelt.example/updates.json");
}

TEST_F(UpdateCheckTest, FailedDownloadsAdvanceTheScheduleAndKeepTheOldFeed) {
    // Puts a good feed in the cache, which each failure below must leave in place.
    auto first = Make();
    first->Check();
    ASSERT_EQ(first->ReadCache().feed, Feed("0.14.0"));

    struct Case {
        HttpResult r;
        const char* what;
    };
    // The last body is a valid JSON object of 1 + 65535 + 1 = 65537 bytes, refused for its size
    // alone: the next test stores one of 65536.
    const Case cases[] = {
        {{0, "", 0}, "server down"},
        {{404, "{}", 0}, "not 200"},
        {{429, "{}", 120}, "too many requests"},
        {{200, "[1,2]", 0}, "an array"},
        {{200, "not json", 0}, "not JSON"},
        {{200, "{\"a\":1} x", 0}, "trailing bytes"},
        {{200, "{" + std::string(65535, ' ') + "}", 0}, "over the limit"},
    };
    for (const Case& c : cases) {
        // Lands exactly on the end of the interval in the first round. Later rounds start 599 +
        // 600 seconds after the last download.
        now += 600;
        response = c.r;
        downloads = 0;
        auto other = Make();  // another instance shares the schedule through the folder
        other->Check();
        EXPECT_EQ(downloads, 1) << c.what;
        const UpdateCache after = other->ReadCache();
        // The time moves on even though the download failed, so a server in trouble is not asked
        // again at once by each instance.
        EXPECT_EQ(after.checkedAt, now) << c.what;
        EXPECT_EQ(after.feed, Feed("0.14.0")) << c.what;
        // And nobody asks again within the interval.
        now += 599;
        Make()->Check();
        EXPECT_EQ(downloads, 1) << c.what;
    }
}

TEST_F(UpdateCheckTest, AFullSizeFeedFullOfEscapesIsStoredAndReadBack) {
    // Exactly 64 KiB, an object, mostly characters the cache escapes to two
    // bytes: the cache file is about twice the feed's size.
    std::string body = "{\"quelmar\":{\"version\":\"0.14.0\",\"page\":\"/d\"},\"pad\":\"";
    // The loop below adds two bytes at a time and has to stop at exactly 65534, leaving room for
    // the closing quote and brace. One "x" makes the remaining distance even.
    if ((65536 - 2 - body.size()) % 2 != 0) body += "x";
    while (body.size() < 65536 - 2) body += "\\\"";
    body += "\"}";
    ASSERT_EQ(body.size(), 65536u);
    // Checks the test's own input, so that a refusal further down cannot come from a malformed
    // body.
    ASSERT_TRUE(ParseJson(body));
    response = {200, body, 0};
    auto check = Make();
    check->Check();
    // The cache file may be far larger than the feed limit. A reader that applied 64 KiB to the
    // file would lose this feed and, with it, the stored time.
    EXPECT_GT(fs::file_size(CachePath()), 120000u);
    EXPECT_EQ(check->ReadCache().feed, body);
    check->Refresh();
    ASSERT_TRUE(Published(*check));
    EXPECT_EQ(Published(*check)->version, "0.14.0");
    // The schedule holds too: no second download within the interval.
    Make()->Check();
    EXPECT_EQ(downloads, 1);
}

TEST_F(UpdateCheckTest, EveryCacheValueReadsAsSomethingDefined) {
    struct Case {
        std::string text;
        std::int64_t checkedAt;
        std::string feed;
    };
    const std::string feed = Feed("0.14.0");
    const std::string quoted = QuoteJsonString(feed);
    // The two fields fall back separately: a time that is not a whole number in range reads as 0
    // while a good feed beside it is kept, and a feed must be a string holding valid JSON. "42"
    // passes although it is no object. With duplicate keys the first one counts, and a cache that
    // does not parse at all gives 0 and an empty feed.
    const Case cases[] = {
        {CacheText("1700000000", quoted), 1700000000, feed},
        {CacheText("1.5", quoted), 0, feed},
        {CacheText("\"1700000000\"", quoted), 0, feed},
        {CacheText("true"), 0, ""},
        {CacheText("null"), 0, ""},
        {CacheText("1e999"), 0, ""},
        {CacheText("-1e999"), 0, ""},
        {CacheText("1e300"), 0, ""},
        {CacheText("9223372036854775807"), 0, ""},  // rounds to 2^63 as a double: out of range
        {CacheText("9223372036854775808"), 0, ""},
        {CacheText("-9223372036854775808"), INT64_MIN, ""},
        {CacheText("-0"), 0, ""},
        {CacheText("1e-999"), 0, ""},
        {CacheText("1700000000", "\"not json\""), 1700000000, ""},
        {CacheText("1700000000", "42"), 1700000000, ""},
        {CacheText("1700000000", "\"42\""), 1700000000, "42"},
        {"{\"checked_at\":5,\"checked_at\":6,\"feed\":\"1\",\"feed\":\"2\"}", 5, "1"},
        {"{\"feed\":" + quoted + "}", 0, feed},
        {"[]", 0, ""},
        {"", 0, ""},
        {"{\"checked_at\":5", 0, ""},
        {std::string(200000, ' '), 0, ""},
    };
    for (const Case& c : cases) {
        // WriteText does not create folders, so this has to come first.
        fs::create_directories(Folder());
        WriteText(CachePath(), c.text);
        const UpdateCache read = Make()->ReadCache();
        EXPECT_EQ(read.checkedAt, c.checkedAt) << c.text.substr(0, 80);
        EXPECT_EQ(read.feed, c.feed) << c.text.substr(0, 80);
    }
    // Extreme stored times never hold the check back wrongly.
    for (const char* t : {"-9223372036854775808", "1e999", "-1e999", "9.3e18"}) {
        // These read back as 0 or as INT64_MIN. Computing now - INT64_MIN would overflow a signed
        // 64-bit integer, so the age test has to cope with that value.
        WriteText(CachePath(), CacheText(t));
        downloads = 0;
        Make()->Check();
        EXPECT_EQ(downloads, 1) << t;
    }
    // A cache that is a folder is like none, and cannot be written: no download.
    fs::remove(CachePath());
    fs::create_directories(CachePath() / "x");
    downloads = 0;
    Make()->Check();
    // Shows that the time is stored before the download starts. If it were stored afterwards, a
    // folder that cannot be written would lead to a download at every check.
    EXPECT_EQ(downloads, 0);
}

TEST_F(UpdateCheckTest, PublishesOnlyANewerVersionWithASafePage) {
    struct Case {
        std::string feed;
        std::optional<std::string> link;  // none: nothing published
    };
    const std::string ok = "https://morvelt.example/download/quelmar";
    // A version is three groups of one to four digits, compared as numbers with the 0.13.0 that
    // Make sets; "0013.0000.0001" is 13.0.1 and so newer. A page starts with a single "/", has at
    // most 100 characters ("/" and 99 more pass, "/" and 100 do not) and is refused for characters
    // such as "?", "." and "@". Of duplicate keys the first counts.
    const Case cases[] = {
        {Feed("0.13.1"), ok}, {Feed("0.14.0"), ok}, {Feed("1.0.0"), ok}, {Feed("0013.0000.0001"), ok},
        {Feed("9999.9999.9999"), ok}, {Feed("0.13.0"), {}}, {Feed("0.9.9"), {}}, {Feed("0.12.99"), {}},
        {Feed("0.13.1-beta"), {}}, {Feed("0.13"), {}}, {Feed("0.13.1.0"), {}}, {Feed("10000.0.0"), {}},
        {Feed(" 0.13.1"), {}}, {Feed("+0.13.1"), {}}, {Feed("0..1"), {}}, {Feed("0.13.1 "), {}},
        {Feed("0.14.0", "/download/a-b_C/9#x"), "https://morvelt.example/download/a-b_C/9#x"},
        {Feed("0.14.0", "/"), "https://morvelt.example/"},
        {Feed("0.14.0", "/" + std::string(99, 'p')), "https://morvelt.example/" + std::string(99, 'p')},
        {Feed("0.14.0", ""), {}}, {Feed("0.14.0", "download"), {}}, {Feed("0.14.0", "//host/x"), {}},
        {Feed("0.14.0", "/a b"), {}}, {Feed("0.14.0", "/a?b=1"), {}}, {Feed("0.14.0", "/@evil.test"), {}},
        {Feed("0.14.0", "/a.b"), {}}, {Feed("0.14.0", "/" + std::string(100, 'p')), {}},
        {R"({"quelmar":{"version":"0.14.0","page":"/first"},"quelmar":{"version":"0.15.0","page":"/second"}})",
         "https://morvelt.example/first"},
        {R"({"quelmar":{"version":"0.14.0","page":"/a","page":"/b"}})", "https://morvelt.example/a"},
        {R"({"quelmar":{"version":14,"page":"/a"}})", {}},
        {R"({"quelmar":{"version":"0.14.0"}})", {}},
        {R"({"quelmar":{"version":"0.14.0","page":["/a"]}})", {}},
        {R"({"quelmar":"0.14.0"})", {}},
        {R"({"Quelmar":{"version":"0.14.0","page":"/a"}})", {}},
        {R"([{"quelmar":{"version":"0.14.0","page":"/a"}}])", {}},
        {"", {}},
    };
    auto check = Make();
    for (const Case& c : cases) {
        // Hands over a cache made in memory, so no file or schedule takes part.
        const auto info = check->ParseFeed({0, c.feed});
        // An ASSERT, because the link expected below may be read only when both sides have a
        // value.
        ASSERT_EQ(info.has_value(), c.link.has_value()) << c.feed;
        if (info) {
            EXPECT_EQ(info->link, *c.link) << c.feed;
        }
    }
    // The version is published as the feed wrote it, leading zeros included.
    EXPECT_EQ(check->ParseFeed({0, Feed("0013.0000.0001")})->version, "0013.0000.0001");
}

TEST_F(UpdateCheckTest, MarkerOfAnyKindSwitchesChecksOff) {
    fs::create_directories(Folder());
    // The cache offers a newer version and its time, 1, is long overdue. With no marker there
    // would be both a result and a download, so the marker alone explains their absence.
    WriteText(CachePath(), CacheText("1", QuoteJsonString(Feed("0.14.0"))));
    const auto makeFile = [&] { WriteText(Folder() / kMarkerFileName, ""); };
    const auto makeFolder = [&] { fs::create_directories(Folder() / kMarkerFileName / "inside"); };
    // fs::exists follows links and would report this one as missing, so the marker has to be
    // looked up without following it.
    const auto makeDangling = [&] { fs::create_symlink(dir.path() / "missing", Folder() / kMarkerFileName); };
    // Each lambda has a type of its own; the list needs one common type, hence the std::function
    // wrappers.
    for (const auto& make : {std::function<void()>(makeFile), std::function<void()>(makeFolder),
                             std::function<void()>(makeDangling)}) {
        make();
        auto check = Make();
        EXPECT_FALSE(check->IsEnabled());
        EXPECT_FALSE(Published(*check));
        check->Check();
        EXPECT_EQ(downloads, 0);
        fs::remove_all(Folder() / kMarkerFileName);
        // The marker was deleted from outside, not through SetEnabled, so the check has to notice
        // it here.
        check->Refresh();
        EXPECT_TRUE(check->IsEnabled());
        EXPECT_TRUE(Published(*check));
    }
}

TEST_F(UpdateCheckTest, SwitchingOffAndOnShowsTheCachedResultWithoutNetwork) {
    auto check = Make();
    check->Check();
    check->Refresh();
    ASSERT_TRUE(Published(*check));
    // The counter is compared with this base, because publishing the first result has already
    // moved it.
    const std::int32_t base = Counter(*check);
    check->SetEnabled(false);
    EXPECT_FALSE(check->IsEnabled());
    EXPECT_FALSE(Published(*check));
    // Switching off and withdrawing the published result count as one change, not two.
    EXPECT_EQ(Counter(*check), base + 1);
    EXPECT_EQ(ReadText(Folder() / kMarkerFileName),
              "The Morvelt plug-ins do not check for updates while this file is here.\n");
    check->SetEnabled(false);  // no change, no count
    EXPECT_EQ(Counter(*check), base + 1);
    check->SetEnabled(true);
    EXPECT_TRUE(check->IsEnabled());
    // The result is back without a call to Refresh, from the cache: the download count below is
    // still 1.
    ASSERT_TRUE(Published(*check));
    EXPECT_EQ(Published(*check)->version, "0.14.0");
    EXPECT_EQ(Counter(*check), base + 2);
    // symlink_status looks at the entry itself, so even a dangling link left behind would be
    // caught.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder() / kMarkerFileName)));
    check->SetEnabled(true);  // nothing to remove: ignored
    EXPECT_EQ(Counter(*check), base + 2);
    EXPECT_EQ(downloads, 1);
    // Another version or link counts as a change; the same one does not.
    check->Refresh();
    EXPECT_EQ(Counter(*check), base + 2);
    check->WriteCache({kNow, Feed("0.15.0")});
    check->Refresh();
    EXPECT_EQ(Counter(*check), base + 3);
    // Only the page differs from the feed before, which is enough to count as a change.
    check->WriteCache({kNow, Feed("0.15.0", "/other")});
    check->Refresh();
    EXPECT_EQ(Counter(*check), base + 4);
}

TEST_F(UpdateCheckTest, ChangeCounterWrapsAround) {
    auto check = Make();
    {
        // The block releases the lock before SetEnabled runs; a std::mutex must not be locked
        // again by the thread that holds it.
        const std::lock_guard<std::mutex> lock(check->mutex);
        check->changeCounter = INT32_MAX;
    }
    check->SetEnabled(false);
    // INT32_MAX + 1 wraps to INT32_MIN. Adding to a signed integer at its limit is undefined
    // behaviour, so the increment has to be done in a way that defines the wrap.
    EXPECT_EQ(Counter(*check), INT32_MIN);
}

TEST_F(UpdateCheckTest, WithoutAFolderNothingHappensAnywhere) {
    const fs::path cwd = fs::current_path();
    // With an empty folder, a marker or cache path would become relative and appear here, where
    // the is_empty check below would find it.
    fs::current_path(dir.path());
    auto check = Make(fs::path());
    EXPECT_TRUE(check->IsEnabled());
    EXPECT_FALSE(Published(*check));
    check->Check();
    check->SetEnabled(false);
    // Switching off has no effect, as there is no folder to hold the marker.
    EXPECT_TRUE(check->IsEnabled());
    check->Refresh();
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(Counter(*check), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Leaves the scratch folder before it is removed. The checks above are EXPECT so that a
    // failure still reaches this line.
    fs::current_path(cwd);
}

TEST_F(UpdateCheckTest, EnvironmentReplacesTheFeedAddressUnlessEmpty) {
    {
        ScopedEnv empty("MORVELT_UPDATES_URL", "");
        EXPECT_EQ(Make()->Config().feedUrl, "https://morvelt.example/updates.json");
    }
    // Stays set until the end of the test, unlike the empty value above, which ended with its
    // block. Nothing connects to this address: the fake download just records it.
    ScopedEnv set("MORVELT_UPDATES_URL", "http://127.0.0.1:9/x.json");
    auto check = Make();
    EXPECT_EQ(check->Config().feedUrl, "http://127.0.0.1:9/x.json");
    check->Check();
    EXPECT_EQ(lastUrl, "http://127.0.0.1:9/x.json");
}

// Make does not set the allowed hook, so the configuration is built by hand. There is no cache
// yet, so the schedule alone would permit a download.
TEST_F(UpdateCheckTest, AllowedHookHoldsTheDownloadBack) {
    UpdateCheckConfig c;
    c.productKey = "quelmar";
    c.version = "0.13.0";
    c.folder = Folder();
    c.allowed = [] { return false; };
    c.httpGet = [this](const std::string&) {
        ++downloads;
        return response;
    };
    UpdateCheck check(std::move(c));
    check.Check();
    EXPECT_EQ(downloads, 0);
    // A refused check does not store a time either, so it does not use up the interval and can run
    // as soon as the hook allows it.
    EXPECT_FALSE(fs::exists(CachePath()));
}

// The real thing: the default download hook against a loopback HTTPS server
// through MORVELT_UPDATES_URL, trusting the run's own authority.
class UpdateCheckOnline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer(true); }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override { ASSERT_TRUE(server->Running()); }

    std::shared_ptr<UpdateCheck> Make(const std::string& path, std::string caFile, const fs::path& base) {
        // Lasts only for this call, which is enough because the check takes the address when it is
        // constructed.
        ScopedEnv url("MORVELT_UPDATES_URL", server->Url(path).c_str());
        UpdateCheckConfig c;
        c.productKey = "quelmar";
        c.version = "0.13.0";
        c.folder = base / "Morvelt" / "PluginData";
        c.caFile = caFile.empty() ? server->CaFile() : caFile;
        // Each reading moves the clock on by a full interval. A test that compares the stored time
        // with now relies on the check not reading the clock again after storing it.
        c.now = [this] { return now += 600; };  // every check may download
        return std::make_shared<UpdateCheck>(std::move(c));
    }
    static std::optional<UpdateInfo> Published(const UpdateCheck& check) {
        const std::lock_guard<std::mutex> lock(check.mutex);
        return check.info;
    }

    static TestServer* server;
    ScratchFolder dir;
    std::int64_t now = kNow;
};
TestServer* UpdateCheckOnline::server = nullptr;

TEST_F(UpdateCheckOnline, PublishesWhatTheServedFeedSays) {
    server->SetFile("newer.json", Feed("0.14.0"));
    server->SetFile("older.json", Feed("0.12.0"));
    server->SetFile("bad.json", "{\"quelmar\":");
    struct Case {
        const char* path;
        std::string caFile;
        bool stored;
        bool published;
    };
    // Stored and published are separate outcomes: the older version is a good feed and is kept,
    // but offers nothing. A body over 64 KiB, a redirect, which is not followed, and a certificate
    // from the wrong authority all leave the cache without a feed.
    const Case cases[] = {
        {"/files/newer.json", "", true, true},
        {"/files/older.json", "", true, false},
        {"/files/bad.json", "", false, false},
        {"/size/70000", "", false, false},
        {"/redirect/newer.json", "", false, false},
        {"/status/429?retry=120", "", false, false},
        {"/files/newer.json", server->OtherCaFile(), false, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a feed stored by an earlier one cannot pass for this
        // one's result.
        ScratchFolder fresh;
        auto check = Make(c.path, c.caFile, fresh.path());
        // Called directly, so the job runs on this thread and is finished when the checks begin.
        UpdateJob{check}();
        const UpdateCache cache = check->ReadCache();
        // Holds for the failed cases too, since the time is stored whatever the download brings.
        EXPECT_EQ(cache.checkedAt, now) << c.path;
        EXPECT_EQ(!cache.feed.empty(), c.stored) << c.path;
        ASSERT_EQ(Published(*check).has_value(), c.published) << c.path;
        if (c.published) {
            EXPECT_EQ(Published(*check)->version, "0.14.0");
            // The link is built on the product's own site, not on the loopback address that served
            // the feed.
            EXPECT_EQ(Published(*check)->link, "https://morvelt.example/download/quelmar");
        }
    }
}

TEST_F(UpdateCheckOnline, AStopCutsADownloadShortAndStoresNothing) {
    // The server sends one byte every two seconds without end, so the job cannot finish by itself
    // in this test.
    auto check = Make("/trickle/2", "", dir.path());
    ASSERT_TRUE(check->WriteCache({1, Feed("0.14.0")}));
    std::thread pass([&] { UpdateJob{check}(); });
    // Gives the job time to connect and start receiving, so the stop meets a download under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto asked = std::chrono::steady_clock::now();
    check->RequestStop();
    pass.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    // The feed from before must survive; the bytes received so far are dropped.
    EXPECT_EQ(check->ReadCache().feed, Feed("0.14.0"));
    // The cache does hold a newer version, so an empty result also shows that the stopped job did
    // not go on to publish.
    EXPECT_FALSE(Published(*check));  // the constructor's Refresh ran before the cache existed
    // A stopped check does not start again.
    const int before = server->Requests("/");
    // The clock makes this check due again, so only the earlier stop can hold it back.
    check->Check();
    EXPECT_EQ(server->Requests("/"), before);
}

}  // namespace
}  // namespace morvelt::updates
