// Playing a WAV file on Windows: PlaySoundW, synchronously.
#include "platform/Sound.h"

#include "platform/win32/WideText.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <utility>

namespace platform {
namespace {

std::function<void(const NativePath &, bool)> &soundObserver()
{
    static std::function<void(const NativePath &, bool)> observer;
    return observer;
}

} // namespace

bool playWaveFileSync(const NativePath &file)
{
    // SND_NODEFAULT: a file that cannot be played gives silence, not the
    // system's default sound. Without a sound device the call fails quietly.
    const bool played =
        PlaySoundW(win32::wideFromUtf8(file).c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT) != FALSE;
    if (soundObserver())
        soundObserver()(file, played);
    return played;
}

void observeSoundsForTesting(std::function<void(const NativePath &file, bool played)> observer)
{
    soundObserver() = std::move(observer);
}

} // namespace platform
