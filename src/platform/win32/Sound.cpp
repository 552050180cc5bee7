// Playing a WAV file on Windows: PlaySoundW, synchronously.
#include "platform/Sound.h"
#include "platform/TestHooks.h"

#include "platform/win32/WideText.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace platform {

bool playWaveFileSync(const NativePath &file)
{
    // SND_NODEFAULT: a file that cannot be played gives silence, not the
    // system's default sound. Without a sound device the call fails quietly.
    const bool played =
        PlaySoundW(win32::wideFromUtf8(file).c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT) != FALSE;
    hooks::soundPlayed(file, played);
    return played;
}

} // namespace platform
