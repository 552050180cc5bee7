#pragma once
// The hooks tests set on the platform layer, as both backends read them.

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Sound.h"

#include <cstddef>
#include <cstdint>

// Kept in one place for both backends: the setters are declared beside what
// they hook (FileOps.h, Paths.h, Sound.h); the backends only read the hooks
// here.
namespace platform::hooks {

// The observer of the writes and flushes of ExclusiveFile; empty when none.
const FileEventObserver &fileEventObserver();

// The error a test has asked a write at `offset` of `length` bytes to fail
// with, or 0 to let it through.
int injectedWriteFault(std::uint64_t offset, std::size_t length);

// The error a test has asked the delete of `name` to fail with, or 0.
int injectedDeleteFault(const NativePath &name);

// The program file a test has put in place of the real one; empty when none.
const NativePath &executablePathOverride();

// Tells the sound observer, if any, that `file` was asked for and whether it
// played.
void soundPlayed(const NativePath &file, bool played);

} // namespace platform::hooks
