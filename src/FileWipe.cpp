#include "FileWipe.h"

#include "Unit1.h"
#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "platform/FrequentPump.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>

namespace {

constexpr unsigned kPauseAfterRenameMs = 1;
constexpr int kHighestTemporaryNumber = 4999;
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

bool stopRequested()
{
    return bStop != 0;
}

// Drops every leading and trailing byte below 0x21: blanks and control
// characters, which cannot be part of a UTF-8 sequence.
platform::NativePath trimmedPath(const platform::NativePath &path)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) < 0x21; };
    const auto first = std::find_if_not(path.begin(), path.end(), isBlank);
    const auto last = std::find_if_not(path.rbegin(), path.rend(), isBlank).base();
    return first < last ? platform::NativePath(first, last) : platform::NativePath();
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

void overwriteOnePass(platform::ExclusiveFile &file, std::uint64_t length, const WipeBlock &block,
                      platform::FrequentPump &events)
{
    std::uint64_t offset = 0;
    while (offset < length) {
        if (stopRequested())
            break;
        events.pump();
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kWipeBlockSize, length - offset));
        // The result is not looked at: the pass moves on whatever the write
        // reported, so a failing write cannot stall it.
        file.writeAt(offset, std::span<const unsigned char>(block).first(step));
        offset += step;
    }
    file.flushToDisk();
}

void overwriteAllPasses(platform::ExclusiveFile &file, std::uint64_t length, int requested)
{
    WipeBlock block{};
    platform::FrequentPump events; // pumps before every pass and every block
    const int lastPass = passNumberFor(requested);
    for (int pass = 0; pass <= lastPass; ++pass) {
        if (stopRequested())
            break;
        events.pump();
        fillBlockForPass(block, pass, requested);
        overwriteOnePass(file, length, block, events);
    }
}

// Puts the file back under its given name; never replaces whatever may have
// taken that name meanwhile. The outcome is not needed: a failed move leaves
// the file where it is.
void moveBack(const platform::NativePath &nameInForce, const platform::NativePath &givenName)
{
    if (nameInForce != givenName)
        platform::moveNoReplace(nameInForce, givenName);
}

} // namespace

void FillRandomBlock(WipeBlock &block)
{
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (unsigned char &value : block)
        value = static_cast<unsigned char>(byte(randomSource()));
}

platform::NativePath RenameToRandomName(const platform::NativePath &current)
{
    std::uniform_int_distribution<int> number(0, kHighestTemporaryNumber);
    const platform::NativePath temporary =
        platform::folderPart(current) + "$TMP" + std::to_string(number(randomSource())) + ".tmp";
    return platform::moveNoReplace(current, temporary) ? temporary : current;
}

bool NtDeletePath(const platform::NativePath &path)
{
    const std::optional<platform::NativePath> absolute = platform::absolutePath(path);
    platform::clearAttributes(path);
    return absolute && platform::deleteFile(*absolute);
}

bool WipeFile(const platform::NativePath &path, int requested)
{
    if (stopRequested())
        return false;
    const platform::NativePath givenName = trimmedPath(path);
    platform::NativePath nameInForce = RenameToRandomName(givenName);
    platform::sleepMilliseconds(kPauseAfterRenameMs);

    // Writing into a file that has other names would change what they hold,
    // so such a file, like one that cannot be opened, only loses this name.
    platform::ExclusiveFile file = platform::openExclusive(nameInForce);
    const std::optional<std::uint64_t> length =
        file.isOpen() && !file.hasOtherNames() ? file.size() : std::nullopt;
    if (!length || *length == 0) {
        file.close();
        moveBack(nameInForce, givenName);
        return NtDeletePath(givenName);
    }

    overwriteAllPasses(file, *length, requested);
    file.flushToDisk();
    file.close();

    nameInForce = RenameToRandomName(nameInForce);
    platform::sleepMilliseconds(kPauseAfterRenameMs);
    platform::clearAttributes(nameInForce);
    const bool deleted = NtDeletePath(nameInForce);
    if (!deleted)
        moveBack(nameInForce, givenName);
    return deleted;
}
