// The version query on a thread of its own, its wait, and the texts of its result.
#include "core/UpdateCheck.h"

#include "BuildConfig.h"
#include "core/VersionFile.h"
#include "platform/EventPump.h"
#include "platform/HttpGet.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace core {

namespace {

constexpr const char *kUserAgent = "Norvasel Update Check";

// One version query: what its thread needs, and the slot where the thread
// leaves its result. The waiting caller and the thread share it; whichever
// lets go last frees it, so a thread that outlives the wait still writes into
// memory of its own and touches nothing else of the program.
struct UpdateQuery {
    std::string url;
    std::string ownVersion;

    std::mutex lock;
    bool finished = false;
    UpdateCheckResult result; // NoAnswerInTime until the thread stores one

    void store(UpdateCheckResult answered)
    {
        const std::lock_guard guard(lock);
        result = std::move(answered);
        finished = true;
    }
    // The query ended without a result.
    void abandon()
    {
        const std::lock_guard guard(lock);
        finished = true;
    }
    bool isFinished()
    {
        const std::lock_guard guard(lock);
        return finished;
    }
    UpdateCheckResult outcome()
    {
        const std::lock_guard guard(lock);
        return result;
    }
};

// The thread routine of one query. It runs detached: nothing waits for it at
// exit, and it ends on its own once the request has ended (the request's own
// time-outs bound that).
void UpdateCheckThread(const std::shared_ptr<UpdateQuery> &query) noexcept
{
    try {
        platform::HttpGetRequest request;
        request.url = query->url;
        request.userAgent = kUserAgent;
        // The answer must come from the server, not from a cache on the way.
        request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
        request.bodyLimit = kVersionFileBufferSize;
        const platform::HttpGetAnswer answer = platform::httpGet(request);
        query->store(UpdateResultFor(answer, query->ownVersion));
    } catch (...) {
        // Out of memory, say: the query ends without a result.
        query->abandon();
    }
}

// Starts the query's thread; false when no thread can be made.
bool StartUpdateCheckThread(const std::shared_ptr<UpdateQuery> &query)
{
    try {
        std::thread(UpdateCheckThread, query).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

bool isCaseInsensitiveS(char c)
{
    return c == 'S' || c == 's';
}

} // namespace

std::string VersionQueryUrl()
{
    const char *fromEnvironment = std::getenv("KESTRUNE_VERSION_URL");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return buildconfig::kVersionUrl;
}

UpdateCheckResult CheckForUpdates(const std::function<void()> &pumpEvents, const std::string &url,
                                  const std::string &ownVersion, std::chrono::milliseconds waitLimit)
{
    std::shared_ptr<UpdateQuery> query;
    try {
        query = std::make_shared<UpdateQuery>();
        // Everything the thread needs is copied now, on this thread, so that
        // it reads no shared state of the program.
        query->url = url;
        query->ownVersion = ownVersion;
        if (!StartUpdateCheckThread(query))
            return {};

        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (query->isFinished())
                break;
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // A short pause rather than a bare yield, so that the wait does
            // not keep a processor busy for all of its eight seconds.
            platform::sleepMilliseconds(1);
            if (pumpEvents)
                pumpEvents();
            // Tested after the pump against the time taken before it, so that
            // a thread finishing during the last pump still counts.
            if (elapsed >= waitLimit)
                break;
        }
        return query->outcome();
    } catch (...) {
        // A handler run by the pump failed: the wait ends with what the slot
        // holds by now.
        return query ? query->outcome() : UpdateCheckResult{};
    }
}

std::string NewVersionAnnouncement(std::string announcement, std::string_view version)
{
    const std::string replacement = "v" + std::string(version);
    std::size_t at = 0;
    while ((at = announcement.find('%', at)) != std::string::npos) {
        if (at + 1 < announcement.size() && isCaseInsensitiveS(announcement[at + 1])) {
            announcement.replace(at, 2, replacement);
            at += replacement.size();
        } else {
            ++at;
        }
    }
    return announcement;
}

} // namespace core
