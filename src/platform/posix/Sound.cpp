// WAV files read and played through ALSA.
#include "platform/Sound.h"
#include "platform/TestHooks.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Plays a WAV file on the default ALSA device and returns when it has ended. The RIFF chunks are
// walked for the format and the raw sample bytes, the sample width is mapped to a device format,
// and the bytes are written in whole frames. A file that cannot be parsed or a device that cannot
// be opened gives false, and the result goes to the test hook either way.
struct WaveData {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
    std::vector<char> frames;
};

std::uint32_t readLe32(const char *p)
{
    // Each byte passes through unsigned char, since a signed char would spread its sign over the
    // higher bytes: 44 AC 00 00 must give 0xAC44, which is 44100.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

std::uint16_t readLe16(const char *p)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

// Integer PCM, either plainly (tag 1) or in the extensible format (tag
// 0xFFFE), where the first two bytes of the sub-format GUID, at offset 24,
// carry the real tag. Float samples would otherwise be played as loud noise.
bool isIntegerPcm(const std::vector<char> &format)
{
    constexpr std::uint16_t kPcm = 1;
    constexpr std::uint16_t kExtensible = 0xFFFE;
    constexpr std::size_t kExtensibleSize = 40;
    // The caller has already refused a format of fewer than 16 bytes, so the tag is there to read.
    const std::uint16_t tag = readLe16(format.data());
    if (tag == kPcm)
        return true;
    return tag == kExtensible && format.size() >= kExtensibleSize && readLe16(format.data() + 24) == kPcm;
}

// Sound files are small; anything larger than this is not one of ours.
constexpr std::uint32_t kMaxWaveBytes = 64u * 1024u * 1024u;

// Returns at the first data chunk, so the format chunk must come before it; chunks of other kinds
// are skipped.
std::optional<WaveData> readWave(const NativePath &file)
{
    std::ifstream in(file, std::ios::binary);
    char header[12];
    if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveData wave;
    bool haveFormat = false;
    char chunk[8];
    while (in.read(chunk, sizeof chunk)) {
        const std::uint32_t size = readLe32(chunk + 4);
        // The size comes from the file, so it is checked before memory is allocated for it.
        if (size > kMaxWaveBytes)
            return std::nullopt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::vector<char> format(size);
            if (size < 16 || !in.read(format.data(), size))
                return std::nullopt;
            if (!isIntegerPcm(format))
                return std::nullopt;
            wave.channels = readLe16(format.data() + 2);
            wave.sampleRate = readLe32(format.data() + 4);
            wave.bitsPerSample = readLe16(format.data() + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return std::nullopt;
            wave.frames.resize(size);
            in.read(wave.frames.data(), size);
            // A file cut short keeps what it has: 1000 bytes announced and 600 present leave 600
            // to play.
            wave.frames.resize(static_cast<std::size_t>(in.gcount()));
            return wave;
        } else {
            // RIFF pads chunks to an even length, so a chunk of 5 bytes is passed over as 6.
            in.seekg(size + (size & 1u), std::ios::cur);
        }
        if (size & 1u && std::memcmp(chunk, "fmt ", 4) == 0)
            in.seekg(1, std::ios::cur);
    }
    return std::nullopt;
}

std::optional<snd_pcm_format_t> alsaFormat(unsigned bits)
{
    // WAV samples of 8 bits are unsigned and wider ones signed; 24-bit samples are packed in three
    // bytes, hence the 3LE format.
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return std::nullopt;
    }
}

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

// ALSA writes its own complaints to stderr; a machine without sound is normal
// here and must stay quiet.
void quietAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

bool playOnDefaultDevice(const NativePath &file)
{
    const std::optional<WaveData> wave = readWave(file);
    // Zero channels would make the frame size zero, and the frame count below divides by it.
    if (!wave || wave->channels == 0 || wave->channels > 8 || wave->sampleRate == 0)
        return false;
    const std::optional<snd_pcm_format_t> format = alsaFormat(wave->bitsPerSample);
    if (!format)
        return false;

    // The handler is set before the open, whose failure would otherwise print, and it stays in
    // place afterwards.
    snd_lib_error_set_handler(&quietAlsaErrors);
    snd_pcm_t *raw = nullptr;
    if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return false;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    // The 1 lets ALSA resample when the device lacks the file's rate; the latency is in
    // microseconds, so half a second.
    if (snd_pcm_set_params(pcm.get(), *format, SND_PCM_ACCESS_RW_INTERLEAVED, wave->channels, wave->sampleRate, 1,
                           500000) < 0)
        return false;

    const std::size_t frameBytes = wave->channels * (wave->bitsPerSample / 8);
    const char *data = wave->frames.data();
    // Stereo at 16 bits has frames of 4 bytes, so 10 bytes make 2 frames and the odd 2 are
    // dropped.
    auto framesLeft = static_cast<snd_pcm_uframes_t>(wave->frames.size() / frameBytes);
    while (framesLeft > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), data, framesLeft);
        // After an underrun or a suspend, a successful recovery returns 0, so nothing advances and
        // the same frames are written again.
        if (written < 0)
            written = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1);
        if (written < 0)
            return false;
        data += static_cast<std::size_t>(written) * frameBytes;
        framesLeft -= static_cast<snd_pcm_uframes_t>(written);
    }
    // Waits for the frames still queued; closing at once could cut off the end of the sound.
    snd_pcm_drain(pcm.get());
    return true;
}

} // namespace

bool playWaveFileSync(const NativePath &file)
{
    const bool played = playOnDefaultDevice(file);
    hooks::soundPlayed(file, played);
    return played;
}

} // namespace platform
