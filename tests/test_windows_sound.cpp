// The sound after a scan on Windows: PlaySoundW of a file, silence for a file it cannot play.

#include "support/TestSupport.h"
#include "support/WindowsTestSupport.h"

#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class Sound : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::observeSoundsForTesting(
            [this](const platform::NativePath &file, bool played) { calls_.emplace_back(file, played); });
    }
    void TearDown() override { platform::observeSoundsForTesting({}); }

    std::vector<std::pair<platform::NativePath, bool>> calls_;
};

TEST_F(Sound, AFileItCannotPlayIsSilence)
{
    const testsupport::TempTree tree;
    const std::string missing = tree.path("sound\\music-box-tolvern.wav");
    const std::string notWave = tree.writeFile("not a wave.wav", "RIFF....TEXTthis is no sound");

    EXPECT_FALSE(platform::playWaveFileSync(missing));
    EXPECT_FALSE(platform::playWaveFileSync(notWave));

    const std::vector<std::pair<platform::NativePath, bool>> expected = {{missing, false}, {notWave, false}};
    EXPECT_EQ(calls_, expected);
}

// Whether a sound device is there differs between machines (Wine on a build
// machine has none): the shipped sound is played to its end where one is,
// and without one the call returns without a sound and without an error.
TEST_F(Sound, TheShippedSoundPlaysOrIsSilentWithoutADevice)
{
    const std::string shipped = wintest::hostPath(KESTRUNE_SOURCE_DIR) + "\\sound\\music-box-tolvern.wav";
    const bool played = platform::playWaveFileSync(shipped);

    ASSERT_EQ(calls_.size(), 1U);
    EXPECT_EQ(calls_.front(), std::make_pair(shipped, played));
}

} // namespace
