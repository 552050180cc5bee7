// How many processors this process may use on Windows: its affinity mask.

#include "platform/Processors.h"

#include <windows.h>

#include <bitset>

namespace platform {

std::size_t usableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0 || process == 0) {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
    }
    return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
}

} // namespace platform
