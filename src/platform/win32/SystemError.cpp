// The system's reasons on Windows: error codes and their texts; closing a handle.

#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"
#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"

#include <windows.h>

namespace platform {

// Turns the calling thread's last Windows error into a value that callers can sort into a few
// kinds or show as UTF-8 text, and closes handles; last() has to come straight after the failed
// call, since a later API call may overwrite the code.
SystemError SystemError::last()
{
    return SystemError(static_cast<int>(::GetLastError()));
}

bool SystemError::nameTaken() const
{
    return code_ == ERROR_ALREADY_EXISTS || code_ == ERROR_FILE_EXISTS;
}

// A malformed name counts too, as no file can exist under it.
bool SystemError::notFound() const
{
    return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND || code_ == ERROR_DIRECTORY ||
           code_ == ERROR_INVALID_NAME || code_ == ERROR_BAD_NETPATH;
}

bool SystemError::outOfHandles() const
{
    return code_ == ERROR_TOO_MANY_OPEN_FILES || code_ == ERROR_NO_SYSTEM_RESOURCES;
}

std::string errorText(SystemError error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast and
    // the LocalFree; IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // given.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(error.code()), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "Error " + std::to_string(error.code());
    std::wstring message(text, length);
    ::LocalFree(text);
    // System messages usually end in a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return win32::utf8FromWide(message);
}

void closeNativeHandle(NativeHandle handle) noexcept
{
    // Comes before the close: Windows may reuse a closed handle's value at once for another
    // thread's open.
    win32::forgetOpenedPath(handle);
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace platform
