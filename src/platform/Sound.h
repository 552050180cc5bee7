// Playing a WAV file on the default sound device.
#pragma once

#include "platform/Paths.h"

#include <functional>

namespace platform {

// Plays a WAV file (PCM, 8/16/24/32-bit integer) on the default sound device
// and returns when it has been played. A missing or unreadable file, a format
// it cannot play or a machine without a sound device give silence (on
// Windows, the system's default sound where the user has set one): the
// result says whether anything was played, and nothing is reported to the
// user.
bool playWaveFileSync(const NativePath &file);

// Tests learn of every call of playWaveFileSync: the file asked for and
// whether it was played. An empty function ends the observation.
void observeSoundsForTesting(std::function<void(const NativePath &file, bool played)> observer);

} // namespace platform
