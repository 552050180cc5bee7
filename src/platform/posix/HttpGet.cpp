// The HTTP GET of the platform layer, made with libcurl on the calling thread.
#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// libcurl's global set-up, done once by whichever thread asks first. It is
// never undone: a query thread may still be inside libcurl while the program
// ends, and tearing the library down under it would crash the exit.
bool libcurlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyHandleDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct BodyBuffer {
    std::string bytes;
    std::size_t limit;
};

// Keeps the body's first bytes. Taking less than was offered makes libcurl
// end the transfer, so reading stops once the buffer is full.
std::size_t keepBodyStart(char *data, std::size_t size, std::size_t count, void *userData)
{
    auto *buffer = static_cast<BodyBuffer *>(userData);
    const std::size_t offered = size * count;
    const std::size_t taken = std::min(offered, buffer->limit - buffer->bytes.size());
    buffer->bytes.append(data, taken);
    return taken;
}

// Errors after which the server has still answered, though not in a form
// that carries a readable status line: a reply that makes no sense, or a
// status line libcurl cannot read ("HTTP/1.1 abc OK", "HTTP/9.9 200"). The
// second error also stands for an address that is not http(s), which never
// gets as far as a connection.
bool isUnreadableAnswer(CURL *easy, CURLcode code)
{
    if (code == CURLE_WEIRD_SERVER_REPLY)
        return true;
    long connections = 0;
    return code == CURLE_UNSUPPORTED_PROTOCOL &&
           curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connections) == CURLE_OK && connections > 0;
}

} // namespace

HttpGetAnswer httpGet(const HttpGetRequest &request)
{
    HttpGetAnswer answer;
    if (!libcurlReady())
        return answer;
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        return answer;

    HeaderList headers;
    for (const std::string &header : request.headers) {
        curl_slist *extended = curl_slist_append(headers.get(), header.c_str());
        if (extended == nullptr)
            return answer;
        static_cast<void>(headers.release());
        headers.reset(extended);
    }

    BodyBuffer body{{}, request.bodyLimit};
    body.bytes.reserve(request.bodyLimit);

    CURL *easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // The address may come from the environment: never let it reach files,
    // other protocols, or another host through a redirection.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // An answer without a status line is still an answer (its status is then
    // unreadable), not a failure to reach the server.
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
    // Signals are no way to time out a lookup on a thread of its own.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBodyStart);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(easy);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.serverAnswered = status != 0 || result == CURLE_OK || isUnreadableAnswer(easy, result);
    answer.statusCode = static_cast<int>(std::clamp(status, 0L, 999L));
    if (answer.serverAnswered)
        answer.body = std::move(body.bytes);
    return answer;
}

} // namespace platform
