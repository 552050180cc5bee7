#pragma once

#include "platform/Paths.h"

namespace platform {

// Plays a WAV file (PCM, 8/16/24/32-bit integer) on the default sound device
// and returns when it has been played. A missing or unreadable file, a format
// it cannot play or a machine without a sound device give silence: the result
// says whether anything was played, and nothing is reported to the user.
bool playWaveFileSync(const NativePath &file);

} // namespace platform
