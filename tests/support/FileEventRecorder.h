// The writes and flushes of the file operations, recorded as they happen, for tests of the wipe.
#pragma once

#include "platform/FileOps.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One write or flush as the file operations reported it.
struct RecordedFileEvent {
    platform::FileEvent event;
    std::uint64_t offset;
    std::vector<unsigned char> bytes;
};

// Records every write and flush while it lives; `onEvent` may act on each.
class FileEventRecorder {
public:
    explicit FileEventRecorder(std::function<void(const RecordedFileEvent &)> onEvent = {})
        : onEvent_(std::move(onEvent))
    {
        platform::observeFileEventsForTesting(
            [this](platform::FileEvent event, std::uint64_t offset, std::span<const unsigned char> bytes) {
                events_.push_back({event, offset, {bytes.begin(), bytes.end()}});
                if (onEvent_)
                    onEvent_(events_.back());
            });
    }
    ~FileEventRecorder() { platform::observeFileEventsForTesting({}); }
    FileEventRecorder(const FileEventRecorder &) = delete;
    FileEventRecorder &operator=(const FileEventRecorder &) = delete;

    const std::vector<RecordedFileEvent> &events() const { return events_; }
    std::size_t writeCount() const
    {
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [](const RecordedFileEvent &r) {
            return r.event == platform::FileEvent::Write;
        }));
    }

    // Each pass as a word: "00" or "FF" for a block of one byte value, "R0",
    // "R1", ... for random blocks, numbered by first appearance, so that a
    // block written again shows the same word. Passes end at a flush.
    std::vector<std::string> passPatterns() const
    {
        std::vector<std::string> passes;
        std::vector<std::vector<unsigned char>> randomBlocks;
        for (const RecordedFileEvent &r : events_) {
            if (r.event != platform::FileEvent::Write || r.offset != 0)
                continue;
            passes.push_back(describeBlock(r.bytes, randomBlocks));
        }
        return passes;
    }

private:
    static std::string describeBlock(const std::vector<unsigned char> &bytes,
                                     std::vector<std::vector<unsigned char>> &randomBlocks)
    {
        const auto allAre = [&bytes](unsigned char value) {
            return std::all_of(bytes.begin(), bytes.end(), [value](unsigned char b) { return b == value; });
        };
        if (allAre(0x00))
            return "00";
        if (allAre(0xFF))
            return "FF";
        auto known = std::find(randomBlocks.begin(), randomBlocks.end(), bytes);
        if (known == randomBlocks.end())
            known = randomBlocks.insert(randomBlocks.end(), bytes);
        return "R" + std::to_string(known - randomBlocks.begin());
    }

    std::function<void(const RecordedFileEvent &)> onEvent_;
    std::vector<RecordedFileEvent> events_;
};

} // namespace testsupport
