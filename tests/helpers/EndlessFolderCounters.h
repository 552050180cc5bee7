// The counts the test filesystem of EndlessFolderFs.cpp keeps in a shared file, for a test to read while it runs.
#pragma once

#include <atomic>
#include <cstdint>

// Laid out in a file that both the filesystem and the test map; every field
// is a lock-free atomic, so the two processes read and write it safely.
// Only the folder endless/ is counted.
struct EndlessFolderCounters {
    std::atomic<std::uint64_t> mounted;       // 1 once the filesystem answers
    std::atomic<std::uint64_t> opens;         // endless/ opened
    std::atomic<std::uint64_t> releases;      // endless/ closed (its last descriptor)
    std::atomic<std::uint64_t> readdirCalls;  // listing requests answered
    std::atomic<std::uint64_t> entriesListed; // entries handed out, over all of them
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
