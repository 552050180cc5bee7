// The HTTP GET of the platform layer on Windows, made with WinINet on the calling thread.
#include "platform/HttpGet.h"

#include "platform/WideText.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

namespace platform {
namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// The address may come from the environment: nothing but http(s) is asked.
bool isHttpUrl(std::string_view url)
{
    const auto startsWith = [url](std::string_view scheme) {
        return url.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
               });
    };
    return startsWith("http://") || startsWith("https://");
}

DWORD milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 1, MAXDWORD - 1));
}

void setTimeout(HINTERNET handle, DWORD option, DWORD value)
{
    InternetSetOptionW(handle, option, &value, sizeof value);
}

std::wstring joinedHeaders(const std::vector<std::string> &headers)
{
    std::wstring joined;
    for (const std::string &header : headers)
        joined += win32::wideFromUtf8(header) + L"\r\n";
    return joined;
}

// The status code of the answer; 0 when it carries none that can be read.
int statusCodeOf(HINTERNET request)
{
    wchar_t text[16] = {};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, text, &size, nullptr))
        return 0;
    const std::size_t length = std::wcslen(text);
    if (length != 3 || !std::all_of(text, text + length, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return 0;
    return std::stoi(win32::utf8FromWide(text));
}

// A connection closed without a byte of answer still lets the request
// succeed, with status "0" and no header lines at all; it is no answer, as
// everywhere else.
bool isEmptyAnswer(HINTERNET request)
{
    wchar_t headers[64] = {};
    DWORD size = sizeof headers;
    if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers, &size, nullptr))
        return GetLastError() != ERROR_INSUFFICIENT_BUFFER;
    return std::all_of(headers, headers + std::wcslen(headers), [](wchar_t c) { return c == L'\r' || c == L'\n'; });
}

// The body's first `limit` bytes, read until the body ends, a read fails or
// the deadline passes; what had arrived by then is kept.
std::string bodyStart(HINTERNET request, std::size_t limit, std::chrono::steady_clock::time_point deadline)
{
    std::string body(limit, '\0');
    std::size_t kept = 0;
    while (kept < limit && std::chrono::steady_clock::now() < deadline) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(limit - kept, 64 * 1024));
        if (!InternetReadFile(request, body.data() + kept, wanted, &got) || got == 0)
            break;
        kept += got;
    }
    body.resize(kept);
    return body;
}

// What the request is made of: the server, and what is asked of it.
struct UrlParts {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring pathAndQuery;
    bool secure = false;
};

std::optional<UrlParts> partsOf(const std::wstring &url)
{
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths without buffers: the parts are pointed to inside `url`.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) || parts.dwHostNameLength == 0)
        return std::nullopt;
    UrlParts result;
    result.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    result.port = parts.nPort;
    result.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (parts.lpszUrlPath != nullptr)
        result.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr)
        result.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (result.pathAndQuery.empty())
        result.pathAndQuery = L"/";
    return result;
}

} // namespace

HttpGetAnswer httpGet(const HttpGetRequest &request)
{
    HttpGetAnswer answer;
    if (!isHttpUrl(request.url))
        return answer;
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    const std::optional<UrlParts> url = partsOf(win32::wideFromUtf8(request.url));
    if (!url)
        return answer;

    // The proxy as the system is configured.
    const InternetHandle internet(InternetOpenW(win32::wideFromUtf8(request.userAgent).c_str(),
                                                INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet)
        return answer;
    const InternetHandle connection(
        InternetConnectW(internet.get(), url->host.c_str(), url->port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection)
        return answer;
    // Answered by the server, not by a cache, not written to one, and no
    // redirection followed.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_AUTO_REDIRECT | (url->secure ? INTERNET_FLAG_SECURE : 0);
    const InternetHandle opened(
        HttpOpenRequestW(connection.get(), L"GET", url->pathAndQuery.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (!opened)
        return answer;
    // WinINet bounds the connection and each wait for data; the whole
    // request is bounded by the deadline between reads, so a server that
    // accepts and never answers, or drips its answer, cannot hold the thread
    // for ever. The time-outs are set on the request itself: Wine's
    // InternetOpenUrlW does not pass those of the Internet handle on, and
    // that is why the request is not made with it.
    setTimeout(opened.get(), INTERNET_OPTION_CONNECT_TIMEOUT, milliseconds(request.connectTimeout));
    setTimeout(opened.get(), INTERNET_OPTION_SEND_TIMEOUT, milliseconds(request.totalTimeout));
    setTimeout(opened.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, milliseconds(request.totalTimeout));

    const std::wstring headers = joinedHeaders(request.headers);
    if (!HttpSendRequestW(opened.get(), headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                          nullptr, 0))
        return answer;
    answer.statusCode = statusCodeOf(opened.get());
    answer.serverAnswered = answer.statusCode != 0 || !isEmptyAnswer(opened.get());
    if (!answer.serverAnswered)
        return answer;
    answer.body = bodyStart(opened.get(), request.bodyLimit, deadline);
    return answer;
}

} // namespace platform
