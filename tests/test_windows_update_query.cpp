// The version query over WinINet against the Linux tests' HTTP server on 127.0.0.1.

#include "support/UpdateResultText.h"
#include "support/WindowsTestSupport.h"

#include "core/UpdateCheck.h"
#include "core/uFunctions.h"
#include "platform/EventPump.h"
#include "platform/HttpGet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// The servers are a host program (tests/windows/ReplyServers.cpp) that the
// test run starts before this one; it lists its ports in this file.
std::map<std::string, int> serverPorts()
{
    std::map<std::string, int> ports;
    std::istringstream lines(wintest::readFile(wintest::hostPath(KESTRUNE_REPLY_SERVERS_FILE)));
    std::string name;
    int port = 0;
    while (lines >> name >> port)
        ports[name] = port;
    return ports;
}

std::string urlOf(const std::string &server)
{
    static const std::map<std::string, int> ports = serverPorts();
    const auto found = ports.find(server);
    EXPECT_NE(found, ports.end()) << "no server " << server << " in " << KESTRUNE_REPLY_SERVERS_FILE;
    return "http://127.0.0.1:" + std::to_string(found != ports.end() ? found->second : 1) +
           "/updates/kestrune/version.ini";
}

class VersionQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A proxy from the environment of whoever runs the tests would stand
        // between the query and the local servers.
        for (const wchar_t *name : {L"http_proxy", L"https_proxy", L"all_proxy", L"HTTP_PROXY", L"HTTPS_PROXY"})
            SetEnvironmentVariableW(name, nullptr);
        ASSERT_FALSE(serverPorts().empty()) << "the reply servers are not running";
        // The first request of a process loads the network stack and reads
        // the proxy settings, which under a busy Wine can take seconds: done
        // here, it cannot eat into the program's wait of a query under test.
        platform::HttpGetRequest warmUp;
        warmUp.url = urlOf("SameVersion");
        static_cast<void>(platform::httpGet(warmUp));
    }
    void TearDown() override { _putenv_s("KESTRUNE_VERSION_URL", ""); }

    // The query as the program makes it: the address from the setting, the
    // program's own version from its version resource.
    static std::string queryAt(const std::string &url)
    {
        _putenv_s("KESTRUNE_VERSION_URL", url.c_str());
        return testsupport::UpdateResultText(core::CheckForUpdates([] { platform::sleepMilliseconds(1); }));
    }
};

struct AnswerCase {
    const char *server;
    const char *expected;
};

class VersionFileAnswers : public VersionQuery, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionFileAnswers, GiveTheResultOfTheTable)
{
    EXPECT_EQ(queryAt(urlOf(GetParam().server)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    , VersionFileAnswers,
    ::testing::Values(AnswerCase{"SameVersion", ""}, AnswerCase{"NewerVersion", "1.3.0.0"},
                      AnswerCase{"OlderVersion", "1.1.0.0"}, AnswerCase{"KeyInLowerCase", ""},
                      AnswerCase{"OnlySevenCharacters", "1.2.0.1"}, AnswerCase{"ShortVersionAtTheEnd", "1.3"},
                      AnswerCase{"SevenCharactersPastTheLineEnd", "1.3\r\nX="},
                      AnswerCase{"FirstOccurrenceInsideAnotherKey", "1.0.0.0"}, AnswerCase{"EmptyBody", ""},
                      AnswerCase{"TextEndsAtAZeroByte", ""}, AnswerCase{"OnlyTheFirst1024Bytes", ""},
                      AnswerCase{"EndlessBody", "1.3.0.0"}, AnswerCase{"NotFound", "error2"},
                      // An answer without a status line is not in the table:
                      // WinINet takes it for HTTP/0.9 and reports 200 (Wine
                      // drops its body as well), where Linux reports error2.
                      AnswerCase{"ClosedWithoutAnswer", "error1"},
                      // Not followed: the server it leads to has a new version.
                      AnswerCase{"Redirect", "error2"}),
    [](const ::testing::TestParamInfo<AnswerCase> &param) { return std::string(param.param.server); });

TEST_F(VersionQuery, RequestCarriesAgentAndAsksPastCaches)
{
    queryAt(urlOf("Recorded"));

    platform::HttpGetRequest ask;
    ask.url = urlOf("Requests");
    ask.bodyLimit = 16384;
    std::string heads;
    // The server lists what it received within a few milliseconds.
    for (int attempt = 0; attempt < 200 && heads.empty(); ++attempt) {
        heads = platform::httpGet(ask).body;
        if (heads.empty())
            platform::sleepMilliseconds(20);
    }
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(heads.substr(0, heads.find("\r\n")), "GET /updates/kestrune/version.ini HTTP/1.1");
    for (const char *header :
         {"\r\nUser-Agent: Norvasel Update Check\r\n", "\r\nCache-Control: no-cache\r\n", "\r\nPragma: no-cache\r\n"})
        EXPECT_NE(heads.find(header), std::string::npos) << header << " missing from:\n" << heads;
}

TEST_F(VersionQuery, UnreachableServerIsErrorOne)
{
    const struct {
        const char *what;
        std::string url;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(serverPorts()["Refused"]) + "/version.ini"},
        {"name does not resolve", "http://kestrune-update-check.invalid/version.ini"},
        // WinINet opens more than http: only http(s) is asked.
        {"not http", "file:///C:/windows/win.ini"},
    };
    for (const auto &unreachable : cases)
        EXPECT_EQ(queryAt(unreachable.url), "error1") << unreachable.what;
}

TEST_F(VersionQuery, SilentServerIsAFailedCheckAndLeavesLaterQueriesAlone)
{
    platform::HttpGetRequest request;
    request.url = urlOf("Silent");
    request.totalTimeout = std::chrono::seconds(2);
    const platform::HttpGetAnswer answer = platform::httpGet(request);
    EXPECT_FALSE(answer.serverAnswered);

    // Through the program's wait: no answer in time, and the thread still
    // waiting on its connection does not touch a later query.
    const core::UpdateCheckResult silent =
        core::CheckForUpdates([] { platform::sleepMilliseconds(1); }, urlOf("Silent"), core::RunningProgramVersion(),
                              std::chrono::milliseconds(500));
    EXPECT_EQ(silent.status, core::UpdateCheckStatus::NoAnswerInTime);
    EXPECT_EQ(queryAt(urlOf("NewerVersion")), "1.3.0.0");
}

} // namespace
