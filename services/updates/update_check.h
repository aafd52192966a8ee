#pragma once

// The update check of one plug-in instance: in the background it downloads
// the maker's update feed at most once every 600 seconds per user account,
// keeps the last good feed in `updates.json`, and publishes a newer version
// with its download link under its mutex. The marker file `updates-off`
// switches checking off. Cache and marker live in the maker's per-user
// folder, so all instances of a user share one schedule and one switch.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/platform/http_client.h"

namespace morvelt::updates {

// The host of the maker's web site: the feed and the download pages live
// there. A reserved name until the maker's real host is known.
inline constexpr const char* MakerWebHost = "morvelt.example";

// The feed's default address: "https://" + MakerWebHost + "/updates.json".
std::string DefaultFeedUrl();

// At most one download attempt per this many seconds, per user account.
inline constexpr std::int64_t kCheckIntervalSeconds = 600;
// Time-out handed to the HTTP client by the default download hook.
inline constexpr int kFeedTimeoutSeconds = 8;
// Feed and cache limit.
inline constexpr std::size_t kFeedLimit = 65536;
inline constexpr const char* kCacheFileName = "updates.json";
inline constexpr const char* kMarkerFileName = "updates-off";
inline constexpr const char* kMarkerText =
    "The Morvelt plug-ins do not check for updates while this file is here.\n";

struct UpdateInfo {
    // The feed's version text exactly as the feed gives it.
    std::string version;
    // "https://" + MakerWebHost + the feed's page path.
    std::string link;
};

struct UpdateCheckConfig {
    // The member name of this plug-in in the feed.
    std::string productKey;
    // The running version, e.g. "0.13.0".
    std::string version;
    // Folder of the cache and the marker; empty: the check does nothing.
    std::filesystem::path folder;
    // Address of the feed; MORVELT_UPDATES_URL (set and not empty) replaces
    // it at construction.
    std::string feedUrl = DefaultFeedUrl();
    // Certificate authorities to trust for the feed (a PEM file); empty: the
    // system store. Only tests set it.
    std::string caFile;
    // Seconds since 1970-01-01 00:00 UTC; default: the system clock.
    std::function<std::int64_t()> now;
    // Downloads a URL; default: HttpGet with an 8 s time-out, the CA file
    // above, abandoned when a stop is requested.
    std::function<platform::HttpResult(const std::string&)> httpGet;
    // Whether a download may happen now; default: always.
    std::function<bool()> allowed;
};

struct UpdateCache {
    // Seconds since 1970 of the last download attempt; 0 when unknown.
    std::int64_t checkedAt = 0;
    // The raw text of the last good feed; empty when none.
    std::string feed;
};

struct VersionTriple {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    bool valid = false;
};

// Exactly three groups of 1 to 4 decimal digits separated by single points,
// nothing else; anything else is invalid.
VersionTriple ParseVersion(const std::string& text);

class UpdateCheck {
public:
    // Installs the default of every empty hook, applies MORVELT_UPDATES_URL
    // and runs Refresh, which reads only the two small files (no network).
    explicit UpdateCheck(UpdateCheckConfig config);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // One background check; may download. Update worker only.
    void Check();
    // Recomputes enabled and info from the marker and the cache and
    // publishes them; the file work happens outside the mutex. Refreshes run
    // one at a time, so the last to start (a switch in the settings menu
    // while the worker refreshes) is the last to publish.
    void Refresh();
    // Writes (off) or removes (on) the marker, then Refresh. UI thread.
    void SetEnabled(bool on);
    // The enabled flag, read under the mutex.
    bool IsEnabled() const;

    UpdateCache ReadCache() const;
    bool WriteCache(const UpdateCache& cache) const;
    std::optional<UpdateInfo> ParseFeed(const UpdateCache& cache) const;

    // Asks a download in progress to be abandoned; a check that sees it
    // writes and publishes nothing more. Any thread; never undone.
    void RequestStop() noexcept { stopRequested.store(true); }
    bool StopRequested() const noexcept { return stopRequested.load(); }

    const UpdateCheckConfig& Config() const noexcept { return config; }

    // Serialises Refresh (file reads and publishing); never held by readers
    // of the published result.
    std::mutex refreshMutex;

    // --- published result: read and written only under `mutex` ---
    mutable std::mutex mutex;
    // Present only while checks are on and the cached feed names a newer
    // version.
    std::optional<UpdateInfo> info;
    // True while the marker file is absent.
    bool enabled = true;
    // Advanced (with wrap-around) each time Refresh changes info or
    // enabled; compare it only for inequality with a value seen before.
    std::int32_t changeCounter = 0;

private:
    bool MarkerPresent() const;

    UpdateCheckConfig config;
    std::atomic<bool> stopRequested{false};
};

// The work of one pass of the update worker: Check, then Refresh (skipped
// once a stop has been requested). Holds its own reference to the check.
struct UpdateJob {
    std::shared_ptr<UpdateCheck> check;
    void operator()() const;
};

// The defaults of the configuration's hooks. DefaultHttpGet is HttpGet with
// kFeedTimeoutSeconds; the check hands it its CA file and its stop flag.
std::int64_t DefaultNow();
platform::HttpResult DefaultHttpGet(const std::string& url, const platform::HttpOptions& options);
bool DefaultAllowed();

}  // namespace morvelt::updates
