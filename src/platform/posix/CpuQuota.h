#pragma once
// The CPU quota of a Linux control group, as the processors it allows.

#include "platform/Paths.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// The processors that CPU quotas allow the process, rounded up: the smallest
// quota set on its control group or any group above it, up to the top of its
// hierarchy. `cgroupRoot` is where the cgroup filesystems are mounted
// (/sys/fs/cgroup) and `ownGroups` the text of /proc/self/cgroup. cgroup v2
// ("0::/path", mounted at the root or at unified/ beside v1's) keeps a quota
// in cpu.max ("150000 100000"; "max 100000" for none); v1 (a line whose
// controllers include cpu, mounted at a folder named by them or at cpu/)
// keeps it in cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us. Nothing
// where no quota is set, or none can be read.
std::optional<std::size_t> cgroupQuotaProcessors(const NativePath &cgroupRoot, std::string_view ownGroups);

} // namespace platform
