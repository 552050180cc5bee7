// Sound playback through ALSA for real: the default device is an ALSA file
// device over a null sink, so what the program plays lands in a file the test
// can read back. Files that cannot be played and machines without a sound
// device must give silence, with no error.

#include "platform/Sound.h"
#include "support/RecordingSoundDevice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using testsupport::AlsaConfiguration;
using testsupport::dataChunkOf;
using testsupport::kShippedSound;
using testsupport::readAll;
using testsupport::receivedExactly;
using testsupport::RecordingDevice;
using testsupport::TempTree;

// Emits the low-order byte first by shifting 8 more bits each round: 22050 is 0x5622, so two bytes
// give 22 56 and four give 22 56 00 00. `bytes` must not exceed 4, since shifting a 32-bit value
// by 32 or more is undefined. Bits above the requested width are dropped.
std::string littleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    return out;
}

// The size field counts the body alone, neither the eight header bytes nor the pad. For "LIST"
// with "abc" it says 3 while the result is 12 bytes long. `id` has to be exactly four characters,
// which nothing here checks.
std::string chunk(const std::string &id, const std::string &body)
{
    std::string out = id + littleEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
    if (body.size() % 2 == 1)
        out.push_back('\0'); // RIFF pads odd-sized chunks to an even length
    return out;
}

std::string formatBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits)
{
    // Multiplied before dividing, so 24-bit stereo gives 2 * 24 / 8 = 6 bytes a frame and 288000
    // bytes a second at 48000 Hz. The 12-bit mono case rounds down to 1, and zero channels give 0.
    const unsigned blockAlign = channels * bits / 8;
    return littleEndian(tag, 2) + littleEndian(channels, 2) + littleEndian(rate, 4) +
           littleEndian(rate * blockAlign, 4) + littleEndian(blockAlign, 2) + littleEndian(bits, 2);
}

// WAVE_FORMAT_EXTENSIBLE: the real sample type is the first two bytes of
// the sub-format GUID (1 = integer PCM, 3 = float).
std::string extensibleFormatBody(unsigned channels, unsigned rate, unsigned bits, unsigned subFormat)
{
    // The length is passed because the literal starts with a zero byte: without it the string
    // would end up empty. These 14 bytes complete the 16-byte GUID that the two sub-format bytes
    // begin.
    static const std::string kGuidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The 22 counts what follows it: 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
    return formatBody(0xFFFE, channels, rate, bits) + littleEndian(22, 2) + littleEndian(bits, 2) + littleEndian(0, 4) +
           littleEndian(subFormat, 2) + kGuidTail;
}

// The RIFF size leaves out its own eight bytes but includes "WAVE", hence the 4.
std::string riff(const std::string &chunks)
{
    return "RIFF" + littleEndian(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A recognisable, non-silent pattern of `bytes` sample bytes.
std::string samples(std::size_t bytes)
{
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats. Lost, swapped
    // or slightly shifted bytes therefore show up in a comparison.
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return out;
}

TEST(Sound, PlaysTheShippedPhraseWholeAndReturnsAfterIt)
{
    TempTree tree;
    const RecordingDevice device(tree);
    ASSERT_TRUE(platform::playWaveFileSync(kShippedSound));
    const std::string expected = dataChunkOf(readAll(kShippedSound));
    // 16-bit at 44.1 kHz mono: between one and three seconds of sound.
    EXPECT_GE(expected.size(), 1u * 44100 * 2);
    EXPECT_LE(expected.size(), 3u * 44100 * 2);
    EXPECT_TRUE(receivedExactly(device.played(), expected));
}

struct PlayableCase {
    const char *name;
    std::string file;
    std::string expectedSamples;
};

TEST(Sound, PlaysEverySampleOfTheIntegerFormatsItReads)
{
    const std::string pcm = samples(600);
    // 600 bytes make whole frames in each format, from 2 bytes a frame up to 8. In the last case
    // 44 is 12 bytes of RIFF header, 24 of format chunk and 8 of data header, so the header still
    // promises 600 bytes while only 300 follow.
    const PlayableCase cases[] = {
        {"16-bit mono", riff(chunk("fmt ", formatBody(1, 1, 22050, 16)) + chunk("data", pcm)), pcm},
        {"8-bit stereo", riff(chunk("fmt ", formatBody(1, 2, 8000, 8)) + chunk("data", pcm)), pcm},
        {"24-bit stereo", riff(chunk("fmt ", formatBody(1, 2, 48000, 24)) + chunk("data", pcm)), pcm},
        {"extensible 32-bit integer", riff(chunk("fmt ", extensibleFormatBody(2, 48000, 32, 1)) + chunk("data", pcm)),
         pcm},
        {"format chunk with an empty extension",
         riff(chunk("fmt ", formatBody(1, 1, 22050, 16) + littleEndian(0, 2)) + chunk("data", pcm)), pcm},
        {"odd-sized chunk before the data",
         riff(chunk("fmt ", formatBody(1, 1, 22050, 16)) + chunk("LIST", "abc") + chunk("data", pcm)), pcm},
        {"data cut short of its stated size",
         riff(chunk("fmt ", formatBody(1, 1, 22050, 16)) + chunk("data", pcm)).substr(0, 44 + 300), pcm.substr(0, 300)},
    };
    for (const PlayableCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree and device for each case keep one case's recording out of the next
        // comparison.
        TempTree tree;
        const RecordingDevice device(tree);
        EXPECT_TRUE(platform::playWaveFileSync(tree.writeFile("sound.wav", c.file)));
        EXPECT_TRUE(receivedExactly(device.played(), c.expectedSamples));
    }
}

TEST(Sound, AnythingItCannotPlayIsSilence)
{
    const std::string pcm = samples(600);
    // The extensible float case carries the same tag as the playable extensible one, so only its
    // sub-format tells them apart.
    const struct {
        const char *name;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"not a wave file", "Just some text, long enough to fill a header."},
        {"float samples", riff(chunk("fmt ", formatBody(3, 1, 44100, 32)) + chunk("data", pcm))},
        {"float samples in the extensible format",
         riff(chunk("fmt ", extensibleFormatBody(1, 44100, 32, 3)) + chunk("data", pcm))},
        {"12-bit samples", riff(chunk("fmt ", formatBody(1, 1, 44100, 12)) + chunk("data", pcm))},
        {"no channels", riff(chunk("fmt ", formatBody(1, 0, 44100, 16)) + chunk("data", pcm))},
        {"data before the format", riff(chunk("data", pcm) + chunk("fmt ", formatBody(1, 1, 44100, 16)))},
        {"no data chunk", riff(chunk("fmt ", formatBody(1, 1, 44100, 16)))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const RecordingDevice device(tree);
        EXPECT_FALSE(platform::playWaveFileSync(tree.writeFile("sound.wav", c.content)));
        EXPECT_FALSE(device.heardAnything());
    }

    // Paths that are no readable file: one missing, one a folder. They share a device, so the last
    // check covers both calls.
    TempTree tree;
    const RecordingDevice device(tree);
    EXPECT_FALSE(platform::playWaveFileSync(tree.path("missing.wav")));
    EXPECT_FALSE(platform::playWaveFileSync(tree.makeFolder("a folder")));
    EXPECT_FALSE(device.heardAnything());
}

// The file is the one the first test plays successfully, so a false result here comes from the
// device configuration.
TEST(Sound, NoSoundDeviceMeansSilenceWithoutComplaint)
{
    const struct {
        const char *name;
        const char *configuration;
    } cases[] = {
        {"no default device configured", "# nothing here\n"},
        {"sound card that is not there", "pcm.!default { type hw; card 31; device 0 }\n"},
        {"device whose output cannot be opened",
         "pcm.!default { type file; slave { pcm { type null } } file \"/nonexistent/folder/out.raw\" }\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const AlsaConfiguration config(tree, c.configuration);
        // ALSA's library reports errors on stderr by default, so the capture has to surround the
        // call. It ends before the expectations, whose own output then stays out of it.
        testing::internal::CaptureStderr();
        const bool played = platform::playWaveFileSync(kShippedSound);
        const std::string complaints = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(played);
        EXPECT_EQ(complaints, "");
    }
}

} // namespace
