// The version query against a real HTTP server on 127.0.0.1: what is sent,
// how every kind of answer becomes a result, and that a server that never
// answers costs the caller no more than its wait.

#include "support/TestSupport.h"
#include "support/UpdateResultText.h"
#include "update/LocalHttpServer.h"

#include "app/Form1Logic.h"
#include "core/UpdateCheck.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using testhttp::LocalHttpServer;
using testhttp::Reply;

// The program file whose version the query compares with: a program built
// with the version note as the program is, which carries 1.2.0.0.
const platform::NativePath kBuiltProgram = KESTRUNE_VERSION_PROBE;

class VersionQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A proxy from the environment of whoever runs the tests would stand
        // between the query and the local server.
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
            ::unsetenv(name);
    }

    void SetUp() override { platform::overrideExecutablePathForTesting(kBuiltProgram); }

    void TearDown() override
    {
        platform::overrideExecutablePathForTesting({});
        ::unsetenv("KESTRUNE_VERSION_URL");
    }

    // The query as the windows make it, its result as the update check's text;
    // `pumpEvents` stands for the window's event pump.
    static std::string queryAt(
        const std::string &url, const std::function<void()> &pumpEvents = [] {})
    {
        ::setenv("KESTRUNE_VERSION_URL", url.c_str(), 1);
        return testsupport::UpdateResultText(core::CheckForUpdates(pumpEvents));
    }
};

struct AnswerCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    Reply reply;
    const char *expected;
};

class VersionFileAnswers : public VersionQuery, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionFileAnswers, GiveTheResultOfTheTable)
{
    LocalHttpServer server(GetParam().reply);
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(queryAt(server.url()), GetParam().expected);
}

// The key starts at byte 1100, beyond the 1024 bytes that are read, so the version must not be
// found.
const std::string kPastTheBuffer = std::string(1100, 'x') + "Version=1.3.0.0\r\n";

INSTANTIATE_TEST_SUITE_P(
    , VersionFileAnswers,
    ::testing::Values(AnswerCase{"SameVersion", Reply::ok("Version=1.2.0.0\r\n"), ""},
                      AnswerCase{"NewerVersion", Reply::ok("Version=1.3.0.0\r\n"), "1.3.0.0"},
                      AnswerCase{"OlderVersionIsReportedToo", Reply::ok("Version=1.1.0.0"), "1.1.0.0"},
                      AnswerCase{"KeyInLowerCaseIsNoKey", Reply::ok("version=1.3.0.0\r\n"), ""},
                      AnswerCase{"OnlySevenCharactersAreTaken", Reply::ok("Version=1.2.0.10\r\n"), "1.2.0.1"},
                      AnswerCase{"ShortVersionAtTheEnd", Reply::ok("[Kestrune]\r\nVersion=1.3"), "1.3"},
                      AnswerCase{"SevenCharactersRunPastTheLineEnd", Reply::ok("Version=1.3\r\nX=1\r\n"), "1.3\r\nX="},
                      AnswerCase{"FirstOccurrenceInsideAnotherKey",
                                 Reply::ok("MinVersion=1.0.0.0\r\nVersion=1.3.0.0\r\n"), "1.0.0.0"},
                      AnswerCase{"EmptyBody", Reply::ok(""), ""},
                      AnswerCase{"TextEndsAtAZeroByte", Reply::ok(std::string("Build=7\0Version=1.3.0.0", 23)), ""},
                      AnswerCase{"OnlyTheFirst1024BytesAreRead", Reply::ok(kPastTheBuffer), ""},
                      AnswerCase{"EndlessBodyIsCutOff", Reply::endless("Version=1.3.0.0\r\n"), "1.3.0.0"},
                      AnswerCase{"NotFound", Reply::status("404 Not Found", "Version=1.3.0.0"), "error2"},
                      AnswerCase{"NoStatusLine", Reply::raw("Version=1.3.0.0\r\n"), "error2"},
                      AnswerCase{"ClosedWithoutAnswer", Reply::raw(""), "error1"}),
    [](const ::testing::TestParamInfo<AnswerCase> &param) { return std::string(param.param.name); });

TEST_F(VersionQuery, RequestCarriesAgentAndAsksPastCaches)
{
    LocalHttpServer server(Reply::ok("Version=1.2.0.0"));
    queryAt(server.url());

    const auto requests = server.requests();
    // Stops the test here if nothing arrived, because front() on an empty list is undefined.
    ASSERT_EQ(requests.size(), 1U);
    const std::string &head = requests.front();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /updates/kestrune/version.ini HTTP/1.1");
    // The line ends on both sides make each text match one whole header line. The one appended to
    // the head lets the last header match even if the recorded head stops before its line end.
    for (const char *header :
         {"\r\nUser-Agent: Norvasel Update Check\r\n", "\r\nCache-Control: no-cache\r\n", "\r\nPragma: no-cache\r\n"})
        EXPECT_NE((head + "\r\n").find(header), std::string::npos) << header << " missing from:\n" << head;
}

TEST_F(VersionQuery, RedirectionIsAnErrorAndIsNotFollowed)
{
    LocalHttpServer target(Reply::ok("Version=1.3.0.0"));
    LocalHttpServer server(Reply::status("301 Moved Permanently", "", "Location: " + target.url() + "\r\n"));

    EXPECT_EQ(queryAt(server.url()), "error2");
    EXPECT_TRUE(target.requests().empty());
}

TEST_F(VersionQuery, UnreachableServerIsErrorOne)
{
    const struct {
        const char *what;
        std::string url;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(testhttp::refusedPort()) + "/version.ini"},
        {"name does not resolve", "http://kestrune-update-check.invalid/version.ini"},
        // The address may come from the environment: only http(s) is asked.
        {"not http", "file:///etc/hostname"},
    };
    for (const auto &unreachable : cases)
        EXPECT_EQ(queryAt(unreachable.url), "error1") << unreachable.what;
}

TEST_F(VersionQuery, UnreadableOwnVersionMakesAnyPublishedVersionNew)
{
    const testsupport::TempTree tree;
    platform::overrideExecutablePathForTesting(tree.writeFile("kestrune", "#!/bin/sh\n"));
    LocalHttpServer server(Reply::ok("Version=1.2.0.0"));

    EXPECT_EQ(queryAt(server.url()), "1.2.0.0");
}

TEST_F(VersionQuery, SilentServerEndsTheWaitEmptyAndLeavesLaterQueriesAlone)
{
    LocalHttpServer server(Reply::neverAnswer());
    // The program stays alive during the wait: its events are still handled
    // well into it.
    const auto start = std::chrono::steady_clock::now();
    bool eventsHandledLateInTheWait = false;
    const auto pumpEvents = [start, &eventsHandledLateInTheWait] {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(100))
            eventsHandledLateInTheWait = true;
    };

    EXPECT_EQ(queryAt(server.url(), pumpEvents), "");
    EXPECT_TRUE(eventsHandledLateInTheWait);

    // The first query's thread still waits on its connection; a new query
    // gets its own answer, untouched by it.
    server.setReply(Reply::ok("Version=1.3.0.0"));
    EXPECT_EQ(queryAt(server.url()), "1.3.0.0");
    EXPECT_EQ(server.requests().size(), 2U);
}

} // namespace
