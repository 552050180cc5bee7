// The version servers of the Windows tests: a host program serving the Linux tests' scripted replies on 127.0.0.1.
//
// Programs under Wine reach the host's 127.0.0.1, so the version query of the
// Windows program is tested against the very server the Linux tests use. This
// program starts one server per named reply and writes "name port" lines to
// the file named by its first argument (complete once the line "ready"
// stands at its end); it serves until it is ended (SIGTERM, SIGINT).
//
// The server "requests" answers with the request heads that the server
// "recorded" has received so far, so that a test can see what was sent.

#include "update/LocalHttpServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

volatile std::sig_atomic_t ending = 0;

void endServing(int)
{
    ending = 1;
}

} // namespace

int main(int argc, char **argv)
{
    using testhttp::LocalHttpServer;
    using testhttp::Reply;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORTS-FILE\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, endServing);
    std::signal(SIGINT, endServing);

    const std::map<std::string, Reply> replies = {
        {"SameVersion", Reply::ok("Version=1.2.0.0\r\n")},
        {"NewerVersion", Reply::ok("Version=1.3.0.0\r\n")},
        {"OlderVersion", Reply::ok("Version=1.1.0.0")},
        {"KeyInLowerCase", Reply::ok("version=1.3.0.0\r\n")},
        {"OnlySevenCharacters", Reply::ok("Version=1.2.0.10\r\n")},
        {"ShortVersionAtTheEnd", Reply::ok("[Kestrune]\r\nVersion=1.3")},
        {"SevenCharactersPastTheLineEnd", Reply::ok("Version=1.3\r\nX=1\r\n")},
        {"FirstOccurrenceInsideAnotherKey", Reply::ok("MinVersion=1.0.0.0\r\nVersion=1.3.0.0\r\n")},
        {"EmptyBody", Reply::ok("")},
        {"TextEndsAtAZeroByte", Reply::ok(std::string("Build=7\0Version=1.3.0.0", 23))},
        {"OnlyTheFirst1024Bytes", Reply::ok(std::string(1100, 'x') + "Version=1.3.0.0\r\n")},
        {"EndlessBody", Reply::endless("Version=1.3.0.0\r\n")},
        {"NotFound", Reply::status("404 Not Found", "Version=1.3.0.0")},
        {"NoStatusLine", Reply::raw("Version=1.3.0.0\r\n")},
        {"ClosedWithoutAnswer", Reply::raw("")},
        {"Silent", Reply::neverAnswer()},
        {"Recorded", Reply::ok("Version=1.2.0.0")},
        {"Requests", Reply::ok("")},
    };
    std::map<std::string, std::unique_ptr<LocalHttpServer>> servers;
    for (const auto &[name, reply] : replies)
        servers[name] = std::make_unique<LocalHttpServer>(reply);
    // A redirection to a server that would answer with a new version.
    servers["Redirect"] = std::make_unique<LocalHttpServer>(
        Reply::status("301 Moved Permanently", "", "Location: " + servers["NewerVersion"]->url() + "\r\n"));

    {
        std::ofstream ports(argv[1], std::ios::trunc);
        for (const auto &[name, server] : servers) {
            if (!server->isListening())
                return 1;
            ports << name << ' ' << server->port() << '\n';
        }
        ports << "Refused " << testhttp::refusedPort() << '\n' << "ready\n";
    }

    while (ending == 0) {
        std::string heads;
        for (const std::string &head : servers["Recorded"]->requests())
            heads += head + "\r\n\r\n";
        servers["Requests"]->setReply(Reply::ok(heads));
        ::usleep(10 * 1000);
    }
    return 0;
}
