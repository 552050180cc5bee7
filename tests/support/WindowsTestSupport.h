// What the Windows tests share: host paths seen from Wine, a private registry root, programs run to their end.
#pragma once

#include "platform/WideText.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace wintest {

// A path of the machine that built the tests (KESTRUNE_SOURCE_DIR, files the
// test servers write), as a Windows program sees it: Wine maps the host's
// root to drive Z:. On Windows itself the build folders are Windows paths
// already and pass unchanged.
inline std::string hostPath(std::string path)
{
    if (path.empty() || path.front() != '/')
        return path;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

// The bytes of a file outside the tests' temporary trees.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(platform::win32::wideFromUtf8(path).c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends this process's HKEY_CURRENT_USER to a fresh key of its own while the
// object lives (RegOverridePredefKey), so that no test touches the settings
// of the user running the tests; the key is deleted afterwards. Programs the
// test starts (reg.exe) see the real root: they reach the same values under
// realKeyPath().
class PrivateRegistryRoot {
public:
    PrivateRegistryRoot()
    {
        static int made = 0;
        below_ = L"Software\\Norvasel\\KestruneTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++made);
        valid_ = RegCreateKeyExW(HKEY_CURRENT_USER, below_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &root_, nullptr) == ERROR_SUCCESS &&
                 RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
    }
    ~PrivateRegistryRoot()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (root_ != nullptr)
            RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, below_.c_str());
    }
    PrivateRegistryRoot(const PrivateRegistryRoot &) = delete;
    PrivateRegistryRoot &operator=(const PrivateRegistryRoot &) = delete;

    bool valid() const { return valid_; }
    HKEY root() const { return root_; }
    // A key below this root, as a program without the redirection names it.
    std::string realKeyPath(const std::string &below) const
    {
        return "HKEY_CURRENT_USER\\" + platform::win32::utf8FromWide(below_) + "\\" + below;
    }

private:
    std::wstring below_;
    HKEY root_ = nullptr;
    bool valid_ = false;
};

// Runs a command line and waits for it; its exit code, or -1 when it could
// not be started. Its standard handles are not this process's pipes, which
// could keep a test runner waiting.
inline int runAndWait(const std::string &commandLine)
{
    std::wstring command = platform::win32::wideFromUtf8(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace wintest
