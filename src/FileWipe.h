#pragma once

#include "platform/Paths.h"

#include <array>
#include <cstddef>

// The wipe: a file is moved to a temporary name in its own folder,
// overwritten in whole several times, moved to a second temporary name and
// deleted. It runs on the user-interface thread and keeps the window alive by
// handling waiting events before every pass and every block.

inline constexpr std::size_t kWipeBlockSize = 4096;

// The bytes written at every 4096-byte step of one pass.
using WipeBlock = std::array<unsigned char, kWipeBlockSize>;

// Removes one file for good and returns the result of its last delete. The
// requested pass count picks the passes: 1, 3, 7 and 35 give that many plus
// one, anything else two. Returns false at once, touching nothing, while the
// stop flag is set; a stop raised during the passes ends the overwriting and
// the file is still deleted. A file that cannot be overwritten safely (a link,
// a file with other names, one locked by another program, an empty one) is
// only deleted. When the last delete fails the file is put back under its
// given name.
bool WipeFile(const platform::NativePath &path, int requested);

// Moves the file to a random name "$TMP<0..4999>.tmp" in its own folder and
// returns the name it bears afterwards: the new one, or `current` when the
// move failed (for instance because that name is taken; it is never replaced).
platform::NativePath RenameToRandomName(const platform::NativePath &current);

// Fills the block with fresh pseudo-random bytes.
void FillRandomBlock(WipeBlock &block);

// Clears the file's attributes, makes the path absolute and removes that name.
// False, deleting nothing, when the path cannot be made absolute (empty or
// over-long), and when the removal fails.
bool NtDeletePath(const platform::NativePath &path);
