#pragma once

// A minimal blocking HTTP(S) GET for the update check: one request on fresh
// handles per call, nothing kept between calls. Every failure, from an
// unusable URL to an oversized body, is status 0 with an empty body.

#include <atomic>
#include <cstdint>
#include <string>

namespace morvelt::platform {

struct HttpResult {
    // The response's status code; 0 when no complete response was obtained.
    std::int32_t status = 0;
    // The body's raw bytes, at most kHttpBodyLimit; empty when status is 0.
    std::string body;
    // Retry-After in whole seconds when present, numeric and within 1..3600;
    // else 0.
    std::int32_t retryAfterSeconds = 0;
};

inline constexpr const char* kHttpUserAgent = "Morvelt plug-in";
inline constexpr std::size_t kHttpBodyLimit = 65536;
inline constexpr std::int32_t kRetryAfterMaxSeconds = 3600;

// What a request may be told beyond its URL and time-out.
struct HttpOptions {
    // A PEM file of certificate authorities to trust instead of the system
    // store; empty: the system store (always, in the shipped plug-in).
    std::string caFile;
    // When set and true, a transfer in progress is abandoned (status 0) and
    // a request not yet started does not start.
    const std::atomic<bool>* cancel = nullptr;
};

// GET `url` (absolute http or https, UTF-8). TLS is verified for https; no
// redirects are followed (a 3xx comes back as it is), no cookies are kept.
// `timeoutSeconds` bounds each phase (resolve, connect, send, receive) and,
// at 4 x timeoutSeconds, the whole call, so a server that trickles its answer
// cannot hold the caller for longer.
HttpResult HttpRequest(const std::string& url, int timeoutSeconds, const HttpOptions& options = {});

// The update check's entry: HttpRequest with these arguments.
HttpResult HttpGet(const std::string& url, int timeoutSeconds, const HttpOptions& options = {});

// The Retry-After value as the result holds it: a decimal number of seconds
// within 1..3600 (surrounding blanks allowed), else 0 (dates, 0, signs,
// anything out of range).
std::int32_t ParseRetryAfter(const std::string& value) noexcept;

}  // namespace morvelt::platform
