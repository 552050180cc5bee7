// A default ALSA device that records what is played into a file, and the WAV data a test compares it with.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The program's own sound, as shipped.
inline const std::string kShippedSound = KESTRUNE_SOURCE_DIR "/sound/music-box-tolvern.wav";

inline std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample bytes of a WAV file, taken from its "data" chunk.
inline std::string dataChunkOf(const std::string &wave)
{
    const std::size_t at = wave.find("data");
    if (at == std::string::npos)
        return {};
    const auto size = static_cast<unsigned char>(wave[at + 4]) | static_cast<unsigned char>(wave[at + 5]) << 8 |
                      static_cast<unsigned char>(wave[at + 6]) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(wave[at + 7])) << 24;
    return wave.substr(at + 8, size);
}

// Compares what the device received with the samples expected, telling the
// sizes and the first difference rather than dumping both.
inline testing::AssertionResult receivedExactly(const std::string &played, const std::string &expected)
{
    if (played == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < played.size() && at < expected.size() && played[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << "the device received " << played.size() << " bytes, expected "
                                       << expected.size() << "; they differ from byte " << at;
}

// Points ALSA at a configuration of the test's own for as long as it lives.
// Each test writes a new file, and ALSA reloads its configuration when the
// list of configuration files changes.
class AlsaConfiguration {
public:
    AlsaConfiguration(const TempTree &tree, const std::string &text)
    {
        const std::string file = tree.writeFile("asound.conf", text);
        ::setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
    }
    ~AlsaConfiguration() { ::unsetenv("ALSA_CONFIG_PATH"); }
    AlsaConfiguration(const AlsaConfiguration &) = delete;
    AlsaConfiguration &operator=(const AlsaConfiguration &) = delete;
};

// A default device that writes every sample it is given, unchanged, to a file.
class RecordingDevice {
public:
    explicit RecordingDevice(const TempTree &tree)
        : output_(tree.path("played.raw"))
        , config_(tree,
                  "pcm.!default { type file; slave { pcm { type null } } file \"" + output_ + "\" format \"raw\" }\n")
    {}
    std::string played() const { return readAll(output_); }
    bool heardAnything() const
    {
        struct stat info {};
        return ::stat(output_.c_str(), &info) == 0 && info.st_size > 0;
    }

private:
    std::string output_;
    AlsaConfiguration config_;
};

} // namespace testsupport
