#pragma once
// The wipe: overwriting a file in passes before deleting it, and what a delete asks of its caller.

#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace core {

// The wipe: a file is moved to a temporary name in its own folder,
// overwritten in whole several times, moved to a second temporary name and
// deleted. It runs on the caller's thread; a caller with a window keeps it
// alive through the pump it passes, which runs before every pass and every
// block.
//
// Everything is done to the file held open since it was reached (the
// platform's HeldFile): its renames, its data and its removal are the held
// file's, and a step that finds another file under its name does nothing.

// What a delete or wipe asks of its caller: whether the user has asked it to
// stop (asked before it starts and before every pass and block), and the
// handling of waiting events (a window's message pump).
struct DeleteControls {
    std::function<bool()> stopRequested = [] { return false; };
    std::function<void()> pumpEvents = [] {};
};

inline constexpr std::size_t kWipeBlockSize = 4096;

// The bytes written at every 4096-byte step of one pass.
using WipeBlock = std::array<unsigned char, kWipeBlockSize>;

// How one wipe ended.
struct WipeOutcome {
    bool deleted = false;        // the last delete the wipe made removed the file
    bool setAside = false;       // the file is left under a temporary name (its given name was taken meanwhile)
    bool untouched = false;      // a stop came first: nothing was done to the file
    platform::SystemError error; // why it was not deleted, where the system said
};

// Removes the held file for good, under the name it bears now (its given
// name), and tells how that ended; `deleted` is the result of its last
// delete. The requested pass count picks the passes: 1, 3, 7 and 35 give that
// many plus one, anything else two. Ends at once, touching nothing
// (`untouched`), while a stop is requested; a stop raised during the passes
// ends the overwriting and the file is still deleted. No byte is written
// before the file has been renamed in its folder, which shows that it can be
// removed; a file that cannot be renamed is left untouched, and so is one
// that its name no longer holds. A file that cannot be overwritten safely (a
// link, a file with other names, one locked by another program, an empty one)
// is only deleted. When a write or a flush fails, or the last delete fails,
// the file is put back under its given name and is not deleted. Only the data
// a file holds is overwritten: holes stay holes.
WipeOutcome WipeFile(platform::HeldFile &file, int requested, const DeleteControls &controls);

// Moves the held file to a random name "$TMP<0..4999>.tmp" in its folder,
// drawing again while the drawn name is taken (it is never replaced); when
// draws keep meeting taken names, numbers from 5000 up serve. Done when it
// bears the new name; otherwise it keeps the name it had.
platform::StepResult RenameToRandomName(platform::HeldFile &file);

// Fills the block with fresh pseudo-random bytes.
void FillRandomBlock(WipeBlock &block);

// Clears the attributes of the held file and removes its name. Not done,
// deleting nothing, when the name does not hold the file any more, and when
// the removal fails (the attributes are then put back).
platform::StepResult NtDeletePath(platform::HeldFile &file);

} // namespace core
