#pragma once
// How many processors this process may use at once: its affinity, and a CPU quota where one caps its time.

#include <cstddef>

namespace platform {

// The processors this process may run on at once: those its affinity allows
// (taskset, a container's cpuset; on Windows the process's affinity mask),
// fewer where a CPU quota caps its time (a container's CPU limit, systemd's
// CPUQuota=), rounded up; at least 1. The machine's core count says nothing
// of this: a process pinned to 2 of 15 cores that starts a thread per core
// only makes its threads wait for each other.
std::size_t usableProcessors();

} // namespace platform
