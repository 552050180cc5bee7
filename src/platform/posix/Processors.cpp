// How many processors this process may use on Linux: sched_getaffinity, and the cgroup CPU quotas above it.

#include "platform/Processors.h"

#include "platform/posix/CpuQuota.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// The processors the affinity mask allows; the mask is grown for machines
// with more processors than a cpu_set_t holds.
std::optional<std::size_t> affinityProcessors()
{
    // Sizes double from CPU_SETSIZE up to 65536. The kernel refuses a mask smaller than its own
    // with EINVAL, and only that error leads to another try; any other failure gives nothing.
    for (std::size_t count = CPU_SETSIZE; count <= std::size_t{1} << 16; count *= 2) {
        cpu_set_t *set = CPU_ALLOC(count);
        if (set == nullptr)
            return std::nullopt;
        const std::size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const int allowed = read ? CPU_COUNT_S(bytes, set) : 0;
        // errno is looked at before CPU_FREE, which could overwrite it.
        const bool tooSmall = !read && errno == EINVAL;
        CPU_FREE(set);
        if (read)
            return allowed > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(allowed)) : std::nullopt;
        if (!tooSmall)
            return std::nullopt;
    }
    return std::nullopt;
}

// A small text file's first line, or nothing.
std::optional<std::string> firstLine(const NativePath &file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// The processors `quota` microseconds of every `period` allow, rounded up.
std::optional<std::size_t> processorsOf(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    // A started processor counts as a whole one: 150000 of every 100000 gives (150000 + 99999) /
    // 100000 = 2, and 50000 gives 1. So a quota that gets here never yields 0.
    return static_cast<std::size_t>((quota + period - 1) / period);
}

// One group's own quota, in either version's files.
std::optional<std::size_t> groupQuota(const NativePath &group)
{
    // Version 2 keeps both numbers on one line, "150000 100000", or "max 100000" for no limit. The
    // first field is therefore read as text. Once this line is read, the version 1 files are not
    // consulted.
    if (const std::optional<std::string> max = firstLine(group + "/cpu.max")) {
        std::istringstream fields(*max);
        std::string quota;
        long long period = 0;
        if (!(fields >> quota >> period) || quota == "max")
            return std::nullopt;
        // std::stoll throws on text that is no number or is out of range; either counts as no
        // quota.
        try {
            return processorsOf(std::stoll(quota), period);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    // Version 1 splits the numbers over two files and writes -1 for no limit, which processorsOf
    // turns into nothing.
    const std::optional<std::string> quota = firstLine(group + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = firstLine(group + "/cpu.cfs_period_us");
    if (!quota || !period)
        return std::nullopt;
    try {
        return processorsOf(std::stoll(*quota), std::stoll(*period));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The smallest quota of `group` (a path inside the hierarchy mounted at
// `hierarchy`) and of every group above it.
std::optional<std::size_t> quotaUpFrom(const NativePath &hierarchy, std::string_view group)
{
    std::optional<std::size_t> least;
    // A group is held by its parents' quotas too, so the walk goes to the top: "/a/b", then "/a",
    // then the empty path, which is the hierarchy's own folder and ends the loop after it has been
    // read.
    for (;;) {
        const std::optional<std::size_t> own = groupQuota(hierarchy + std::string(group));
        if (own)
            least = least ? std::min(*least, *own) : *own;
        const std::size_t cut = group.find_last_of('/');
        if (group.empty() || cut == std::string_view::npos)
            return least;
        group = group.substr(0, cut);
    }
}

// Whether a v1 line's controllers ("cpu,cpuacct") include cpu.
bool includesCpu(std::string_view controllers)
{
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        // Whole names are compared, so "cpuacct" or "cpuset" does not pass for "cpu".
        if (controllers.substr(0, comma) == "cpu")
            return true;
        if (comma == std::string_view::npos)
            return false;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

std::optional<std::size_t> cgroupQuotaProcessors(const NativePath &cgroupRoot, std::string_view ownGroups)
{
    std::optional<std::size_t> least;
    const auto take = [&least](std::optional<std::size_t> quota) {
        if (quota)
            least = least ? std::min(*least, *quota) : *quota;
    };
    while (!ownGroups.empty()) {
        const std::size_t end = ownGroups.find('\n');
        const std::string_view line = ownGroups.substr(0, end);
        // A last line without a newline uses up the rest, which ends the loop.
        ownGroups.remove_prefix(end == std::string_view::npos ? ownGroups.size() : end + 1);
        // hierarchy-ID:controllers:path
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields; later ones belong to the path.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view group = line.substr(second + 1);
        // The root group "/" becomes empty here, so its walk reads just the hierarchy's own
        // folder.
        while (!group.empty() && group.back() == '/')
            group.remove_suffix(1);
        // A version 2 line looks like "0::/a/b". Its hierarchy may be mounted at the root or,
        // beside version 1, under "unified"; a place without the files adds no quota.
        if (line.substr(0, first) == "0" && controllers.empty()) {
            take(quotaUpFrom(cgroupRoot, group));
            take(quotaUpFrom(cgroupRoot + "/unified", group));
        } else if (includesCpu(controllers)) {
            // A version 1 hierarchy may be mounted under its full controller list, such as
            // "cpu,cpuacct", or under plain "cpu", so both are tried unless they are the same
            // path.
            take(quotaUpFrom(cgroupRoot + "/" + std::string(controllers), group));
            if (controllers != "cpu")
                take(quotaUpFrom(cgroupRoot + "/cpu", group));
        }
    }
    return least;
}

// The affinity count comes first, then the processors online, then 1. A quota can only lower that:
// 8 allowed processors with a quota of 2.5 give 3.
std::size_t usableProcessors()
{
    std::size_t usable = affinityProcessors().value_or(0);
    if (usable == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        usable = online > 0 ? static_cast<std::size_t>(online) : 1;
    }
    // If this cannot be read, the text stays empty and no quota applies.
    std::ifstream in("/proc/self/cgroup");
    std::ostringstream groups;
    groups << in.rdbuf();
    if (const std::optional<std::size_t> quota = cgroupQuotaProcessors("/sys/fs/cgroup", groups.str()))
        usable = std::min(usable, *quota);
    return std::max<std::size_t>(usable, 1);
}

} // namespace platform
