// The command line's run: the walk over each folder given, the removals, what is printed, the exit status.

#include "cli/CommandLine.h"
#include "cli/JsonLine.h"

#include "BuildConfig.h"
#include "core/FileRemoval.h"
#include "core/FileSizeText.h"
#include "core/FolderScan.h"
#include "platform/FolderHandle.h"
#include "platform/StandardStreams.h"
#include "platform/TerminationSignals.h"
#include "platform/Trash.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli {

using core::FoundFile;
using core::WalkFolders;
using core::WalkHooks;

namespace {

constexpr const char *kMask = "thumbs.db";
// The walk calls its pump before every directory entry; the stop requests and
// the clock are looked at only this often.
constexpr unsigned kPumpsBetweenLooks = 64;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Standard output is written in blocks of about this size when it is a file
// or a pipe; a terminal gets each record at once.
constexpr std::size_t kOutputBlock = 64 * 1024;

// Standard output, whose first failure is kept: a list that could not be
// written (a full disk, a closed pipe with SIGPIPE ignored) must not end as
// a success.
class Output {
public:
    // One record, or another piece of text ending in a newline.
    void write(std::string_view bytes)
    {
        pending_.append(bytes);
        if (toTerminal_ || pending_.size() >= kOutputBlock)
            flush();
    }
    // Writes what is kept back; the first failure of any write, if any.
    platform::SystemError finish()
    {
        flush();
        return error_;
    }

private:
    void flush()
    {
        if (pending_.empty())
            return;
        if (const platform::SystemError error = platform::writeText(platform::StandardStream::Output, pending_);
            error && !error_)
            error_ = error;
        pending_.clear();
    }

    bool toTerminal_ = platform::isTerminal(platform::StandardStream::Output);
    std::string pending_;
    platform::SystemError error_;
};

// "kestrune: <subject>: <what>" on stderr; the subject's bytes as they are.
// Nothing is left to tell of a failure to write these.
void reportError(std::string_view subject, std::string_view what)
{
    std::string line = "kestrune: ";
    line.append(subject).append(": ").append(what).push_back('\n');
    static_cast<void>(platform::writeText(platform::StandardStream::Error, line));
}

// Why a file stays when no trash serves it, and (Windows) when its volume
// cannot keep the second name that keeps it from the shell's outright delete.
#if defined(_WIN32)
constexpr const char *kNoTrashReason = "no Recycle Bin serves its drive, and it is not deleted instead";
constexpr const char *kNoSecondNameReason =
    "its drive cannot give it a second name (FAT, exFAT), without which the shell could delete it outright";
#else
constexpr const char *kNoTrashReason = "no trash on its filesystem, and files are not copied to another";
#endif

std::string reasonText(platform::SystemError error)
{
    if (!error)
        return "no longer the file that was found";
    return platform::errorText(error);
}

const char *failureVerb(Action action)
{
    switch (action) {
    case Action::Trash:
#if defined(_WIN32)
        return "move to the Recycle Bin";
#else
        return "move to the trash";
#endif
    case Action::Wipe:
        return "wipe";
    default:
        return "delete";
    }
}

// Termination signals as a stop flag that the walk and the wipe read.
class StopFlag {
public:
    StopFlag()
        : signals_([this] { stopped_ = true; })
    {}
    // Takes in a signal that came meanwhile; returns at once when none did.
    void look() { signals_.deliverPending(); }
    bool stopped() const { return stopped_; }

private:
    bool stopped_ = false;
    platform::TerminationSignals signals_;
};

const char *doneWord(Action action);

// The one-line progress on stderr, shown only when stderr is a terminal that
// can erase a line (not the console of Windows before Windows 10):
// while the walk runs, the folders read and the files and bytes found; while
// the files found are removed, how many of them are done and how many failed.
class Progress {
public:
    explicit Progress(bool wanted)
        : shown_(wanted && platform::takesLineControl(platform::StandardStream::Error))
    {}
    ~Progress() { clear(); }
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;

    // From now on the line tells the removal of `total` files by `action`.
    void startRemoving(Action action, std::uint64_t total)
    {
        removing_ = action;
        total_ = total;
        removed_ = failed_ = 0;
        update(true);
    }
    // Back to the walk's line, for the next folder given.
    void finishRemoving()
    {
        clear();
        removing_.reset();
    }
    void countRemoval(bool removed)
    {
        (removed ? removed_ : failed_) += 1;
        update();
    }

    void update(bool force = false)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < kProgressInterval)
            return;
        last_ = now;
        // The progress line is a courtesy: a terminal that cannot take it
        // changes nothing in the run.
        static_cast<void>(platform::writeText(platform::StandardStream::Error, "\r\033[K" + text()));
        onScreen_ = true;
    }
    void clear()
    {
        if (onScreen_)
            static_cast<void>(platform::writeText(platform::StandardStream::Error, "\r\033[K"));
        onScreen_ = false;
    }

private:
    std::string text() const
    {
        if (removing_)
            return std::to_string(removed_ + failed_) + " of " + std::to_string(total_) +
                   " done: " + std::to_string(removed_) + " " + doneWord(*removing_) + ", " + std::to_string(failed_) +
                   " failed";
        return std::to_string(folders) + " folders read, " + std::to_string(files) + " found, " +
               (bytes == 0 ? std::string("0 bytes") : core::FormatFileSize(bytes, "."));
    }

    bool shown_;
    bool onScreen_ = false;
    std::optional<Action> removing_;
    std::uint64_t total_ = 0;
    std::uint64_t removed_ = 0;
    std::uint64_t failed_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

const char *doneWord(Action action)
{
    switch (action) {
    case Action::Delete:
        return "deleted";
    case Action::Wipe:
        return "wiped";
    case Action::Trash:
        return "trashed";
    default:
        return "found";
    }
}

// Prints one record of a found file on stdout in the form the options ask for.
class Records {
public:
    Records(const Options &options, Output &output)
        : options_(options)
        , output_(output)
    {}

    // `reason` is given for a failure.
    void print(const FoundFile &found, const char *outcome, const std::string &reason = {})
    {
        if (options_.quiet)
            return;
        std::string record;
        if (options_.json) {
            JsonLine line;
            line.path("path", found.listed.path).number("size", found.size).text("outcome", outcome);
            if (!reason.empty())
                line.text("reason", reason);
            record = line.str();
        } else {
            record = found.listed.path;
            if (options_.action != Action::List)
                record.append("\t").append(outcome);
        }
        record.push_back(options_.nullEnded ? '\0' : '\n');
        output_.write(record);
    }

private:
    const Options &options_;
    Output &output_;
};

struct Tally {
    std::uint64_t found = 0;
    std::uint64_t removed = 0;
    std::uint64_t failed = 0;
    bool unreadableFolder = false;
};

// A folder as the messages name it: without the separator the walk ends it
// with, as find names folders.
std::string_view folderName(std::string_view folder)
{
    if (folder.size() > 1 && folder.back() == platform::kPathSeparator)
        folder.remove_suffix(1);
    return folder;
}

// The files of one folder tree, in the order the window lists them; --list
// prints each at once and keeps none. Each folder below it that could not be
// read is named on stderr with the system's reason (unless quiet) and makes
// the run end with status 2, as find and grep do; the walk goes on.
std::vector<FoundFile> walk(const platform::NativePath &folder, const Options &options, StopFlag &stop,
                            Progress &progress, Records &records, Tally &tally)
{
    std::vector<FoundFile> found;
    unsigned pumps = 0;
    WalkHooks hooks;
    hooks.stayOnFilesystem = options.oneFilesystem;
    hooks.pumpEvents = [&] {
        if (++pumps % kPumpsBetweenLooks != 0)
            return;
        stop.look();
        progress.update();
    };
    hooks.stopRequested = [&stop] { return stop.stopped(); };
    hooks.onFolder = [&progress] { ++progress.folders; };
    hooks.onFile = [&](const FoundFile &file) {
        ++progress.files;
        progress.bytes += file.size;
        if (options.action == Action::List) {
            progress.clear();
            records.print(file, "found");
        } else {
            found.push_back(file);
        }
    };
    hooks.onUnreadableFolder = [&](const platform::NativePath &unreadable, platform::SystemError reason) {
        tally.unreadableFolder = true;
        if (options.quiet)
            return;
        progress.clear();
        reportError(folderName(unreadable), platform::errorText(reason));
    };
    WalkFolders(folder, kMask, true, hooks);
    stop.look();
    return found;
}

// How the removal of one found file ended, as the command line tells it.
enum class Removal { Done, Failed, Untouched };

// Why a found file is still at its path, for the message that names it.
std::string failureReason(const core::RemovalResult &result, const platform::TrashResult &trashed)
{
    if (result.setAside)
        return "another file took its name meanwhile; it is left under a temporary name in its folder";
    if (trashed.noTrash)
        return kNoTrashReason;
#if defined(_WIN32)
    if (trashed.noSecondName)
        return kNoSecondNameReason;
#endif
    if (result.removed)
        return "removed, but another file is at its path now";
    return reasonText(result.error);
}

// Removes one found file as the action asks.
Removal removeOne(const FoundFile &file, const Options &options, StopFlag &stop, Records &records, Progress &progress)
{
    core::RemovalResult result;
    platform::TrashResult trashed;
    if (options.action == Action::Trash) {
        trashed = platform::moveListedFileToTrash(file.listed);
        result.gone = trashed.gone;
        result.removed = trashed.trashed;
        result.setAside = trashed.setAside;
        result.error = trashed.error;
    } else {
        core::DeleteControls controls;
        controls.stopRequested = [&stop] {
            stop.look();
            return stop.stopped();
        };
        controls.pumpEvents = [&stop, &progress] {
            stop.look();
            progress.update();
        };
        result = core::RemoveListedFile(file.listed, options.action == Action::Wipe, controls);
    }
    progress.clear();
    if (result.gone) {
        records.print(file, doneWord(options.action));
        return Removal::Done;
    }
    // A stop that came before the file was touched leaves it as it was, as
    // it leaves every file after it: that is no failure.
    if (result.untouched) {
        records.print(file, "untouched");
        return Removal::Untouched;
    }
    const std::string reason = failureReason(result, trashed);
    records.print(file, "failed", reason);
    reportError(file.listed.path, std::string("cannot ") + failureVerb(options.action) + ": " + reason);
    return Removal::Failed;
}

// A folder given on the command line must be there and readable.
bool checkFolder(const platform::NativePath &folder)
{
    const platform::OpenedFolder opened = platform::openFolderAt(platform::kWorkingFolder, folder);
    if (opened.valid())
        return true;
    reportError(folder, platform::errorText(opened.error));
    return false;
}

void reportInterruption(const Options &options, const Tally &tally)
{
    std::string what = "interrupted after " + std::to_string(tally.found) + " found";
    if (options.action != Action::List)
        what += ", " + std::to_string(tally.removed) + " " + doneWord(options.action) + ", " +
                std::to_string(tally.failed) + " failed, " +
                std::to_string(tally.found - tally.removed - tally.failed) + " left untouched";
    reportError("stopped", what);
}

int exitStatus(const Options &options, const StopFlag &stop, const Tally &tally)
{
    if (stop.stopped()) {
        reportInterruption(options, tally);
        return kExitInterrupted;
    }
    if (tally.unreadableFolder)
        return kExitTrouble;
    if (options.action == Action::List)
        return tally.found > 0 ? kExitSuccess : kExitNoneOrFailed;
    return tally.failed > 0 ? kExitNoneOrFailed : kExitSuccess;
}

// The exit status given what standard output's writes came to (flushed
// before anything else is said on stderr): trouble when any of it could not
// be written.
int statusAfterOutput(platform::SystemError writeError, int status)
{
    if (!writeError)
        return status;
    reportError("write error", platform::errorText(writeError));
    return status == kExitInterrupted ? status : kExitTrouble;
}

} // namespace

int Run(const Options &options)
{
    Output output;
    if (options.action == Action::Help) {
        output.write(HelpText());
        return statusAfterOutput(output.finish(), kExitSuccess);
    }
    if (options.action == Action::Version) {
        output.write(std::string("kestrune ") + buildconfig::kVersionText + "\n");
        return statusAfterOutput(output.finish(), kExitSuccess);
    }

    StopFlag stop;
    Records records(options, output);
    Tally tally;
    {
        Progress progress(!options.quiet);
        for (const platform::NativePath &folder : options.folders) {
            if (stop.stopped())
                break;
            if (!checkFolder(folder)) {
                tally.unreadableFolder = true;
                continue;
            }
            const std::vector<FoundFile> found = walk(folder, options, stop, progress, records, tally);
            tally.found = progress.files;
            progress.clear();
            if (found.empty())
                continue;
            progress.startRemoving(options.action, found.size());
            for (const FoundFile &file : found) {
                if (stop.stopped())
                    break;
                switch (removeOne(file, options, stop, records, progress)) {
                case Removal::Done:
                    ++tally.removed;
                    progress.countRemoval(true);
                    break;
                case Removal::Failed:
                    ++tally.failed;
                    progress.countRemoval(false);
                    break;
                case Removal::Untouched:
                    break;
                }
            }
            progress.finishRemoving();
        }
    }
    const platform::SystemError writeError = output.finish();
    return statusAfterOutput(writeError, exitStatus(options, stop, tally));
}

int RunCommandLine(const std::vector<std::string> &arguments)
{
    const ParsedArguments parsed = ParseArguments(arguments);
    if (!parsed.options) {
        static_cast<void>(
            platform::writeText(platform::StandardStream::Error,
                                "kestrune: " + parsed.error + "\nTry 'kestrune --help' for more information.\n"));
        return kExitTrouble;
    }
    return Run(*parsed.options);
}

} // namespace cli
