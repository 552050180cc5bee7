// Sound playback through ALSA for real: the default device is an ALSA file
// device over a null sink, so what the program plays lands in a file the test
// can read back. Files that cannot be played and machines without a sound
// device must give silence, with no error.

#include "qt/Unit1.h"
#include "platform/Sound.h"
#include "support/TestSupport.h"
#include "qt/PathText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::ProgramWindows;
using testsupport::TempTree;

const std::string kShippedSound = KESTRUNE_SOURCE_DIR "/sound/music-box-tolvern.wav";

std::string littleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    return out;
}

std::string chunk(const std::string &id, const std::string &body)
{
    std::string out = id + littleEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
    if (body.size() % 2 == 1)
        out.push_back('\0'); // RIFF pads odd-sized chunks to an even length
    return out;
}

std::string formatBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits)
{
    const unsigned blockAlign = channels * bits / 8;
    return littleEndian(tag, 2) + littleEndian(channels, 2) + littleEndian(rate, 4) +
           littleEndian(rate * blockAlign, 4) + littleEndian(blockAlign, 2) + littleEndian(bits, 2);
}

// WAVE_FORMAT_EXTENSIBLE: the real sample type is the first two bytes of
// the sub-format GUID (1 = integer PCM, 3 = float).
std::string extensibleFormatBody(unsigned channels, unsigned rate, unsigned bits, unsigned subFormat)
{
    static const std::string kGuidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return formatBody(0xFFFE, channels, rate, bits) + littleEndian(22, 2) + littleEndian(bits, 2) + littleEndian(0, 4) +
           littleEndian(subFormat, 2) + kGuidTail;
}

std::string riff(const std::string &chunks)
{
    return "RIFF" + littleEndian(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A recognisable, non-silent pattern of `bytes` sample bytes.
std::string samples(std::size_t bytes)
{
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return out;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample bytes of a WAV file, taken from its "data" chunk.
std::string dataChunkOf(const std::string &wave)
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
testing::AssertionResult receivedExactly(const std::string &played, const std::string &expected)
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
        TempTree tree;
        const RecordingDevice device(tree);
        EXPECT_TRUE(platform::playWaveFileSync(tree.writeFile("sound.wav", c.file)));
        EXPECT_TRUE(receivedExactly(device.played(), c.expectedSamples));
    }
}

TEST(Sound, AnythingItCannotPlayIsSilence)
{
    const std::string pcm = samples(600);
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

    TempTree tree;
    const RecordingDevice device(tree);
    EXPECT_FALSE(platform::playWaveFileSync(tree.path("missing.wav")));
    EXPECT_FALSE(platform::playWaveFileSync(tree.makeFolder("a folder")));
    EXPECT_FALSE(device.heardAnything());
}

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
        testing::internal::CaptureStderr();
        const bool played = platform::playWaveFileSync(kShippedSound);
        const std::string complaints = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(played);
        EXPECT_EQ(complaints, "");
    }
}

// The Scan command plays the program's own sound when the setting is on, and
// nothing when it is off or the file is missing.
class SoundAfterScan : public ::testing::Test {
protected:
    void scan(TForm1 &form, bool soundWanted)
    {
        form.CheckBox3->setChecked(soundWanted);
        form.Edit1->setText(qt::displayText(folder.root()));
        QTest::mouseClick(form.btnScan, Qt::LeftButton);
    }
    platform::NativePath programWithSound()
    {
        program.writeFile("sound/music-box-tolvern.wav", readAll(kShippedSound));
        return program.root();
    }

    TempTree program;
    TempTree folder;
    TempTree alsa;
    RecordingDevice device{alsa};
};

TEST_F(SoundAfterScan, PlaysThePhraseWhenWanted)
{
    folder.makeFile("thumbs.db", 10);
    const ProgramWindows windows(programWithSound());
    scan(windows.form(), true);
    EXPECT_EQ(windows.form().Rows->count(), 1);
    EXPECT_TRUE(receivedExactly(device.played(), dataChunkOf(readAll(kShippedSound))));
}

TEST_F(SoundAfterScan, StaysSilentWhenNotWanted)
{
    const ProgramWindows windows(programWithSound());
    scan(windows.form(), false);
    EXPECT_FALSE(device.heardAnything());
}

TEST_F(SoundAfterScan, AMissingSoundFileIsPassedOverInSilence)
{
    const ProgramWindows windows(program.root());
    const MessageBoxCatcher boxes;
    scan(windows.form(), true);
    EXPECT_FALSE(device.heardAnything());
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_TRUE(windows.form().btnScan->isEnabled());
}

} // namespace
