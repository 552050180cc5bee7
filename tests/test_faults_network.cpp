// Faults of the network during the version query, from a real server on
// 127.0.0.1: answers broken off part-way and status lines that cannot be
// read. Each ends in one of the query's results: what arrived of the body is
// read as usual, an unreadable status is "error2", and no answer at all is
// "error1".

#include "support/TestSupport.h"
#include "support/UpdateResultText.h"
#include "update/LocalHttpServer.h"

#include "app/Form1Logic.h"
#include "core/UpdateCheck.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

namespace {

using testhttp::LocalHttpServer;
using testhttp::Reply;

class BrokenAnswers : public ::testing::TestWithParam<std::tuple<const char *, std::string, const char *>> {
protected:
    static void SetUpTestSuite()
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
            ::unsetenv(name);
    }
    void SetUp() override
    {
        // A program built with the version note as the program is carries
        // the version 1.2.0.0.
        platform::overrideExecutablePathForTesting(KESTRUNE_VERSION_PROBE);
    }
    void TearDown() override
    {
        platform::overrideExecutablePathForTesting({});
        ::unsetenv("KESTRUNE_VERSION_URL");
    }
};

TEST_P(BrokenAnswers, EndInAClearResult)
{
    const auto &[name, answer, expected] = GetParam();
    LocalHttpServer server(Reply::raw(answer));
    ASSERT_TRUE(server.isListening());
    ::setenv("KESTRUNE_VERSION_URL", server.url().c_str(), 1);

    // The query as the windows make it, its result as the update check's text.
    EXPECT_EQ(testsupport::UpdateResultText(core::CheckForUpdates([] {})), expected) << name;
}

const std::string kHead = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    , BrokenAnswers,
    ::testing::Values(
        // Closed in the middle of the body: what arrived is read.
        std::make_tuple("ClosedAfterTheVersion", kHead + "Content-Length: 400\r\n\r\nVersion=1.3.0.0\r\n", "1.3.0.0"),
        std::make_tuple("ClosedInsideTheVersion", kHead + "Content-Length: 400\r\n\r\nVersion=1.3", "1.3"),
        std::make_tuple("ClosedBeforeTheKeyEnds", kHead + "Content-Length: 400\r\n\r\nVersi", ""),
        std::make_tuple("ClosedInsideAChunk", kHead + "Transfer-Encoding: chunked\r\n\r\n40\r\nVersion=1.3.0.0\r\n",
                        "1.3.0.0"),
        std::make_tuple("BrokenChunkSize", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\nVersion=1.3.0.0\r\n", ""),
        // Closed before the body began: the status was read, the body is empty.
        std::make_tuple("ClosedInsideTheHeaders", kHead + "Content-Le", ""),
        std::make_tuple("ClosedAfterTheStatusLine", kHead, ""),
        // A status line broken off is no answer at all.
        std::make_tuple("StatusCutShort", std::string("HTTP/1.1 20"), "error1"),
        // Status lines that cannot be read as 200.
        std::make_tuple("StatusNotANumber", "HTTP/1.1 abc OK\r\nContent-Length: 15\r\n\r\nVersion=1.3.0.0", "error2"),
        std::make_tuple("StatusOfFourDigits", "HTTP/1.1 2000 OK\r\nContent-Length: 15\r\n\r\nVersion=1.3.0.0",
                        "error2"),
        std::make_tuple("StatusNegative", "HTTP/1.1 -200 OK\r\nContent-Length: 15\r\n\r\nVersion=1.3.0.0", "error2"),
        std::make_tuple("StatusWithLeadingZero", "HTTP/1.1 020 OK\r\nContent-Length: 15\r\n\r\nVersion=1.3.0.0",
                        "error2"),
        std::make_tuple("NotHttpAtAll", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), "error2"),
        // A missing reason phrase is still a readable status.
        std::make_tuple("NoReasonPhrase", "HTTP/1.1 200\r\nContent-Length: 15\r\n\r\nVersion=1.3.0.0", "1.3.0.0")),
    [](const ::testing::TestParamInfo<std::tuple<const char *, std::string, const char *>> &param) {
        return std::string(std::get<0>(param.param));
    });

} // namespace
