// The wipe: renames, overwriting passes and the final delete of one file.

#include "core/FileWipe.h"

#include "platform/EventPump.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>

namespace core {

namespace {

constexpr unsigned kPauseAfterRenameMs = 1;
constexpr int kHighestTemporaryNumber = 4999;
constexpr int kDrawsPerRange = 16;
constexpr unsigned char kZeros = 0x00;
constexpr unsigned char kOnes = 0xFF;
constexpr int kLastPatternPass = 5; // passes 0 to 5 alternate zeros and ones
constexpr int kRandomPass = 6;      // later passes write this pass's block again

// One generator for the process, seeded once from the system's entropy; a
// clock seed taken anew at every draw could repeat within one clock tick and
// so give two renames the same name.
std::mt19937 &randomSource()
{
    static std::mt19937 source{std::random_device{}()};
    return source;
}

int passNumberFor(int requested)
{
    switch (requested) {
    case 1:
    case 3:
    case 7:
    case 35:
        return requested;
    default:
        return 1;
    }
}

// A request of 1 or less gets fresh random bytes on every pass. Otherwise
// passes 0 to 5 alternate zeros and ones, pass 6 is random, and later passes
// keep the block of the pass before.
void fillBlockForPass(WipeBlock &block, int pass, int requested)
{
    if (requested <= 1 || pass == kRandomPass)
        FillRandomBlock(block);
    else if (pass <= kLastPatternPass)
        block.fill(pass % 2 == 0 ? kZeros : kOnes);
}

// How the overwriting ended, and on a failure the system's reason.
struct PassesEnd {
    enum class How { Completed, Stopped, Failed } how = How::Completed;
    platform::SystemError error;
    static PassesEnd failed(platform::SystemError error) { return {How::Failed, error}; }
};

// Writes the block over every stretch of data the file holds, at the 4096-byte
// steps counted from offset 0, and flushes. Holes are passed over: writing
// into them would only add blocks that were never there, and a sparse file of
// a terabyte would fill the disk. The first write or flush that fails ends
// the pass.
PassesEnd overwriteOnePass(platform::ExclusiveFile &file, std::uint64_t length, const WipeBlock &block,
                           const DeleteControls &controls)
{
    bool stopped = false;
    std::uint64_t offset = 0;
    while (!stopped) {
        const auto run = file.nextData(offset, length);
        if (!run)
            break;
        offset = std::max(offset, run->start - run->start % kWipeBlockSize);
        while (offset < run->end) {
            if (controls.stopRequested()) {
                stopped = true;
                break;
            }
            controls.pumpEvents();
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kWipeBlockSize, length - offset));
            if (const platform::SystemError error =
                    file.writeAt(offset, std::span<const unsigned char>(block).first(step)))
                return PassesEnd::failed(error);
            offset += step;
        }
    }
    if (const platform::SystemError error = file.flushToDisk())
        return PassesEnd::failed(error);
    return {stopped ? PassesEnd::How::Stopped : PassesEnd::How::Completed, {}};
}

PassesEnd overwriteAllPasses(platform::ExclusiveFile &file, std::uint64_t length, int requested,
                             const DeleteControls &controls)
{
    WipeBlock block{};
    const int lastPass = passNumberFor(requested);
    for (int pass = 0; pass <= lastPass; ++pass) {
        if (controls.stopRequested())
            return {PassesEnd::How::Stopped, {}};
        controls.pumpEvents();
        fillBlockForPass(block, pass, requested);
        const PassesEnd end = overwriteOnePass(file, length, block, controls);
        if (end.how != PassesEnd::How::Completed)
            return end;
    }
    return {};
}

// A held file the wipe has moved away from its given name. Unless it is
// finished (deleted), it goes back under that name when the object ends, so
// that a wipe that ends early never leaves it under a temporary name. It is
// moved only while the name it bears still holds it, and never over another
// file that has taken its given name meanwhile.
class RenamedFile {
public:
    RenamedFile(platform::HeldFile &file, platform::NativePath givenName)
        : file_(file)
        , givenName_(std::move(givenName))
    {}
    ~RenamedFile()
    {
        if (!finished_)
            moveBack();
    }
    RenamedFile(const RenamedFile &) = delete;
    RenamedFile &operator=(const RenamedFile &) = delete;

    bool atGivenName() const { return file_.name() == givenName_; }

    // Moves it to a second temporary name; on failure it keeps the one it has.
    void renameAgain() { RenameToRandomName(file_); }

    void moveBack()
    {
        if (!atGivenName())
            file_.moveTo(givenName_);
    }

    void finish() { finished_ = true; }

private:
    platform::HeldFile &file_;
    platform::NativePath givenName_;
    bool finished_ = false;
};

// Deletes the file under the name it bears now, which ends its wipe.
WipeOutcome deleteRenamedFile(platform::HeldFile &file, RenamedFile &renamed)
{
    const platform::StepResult deleted = NtDeletePath(file);
    if (deleted.done) {
        renamed.finish();
        return {true, false, false, {}};
    }
    renamed.moveBack();
    return {false, !renamed.atGivenName(), false, deleted.error};
}

} // namespace

void FillRandomBlock(WipeBlock &block)
{
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (unsigned char &value : block)
        value = static_cast<unsigned char>(byte(randomSource()));
}

platform::StepResult RenameToRandomName(platform::HeldFile &file)
{
    // The first draws take the usual numbers; a folder where they keep being
    // taken gets larger ones, still of the same pattern.
    platform::StepResult moved;
    for (int draw = 0; draw < 2 * kDrawsPerRange; ++draw) {
        const bool usual = draw < kDrawsPerRange;
        std::uniform_int_distribution<int> number(usual ? 0 : kHighestTemporaryNumber + 1,
                                                  usual ? kHighestTemporaryNumber : std::numeric_limits<int>::max());
        moved = file.moveTo("$TMP" + std::to_string(number(randomSource())) + ".tmp");
        if (moved.done || !moved.error.nameTaken())
            return moved;
    }
    return moved;
}

platform::StepResult NtDeletePath(platform::HeldFile &file)
{
    // Put back if the delete fails; a deleted file is out of its reach.
    const platform::ClearedAttributes cleared = file.clearAttributes();
    return file.remove();
}

WipeOutcome WipeFile(platform::HeldFile &file, int requested, const DeleteControls &controls)
{
    if (controls.stopRequested())
        return {false, false, true, {}};
    if (!file.atItsName())
        return {};
    // A rename in the folder is what shows that the file can be removed at
    // all; where it fails (a sticky folder of another user, an immutable
    // folder, a mount over the name) not a byte is written.
    RenamedFile renamed(file, file.name());
    if (const platform::StepResult first = RenameToRandomName(file); !first.done)
        return {false, false, false, first.error};
    platform::sleepMilliseconds(kPauseAfterRenameMs);

    // Writing into a file that has other names would change what they hold,
    // so such a file, like one that cannot be opened, only loses this name.
    platform::ExclusiveFile opened = file.openForOverwrite();
    const std::optional<std::uint64_t> length =
        opened.isOpen() && !opened.hasOtherNames() ? opened.size() : std::nullopt;
    if (!length || *length == 0) {
        opened.close();
        renamed.moveBack();
        return deleteRenamedFile(file, renamed);
    }

    PassesEnd end = overwriteAllPasses(opened, *length, requested, controls);
    if (end.how != PassesEnd::How::Failed) {
        if (const platform::SystemError error = opened.flushToDisk())
            end = PassesEnd::failed(error);
    }
    opened.close();
    if (end.how == PassesEnd::How::Failed) {
        renamed.moveBack();
        return {false, !renamed.atGivenName(), false, end.error};
    }

    renamed.renameAgain();
    platform::sleepMilliseconds(kPauseAfterRenameMs);
    return deleteRenamedFile(file, renamed);
}

} // namespace core
