/*
 * Forwards a GET to HttpRequest and turns a Retry-After header value into a bounded number of
 * seconds, with 0 for whatever cannot be used.
 */
#include "services/platform/http_client.h"

namespace morvelt::platform {

HttpResult HttpGet(const std::string& url, int timeoutSeconds, const HttpOptions& options) {
    return HttpRequest(url, timeoutSeconds, options);
}

std::int32_t ParseRetryAfter(const std::string& value) noexcept {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::size_t end = value.size();
    while (end > i && (value[end - 1] == ' ' || value[end - 1] == '\t' || value[end - 1] == '\r' ||
                       value[end - 1] == '\n')) {
        --end;
    }
    if (i == end) return 0;
    std::int64_t seconds = 0;
    for (; i < end; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9') return 0;
        seconds = seconds * 10 + (c - '0');
        // Checked after each digit, seconds never exceeds 36009, so a long run of digits cannot
        // overflow: 99999 is refused at 9999.
        if (seconds > kRetryAfterMaxSeconds) return 0;
    }
    return seconds >= 1 ? static_cast<std::int32_t>(seconds) : 0;
}

}  // namespace morvelt::platform
