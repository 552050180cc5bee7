// What the Windows tests share: host paths seen from Wine, temporary folders, a private registry root.
#pragma once

#include "platform/win32/WideText.h"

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

inline std::string readFile(const std::string &path)
{
    std::ifstream in(platform::win32::wideFromUtf8(path).c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(platform::win32::wideFromUtf8(path).c_str(), std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh folder under the user's temporary folder, removed with what it
// holds when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, base);
        static int made = 0;
        path_ = platform::win32::utf8FromWide(std::wstring(base, length)) + "kestrune-test-" +
                std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made) + "\\";
        CreateDirectoryW(platform::win32::wideFromUtf8(path_).c_str(), nullptr);
    }
    ~TempFolder()
    {
        // SHFileOperation would pull in the shell; the tests' folders are flat.
        WIN32_FIND_DATAW entry;
        const std::wstring folder = platform::win32::wideFromUtf8(path_);
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    DeleteFileW((folder + entry.cFileName).c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder, with a trailing backslash.
    const std::string &path() const { return path_; }
    std::string path(const std::string &name) const { return path_ + name; }

private:
    std::string path_;
};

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
