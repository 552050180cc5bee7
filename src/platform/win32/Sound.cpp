// Playing a WAV file on Windows: PlaySoundW of the path, synchronously, with no other flag.
#include "platform/Sound.h"
#include "platform/TestHooks.h"

#include "platform/WideText.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace platform {

bool playWaveFileSync(const NativePath &file)
{
    // The path and no module; SND_SYNC (no bit set) is all the call is
    // told: it returns when the sound has ended. The system's default sound
    // is not suppressed, so a file the system cannot play gives that sound
    // where one is set. Without a sound device the call fails quietly.
    const bool played = PlaySoundW(win32::wideFromUtf8(file).c_str(), nullptr, SND_SYNC) != FALSE;
    hooks::soundPlayed(file, played);
    return played;
}

} // namespace platform
