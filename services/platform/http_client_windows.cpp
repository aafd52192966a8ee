// The HTTP client on WinHTTP (synchronous): one session, connection and
// request per call, all closed on every path.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <string>

#include "services/platform/http_client.h"

namespace morvelt::platform {

namespace {

constexpr DWORD kHostBufferLength = 256;
constexpr DWORD kPathBufferLength = 2048;
// Per-phase time-outs are clamped to this range; the whole call may take at
// most kOverallFactor of them, as on the other platforms.
constexpr int kMaxTimeoutSeconds = 600;
constexpr ULONGLONG kOverallFactor = 4;

// A null handle is skipped, so the destructor of Handles works after a failure at any stage of the
// set-up.
void CloseHttpHandle(HINTERNET handle) {
    if (handle != nullptr) WinHttpCloseHandle(handle);
}

// The request's three handles, closed request first.
struct Handles {
    // Null means not opened. Each member is filled in this order by HttpRequest, and each handle
    // is created from the one before it.
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    Handles() = default;
    // The struct owns its handles: a copy would close the same ones a second time.
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() {
        CloseHttpHandle(request);
        CloseHttpHandle(connection);
        CloseHttpHandle(session);
    }
};

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a string
// of exactly that length. Empty input, input too long for the API's int length and a failed
// conversion all give the empty string, which the caller treats as a refused URL.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > 0x7fffffff) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n) != n) return {};
    return wide;
}

// A null flag means the call cannot be cancelled.
bool Cancelled(const HttpOptions& options) { return options.cancel != nullptr && options.cancel->load(); }

}  // namespace

// Blocks the calling thread until the body is complete or something fails. Every failure returns a
// default HttpResult, so status, headers and body are never handed out half filled. A cancellation
// is looked for on entry and before each piece of the body.
HttpResult HttpRequest(const std::string& url, int timeoutSeconds, const HttpOptions& options) {
    HttpResult result;
    try {
        if (Cancelled(options)) return result;
        // As on the other platforms: no blanks or control characters.
        for (const char c : url) {
            // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character
            // would be negative there and would count as control characters.
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return result;
        }
        const std::wstring wideUrl = Wide(url);
        if (wideUrl.empty()) return result;

        wchar_t host[kHostBufferLength] = {};
        wchar_t path[kPathBufferLength] = {};
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        // The length fields go in as buffer capacities and come back as character counts. A host
        // or path that does not fit makes WinHttpCrackUrl fail, so nothing is requested from a
        // truncated address.
        parts.dwHostNameLength = kHostBufferLength;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = kPathBufferLength;
        parts.dwUserNameLength = static_cast<DWORD>(-1);  // asked for, to refuse credentials
        parts.dwPasswordLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return result;
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return result;
        if (parts.dwHostNameLength == 0 || parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0) return result;
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        const int timeout = std::clamp(timeoutSeconds, 1, kMaxTimeoutSeconds);
        // The clock starts before the session is opened, so connecting and waiting for the headers
        // use up part of the allowance. A time-out of 10 gives 4 * 1000 * 10 = 40000 ms.
        const ULONGLONG deadline = GetTickCount64() + kOverallFactor * 1000ull * static_cast<ULONGLONG>(timeout);

        Handles h;
        h.session = WinHttpOpen(L"Morvelt plug-in", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
        // Automatic proxy detection is not known to every Windows version; where the first open
        // fails, the default proxy setting is tried.
        if (h.session == nullptr) {
            h.session = WinHttpOpen(L"Morvelt plug-in", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
        }
        if (h.session == nullptr) return result;
        const int ms = timeout * 1000;
        // The four values bound name resolution, connecting, sending and receiving. They are set
        // on the session before the other handles are created, because those inherit them.
        WinHttpSetTimeouts(h.session, ms, ms, ms, ms);

        h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
        if (h.connection == nullptr) return result;
        // The secure flag, not the port, turns on TLS: port 443 without it would carry plain HTTP.
        h.request = WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
        if (h.request == nullptr) return result;

        // The options must be set before the request is sent. With this policy a 302 comes back to
        // the caller as status 302 instead of being followed to another address.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(h.request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD features = WINHTTP_DISABLE_COOKIES;
        WinHttpSetOption(h.request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        // Waiting for the response headers has a time-out of its own (90 s
        // unless set): the same per-phase bound as the others.
        DWORD responseTimeout = static_cast<DWORD>(ms);
        WinHttpSetOption(h.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof responseTimeout);
        // Certificates are verified (WinHTTP's default for a secure request;
        // no WINHTTP_OPTION_SECURITY_FLAGS relaxes it) against the system
        // store: a PEM file of options.caFile has no use here.

        if (!WinHttpSendRequest(h.request, L"Accept: application/json\r\n", static_cast<DWORD>(-1),
                                WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(h.request, nullptr)) {
            return result;
        }

        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return result;
        }

        std::string body;
        for (;;) {
            if (Cancelled(options) || GetTickCount64() > deadline) return result;
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(h.request, &available)) return result;
            if (available == 0) break;
            // Subtracting avoids an overflowing sum, and body never exceeds the limit here. With
            // 10 bytes of room left, 11 available bytes end the call without a result.
            if (available > kHttpBodyLimit - body.size()) return result;
            const std::size_t held = body.size();
            // The string grows first so that WinHttpReadData has room to write behind the held
            // bytes; the second resize drops what a short read left unfilled.
            body.resize(held + available);
            DWORD read = 0;
            if (!WinHttpReadData(h.request, body.data() + held, available, &read)) return result;
            body.resize(held + read);
        }

        DWORD retryAfter = 0;
        // The status query used size for its own output, so it is set again. A missing or
        // out-of-range Retry-After does not fail the call; the field just keeps its default.
        size = sizeof retryAfter;
        if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_RETRY_AFTER | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &retryAfter, &size, WINHTTP_NO_HEADER_INDEX) &&
            retryAfter >= 1 && retryAfter <= static_cast<DWORD>(kRetryAfterMaxSeconds)) {
            result.retryAfterSeconds = static_cast<std::int32_t>(retryAfter);
        }
        // Returns a new result, because retryAfterSeconds may already be set in the old one.
        if (status == 0 || status > 999) return HttpResult{};
        result.status = static_cast<std::int32_t>(status);
        result.body = std::move(body);
        return result;
    } catch (...) {
        // Mainly for failed allocations while the body grows. The handles are already closed by
        // then, as their owner lives inside the try block.
        return HttpResult{};
    }
}

}  // namespace morvelt::platform
