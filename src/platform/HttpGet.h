#pragma once
// One HTTP GET: the request, its bounds and the answer kept.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// One HTTP GET, made on the calling thread (the update check gives it a
// thread of its own). Redirections are never followed; the proxy comes from
// the usual environment variables (http_proxy, https_proxy, no_proxy).
namespace platform {

struct HttpGetRequest {
    std::string url; // http:// or https:// only
    std::string userAgent;
    std::vector<std::string> headers; // further request headers, "Name: value"
    // Bytes of the body kept; the transfer stops once they have arrived, so
    // a long or endless body never costs more memory than this.
    std::size_t bodyLimit = 1024;
    // Bounds of the whole request and of making the connection, so that a
    // server that accepts and never answers cannot hold the thread for ever.
    std::chrono::seconds totalTimeout{60};
    std::chrono::seconds connectTimeout{30};
};

struct HttpGetAnswer {
    // False when the URL could not be opened: a name that does not resolve,
    // no route, a refused connection, a time-out before any answer, a
    // connection closed without an answer, or a URL that is not http(s).
    bool serverAnswered = false;
    // The status code of the answer; 0 when the answer carried none that can
    // be read.
    int statusCode = 0;
    // The start of the body, at most bodyLimit bytes. A transfer that fails
    // half-way leaves what had arrived by then.
    std::string body;
};

HttpGetAnswer httpGet(const HttpGetRequest &request);

} // namespace platform
