/*
 * Moves an update notice from the network to the UI in two separate steps joined by the cache
 * file. Check passes its gates, records the attempt, downloads the feed and stores it, but leaves
 * the published fields alone. Refresh reads the marker and the cache back from disk, lets
 * ParseFeed pick out a newer version, and publishes the outcome under the mutex. Because the disk
 * is the common ground, a feed fetched by one instance reaches another at its next Refresh.
 */
#include "services/updates/update_check.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "services/file_helpers.h"
#include "services/json.h"

namespace morvelt::updates {

namespace {

// ReadCache reads the cache file with this bound: a feed of up to 64 KiB
// takes up to twice its size once escaped (a valid JSON text holds no raw
// control byte other than TAB, LF and CR, each escaped to two bytes), plus
// the fixed frame of the file.
constexpr std::size_t kCacheReadLimit = 2 * kFeedLimit + 64;
constexpr std::size_t kMaxPageLength = 100;

bool PageCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '-' ||
           c == '/' || c == '_';
}

// The page is appended straight to the host name, so its leading slash is what ends the host part
// of the link. The narrow character set also keeps out points, colons, '?' and '%': "/quelmar#new"
// passes, "/new.html" does not.
bool ValidPage(const std::string& page) noexcept {
    if (page.empty() || page.size() > kMaxPageLength || page[0] != '/') return false;
    if (page.size() >= 2 && page[1] == '/') return false;
    for (const char c : page) {
        if (!PageCharacter(c)) return false;
    }
    return true;
}

// A JSON number that is an int64 exactly (finite, integral, in range).
bool ToInt64(double d, std::int64_t& out) noexcept {
    // The upper bound is exclusive because 2^63 itself does not fit an int64, and casting an
    // out-of-range double is undefined behaviour.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;  // also NaN and +-inf
    const auto i = static_cast<std::int64_t>(d);
    // The cast drops any fraction: 12.5 becomes 12, which compares unequal and is refused.
    if (static_cast<double>(i) != d) return false;
    out = i;
    return true;
}

// Compares numbers, not text: 0.13.0 is newer than 0.9.9 because 13 > 9, and the patch is then
// never looked at.
bool IsNewer(const VersionTriple& feed, const VersionTriple& running) noexcept {
    if (feed.major != running.major) return feed.major > running.major;
    if (feed.minor != running.minor) return feed.minor > running.minor;
    return feed.patch > running.patch;
}

}  // namespace

std::string DefaultFeedUrl() { return std::string("https://") + MakerWebHost + "/updates.json"; }

std::int64_t DefaultNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

platform::HttpResult DefaultHttpGet(const std::string& url, const platform::HttpOptions& options) {
    return platform::HttpGet(url, kFeedTimeoutSeconds, options);
}

bool DefaultAllowed() { return true; }

// The result stays all zero and invalid until the whole text has passed. "1.2" fails at the
// missing second point, "1.2.3b" at the check for leftover text.
VersionTriple ParseVersion(const std::string& text) {
    VersionTriple v;
    std::int32_t groups[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int g = 0; g < 3; ++g) {
        if (g > 0) {
            if (at >= text.size() || text[at] != '.') return v;
            ++at;
        }
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Counting before accumulating keeps a group at 9999 or less, so the int32 cannot
            // overflow.
            if (++digits > 4) return v;
            groups[g] = groups[g] * 10 + (text[at] - '0');
            ++at;
        }
        if (digits == 0) return v;
    }
    if (at != text.size()) return v;
    v.major = groups[0];
    v.minor = groups[1];
    v.patch = groups[2];
    v.valid = true;
    return v;
}

UpdateCheck::UpdateCheck(UpdateCheckConfig cfg) : config(std::move(cfg)) {
    if (!config.now) config.now = &DefaultNow;
    if (!config.httpGet) {
        // The hook keeps `this` and passes on the address of stopRequested, so it must not be
        // called after this object is gone.
        config.httpGet = [this](const std::string& url) {
            return DefaultHttpGet(url, platform::HttpOptions{config.caFile, &stopRequested});
        };
    }
    if (!config.allowed) config.allowed = &DefaultAllowed;
    if (const char* url = std::getenv("MORVELT_UPDATES_URL"); url != nullptr && *url != '\0') config.feedUrl = url;
    // Publishes what an earlier session or another instance left in the cache, before any Check
    // has run.
    Refresh();
}

// The link itself is examined, not its target, so a dangling symbolic link still counts as a
// marker. A status error counts as no marker.
bool UpdateCheck::MarkerPresent() const {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(config.folder / kMarkerFileName, ec);
    if (ec) return false;
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

void UpdateCheck::Check() {
    if (config.folder.empty() || StopRequested()) return;
    if (MarkerPresent()) return;
    if (!config.allowed()) return;
    UpdateCache cache = ReadCache();
    const std::int64_t t = config.now();
    // Unsigned difference: the stored time may be any int64.
    if (cache.checkedAt <= t &&
        static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(cache.checkedAt) <
            static_cast<std::uint64_t>(kCheckIntervalSeconds)) {
        // With checkedAt 1000, a pass at 1599 stops here and one at 1600 goes on. A stored time
        // later than the clock does not hold the check back.
        return;
    }
    // The time is stored before the download, so a failed or abandoned attempt uses up the
    // interval too. If it cannot be stored there is no download, since nothing would then limit
    // the next pass.
    cache.checkedAt = t;
    if (!WriteCache(cache)) return;
    if (StopRequested()) return;
    const platform::HttpResult r = config.httpGet(config.feedUrl);
    // A pass cut short by a stop stores nothing of what it may have got.
    if (StopRequested()) return;
    if (r.status != 200 || r.body.size() > kFeedLimit) return;
    const auto feed = ParseJson(r.body);
    if (!feed || feed->type != JsonType::Object) return;
    // Reached only with a feed that parsed as an object; every earlier return leaves the previous
    // feed in the file.
    cache.feed = r.body;
    WriteCache(cache);
}

// Each member is judged on its own: a bad time leaves 0, a bad feed leaves the text empty, and the
// other is still used.
UpdateCache UpdateCheck::ReadCache() const {
    UpdateCache cache;
    if (config.folder.empty()) return cache;
    const auto text = ReadSmallFile(config.folder / kCacheFileName, kCacheReadLimit);
    if (!text) return cache;
    const auto root = ParseJson(*text);
    if (!root || root->type != JsonType::Object) return cache;
    if (const JsonValue* at = root->Find("checked_at"); at != nullptr && at->type == JsonType::Number) {
        std::int64_t value = 0;
        if (ToInt64(at->number, value)) cache.checkedAt = value;
    }
    if (const JsonValue* feed = root->Find("feed");
        feed != nullptr && feed->type == JsonType::String && feed->text.size() <= kFeedLimit && ParseJson(feed->text)) {
        cache.feed = feed->text;
    }
    return cache;
}

bool UpdateCheck::WriteCache(const UpdateCache& cache) const {
    if (config.folder.empty()) return false;
    std::string text = "{\"version\":1,\"checked_at\":";
    text += std::to_string(cache.checkedAt);
    text += ",\"feed\":";
    text += QuoteJsonString(cache.feed);
    text += "}\n";
    return WriteFileAtomically(config.folder / kCacheFileName, text);
}

// The running version is compared on every call, so a cached feed offering 0.14.0 stops yielding a
// result once 0.14.0 itself is running.
std::optional<UpdateInfo> UpdateCheck::ParseFeed(const UpdateCache& cache) const {
    if (cache.feed.size() > kFeedLimit) return std::nullopt;
    const auto feed = ParseJson(cache.feed);
    if (!feed) return std::nullopt;
    const JsonValue* entry = feed->Find(config.productKey);
    if (entry == nullptr || entry->type != JsonType::Object) return std::nullopt;
    const JsonValue* version = entry->Find("version");
    const JsonValue* page = entry->Find("page");
    if (version == nullptr || version->type != JsonType::String || page == nullptr ||
        page->type != JsonType::String) {
        return std::nullopt;
    }
    if (!ValidPage(page->text)) return std::nullopt;
    const VersionTriple offered = ParseVersion(version->text);
    const VersionTriple running = ParseVersion(config.version);
    if (!offered.valid || !running.valid || !IsNewer(offered, running)) return std::nullopt;
    return UpdateInfo{version->text, std::string("https://") + MakerWebHost + page->text};
}

void UpdateCheck::Refresh() {
    // Taken before `mutex` and held to the end; keep that order, and do not call Refresh with
    // either one held.
    const std::lock_guard<std::mutex> serial(refreshMutex);
    // File work first, outside the lock. Without a folder nothing is known:
    // checks count as on, with nothing to show.
    const bool on = config.folder.empty() || !MarkerPresent();
    std::optional<UpdateInfo> result;
    if (on && !config.folder.empty()) result = ParseFeed(ReadCache());

    const std::lock_guard<std::mutex> lock(mutex);
    bool changed = on != enabled || result.has_value() != info.has_value();
    if (!changed && result && info) changed = result->version != info->version || result->link != info->link;
    enabled = on;
    info = std::move(result);
    // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 is followed by
    // -2147483648.
    if (changed) changeCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(changeCounter) + 1u);
}

void UpdateCheck::SetEnabled(bool on) {
    if (config.folder.empty()) return;
    const std::filesystem::path marker = config.folder / kMarkerFileName;
    if (on) {
        std::error_code ec;
        std::filesystem::remove(marker, ec);
    } else {
        WriteFileAtomically(marker, kMarkerText);
    }
    // The flag is derived from the disk again rather than from `on`, so a marker that could not be
    // written or removed shows as it really is.
    Refresh();
}

bool UpdateCheck::IsEnabled() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return enabled;
}

void UpdateJob::operator()() const {
    if (!check) return;
    check->Check();
    // Runs even when Check returned early, which is how marker and cache changes made by other
    // instances get noticed.
    if (!check->StopRequested()) check->Refresh();
}

}  // namespace morvelt::updates
