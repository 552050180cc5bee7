// Standard output and standard error on Windows: a console written in UTF-16 (WriteConsoleW), files and pipes in UTF-8.

#include "platform/StandardStreams.h"

#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace platform {
namespace {

// The console mode that makes it take VT100 control sequences; named by the
// headers only for builds that target Windows 10.
constexpr DWORD kVirtualTerminalProcessing = 0x0004;
// WriteConsoleW is given at most this many UTF-16 units at a time: older
// consoles refuse a call that needs more than 64 KB of their buffer.
constexpr std::size_t kConsoleChunk = 8192;

DWORD standardHandleId(StandardStream stream)
{
    return stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// The stream's handle; null when the program has none (a window program
// started without redirection).
HANDLE handleOf(StandardStream stream)
{
    const HANDLE handle = ::GetStdHandle(standardHandleId(stream));
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

SystemError writeToConsole(HANDLE console, std::string_view bytes)
{
    const std::wstring text = win32::wideFromUtf8(bytes);
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t count = std::min(kConsoleChunk, text.size() - done);
        // A pair of surrogates goes in one call, so that the console sees
        // the character whole.
        if (done + count < text.size() && text[done + count - 1] >= 0xD800 && text[done + count - 1] < 0xDC00)
            --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr))
            return SystemError::last();
        if (written == 0)
            return SystemError(ERROR_WRITE_FAULT);
        done += written;
    }
    return {};
}

SystemError writeToFile(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), count, &written, nullptr))
            return SystemError::last();
        if (written == 0)
            return SystemError(ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
    return {};
}

bool isMissing(StandardStream stream)
{
    const HANDLE handle = handleOf(stream);
    return handle == nullptr || ::GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

} // namespace

bool isTerminal(StandardStream stream)
{
    return isConsole(handleOf(stream));
}

bool takesLineControl(StandardStream stream)
{
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    if (handle == nullptr || !::GetConsoleMode(handle, &mode))
        return false;
    return (mode & kVirtualTerminalProcessing) != 0 ||
           ::SetConsoleMode(handle, mode | kVirtualTerminalProcessing | ENABLE_PROCESSED_OUTPUT) != 0;
}

SystemError writeText(StandardStream stream, std::string_view bytes)
{
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr)
        return SystemError(ERROR_INVALID_HANDLE);
    return isConsole(handle) ? writeToConsole(handle, bytes) : writeToFile(handle, bytes);
}

void useStartingConsole()
{
    const bool outputMissing = isMissing(StandardStream::Output);
    const bool errorMissing = isMissing(StandardStream::Error);
    if ((!outputMissing && !errorMissing) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The console's own output; it stays open as the streams' handle for the
    // rest of the program's life, as standard handles do.
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    if (outputMissing)
        ::SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (errorMissing)
        ::SetStdHandle(STD_ERROR_HANDLE, console);
}

} // namespace platform
