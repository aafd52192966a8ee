// The JSON reader on what the update check hands it: a full-size feed
// (64 KiB) and the cache file holding it, parsed twice per Refresh (the
// cache, then the feed inside it). Refresh also runs on the UI thread when
// the user switches checks on or off.

#include <benchmark/benchmark.h>

#include <string>

#include "services/json.h"

namespace {

std::string FullSizeFeed() {
    std::string feed = "{\"quelmar\":{\"version\":\"0.14.0\",\"page\":\"/download/quelmar\"},\"others\":[";
    for (int i = 0; feed.size() < 65000; ++i) {
        if (i > 0) feed += ",";
        feed += "{\"name\":\"product " + std::to_string(i) + "\",\"version\":\"1.2.3\",\"note\":\"caf\\u00e9\\n\"}";
    }
    feed += "]}";
    return feed;
}

void BM_ParseFeed(benchmark::State& state) {
    const std::string feed = FullSizeFeed();
    for (auto _ : state) benchmark::DoNotOptimize(morvelt::ParseJson(feed));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(feed.size()));
}
BENCHMARK(BM_ParseFeed);

void BM_ParseCacheAndItsFeed(benchmark::State& state) {
    const std::string cache =
        "{\"version\":1,\"checked_at\":1800000000,\"feed\":" + morvelt::QuoteJsonString(FullSizeFeed()) + "}\n";
    for (auto _ : state) {
        const auto root = morvelt::ParseJson(cache);
        benchmark::DoNotOptimize(morvelt::ParseJson(root->Find("feed")->text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(cache.size()));
}
BENCHMARK(BM_ParseCacheAndItsFeed);

void BM_QuoteFeed(benchmark::State& state) {
    const std::string feed = FullSizeFeed();
    for (auto _ : state) benchmark::DoNotOptimize(morvelt::QuoteJsonString(feed));
}
BENCHMARK(BM_QuoteFeed);

}  // namespace
