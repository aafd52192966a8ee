// The HTTP client on libcurl.

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "services/platform/http_client.h"

namespace morvelt::platform {

namespace {

// Longest host name and path (with query) a request takes, as the Windows
// client's URL buffers allow.
constexpr std::size_t kMaxHostLength = 255;
constexpr std::size_t kMaxPathLength = 2047;
// Per-phase time-outs are clamped to this range; the whole call may take at
// most kOverallFactor of them.
constexpr int kMaxTimeoutSeconds = 600;
constexpr long kOverallFactor = 4;

bool GlobalInit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// An absolute http or https URL with a host name and a path that fit the
// limits; no user name or password.
bool AcceptableUrl(const std::string& url) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    CURLU* handle = curl_url();
    if (handle == nullptr) return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto partLength = [&](CURLUPart part, std::size_t& length) {
        char* value = nullptr;
        const CURLUcode rc = curl_url_get(handle, part, &value, 0);
        length = value != nullptr ? std::strlen(value) : 0;
        curl_free(value);
        return rc;
    };
    std::size_t length = 0;
    if (ok) ok = partLength(CURLUPART_HOST, length) == CURLUE_OK && length > 0 && length <= kMaxHostLength;
    if (ok) {
        std::size_t pathLength = 0;
        std::size_t queryLength = 0;
        partLength(CURLUPART_PATH, pathLength);
        if (partLength(CURLUPART_QUERY, queryLength) == CURLUE_OK) queryLength += 1;  // the '?'
        else queryLength = 0;
        ok = pathLength + queryLength <= kMaxPathLength;
    }
    if (ok) ok = partLength(CURLUPART_USER, length) == CURLUE_NO_USER;
    curl_url_cleanup(handle);
    return ok;
}

struct Transfer {
    std::string body;
    bool overflow = false;
    std::string retryAfter;
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl calls these from C: nothing may be thrown through it, so a failed
// allocation ends the transfer as an error (a short count) instead.
size_t WriteBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > kHttpBodyLimit - t.body.size()) {
        t.overflow = true;
        return 0;  // ends the transfer with an error before anything past the limit is kept
    }
    try {
        t.body.append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        const std::string line(data, n);
        if (StartsWithNoCase(line, "http/")) {
            t.retryAfter.clear();  // a new response (for instance after 100 Continue)
        } else if (StartsWithNoCase(line, "retry-after:")) {
            t.retryAfter = line.substr(std::strlen("retry-after:"));
        }
    } catch (...) {
        return 0;
    }
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<Transfer*>(user);
    return t.cancel != nullptr && t.cancel->load() ? 1 : 0;
}

}  // namespace

HttpResult HttpRequest(const std::string& url, int timeoutSeconds, const HttpOptions& options) {
    HttpResult result;
    if (options.cancel != nullptr && options.cancel->load()) return result;
    if (!AcceptableUrl(url) || !GlobalInit()) return result;

    CURL* curl = curl_easy_init();
    if (curl == nullptr) return result;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    if (headers == nullptr) {
        curl_easy_cleanup(curl);
        return result;
    }

    const long timeout = std::clamp(timeoutSeconds, 1, kMaxTimeoutSeconds);
    Transfer transfer;
    transfer.cancel = options.cancel;

    bool set = true;
    auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(curl, option, value) == CURLE_OK; };
    opt(CURLOPT_URL, url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "http,https");
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    opt(CURLOPT_FOLLOWLOCATION, 0L);
    opt(CURLOPT_HTTPGET, 1L);
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_USERAGENT, kHttpUserAgent);
    opt(CURLOPT_HTTPHEADER, headers);
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) opt(CURLOPT_CAINFO, options.caFile.c_str());
    // Name resolution and connection, then a stall of the transfer, each
    // bounded by the time-out; the whole call by a few of them.
    opt(CURLOPT_CONNECTTIMEOUT, timeout);
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, timeout);
    opt(CURLOPT_TIMEOUT, timeout * kOverallFactor);
    opt(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpBodyLimit));
    opt(CURLOPT_WRITEFUNCTION, &WriteBody);
    opt(CURLOPT_WRITEDATA, &transfer);
    opt(CURLOPT_HEADERFUNCTION, &ReadHeader);
    opt(CURLOPT_HEADERDATA, &transfer);
    opt(CURLOPT_XFERINFOFUNCTION, &Progress);
    opt(CURLOPT_XFERINFODATA, &transfer);
    opt(CURLOPT_NOPROGRESS, 0L);

    long status = 0;
    if (set && curl_easy_perform(curl) == CURLE_OK && !transfer.overflow &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && status <= 999) {
        result.status = static_cast<std::int32_t>(status);
        result.body = std::move(transfer.body);
        result.retryAfterSeconds = ParseRetryAfter(transfer.retryAfter);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace morvelt::platform
