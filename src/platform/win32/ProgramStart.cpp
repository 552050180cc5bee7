// The program's words and the hand-over on Windows: CommandLineToArgvW, and CreateProcessW with the words quoted back.

#include "platform/ProgramStart.h"

#include "platform/UniqueHandle.h"
#include "platform/WideText.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {
namespace {

// The word as the C runtime's split reads it back: in quotes when it is empty
// or holds a blank or a quote, a quote inside escaped by a backslash, and the
// backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring &word)
{
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return word;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace

std::vector<std::string> programArguments(int, char *[])
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t **split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (split == nullptr)
        return words;
    for (int i = 0; i < count; ++i) {
        std::wstring word = split[i];
        // "C:\Photos\" (as cmd's and PowerShell's completion write a folder)
        // reaches the program as C:\Photos": the backslash escapes the closing
        // quote. No Windows name holds a quote, so the quote is read as the
        // backslash that was meant.
        if (i > 0 && word.ends_with(L'"'))
            word.back() = L'\\';
        words.push_back(win32::utf8FromWide(word));
    }
    ::LocalFree(split);
    return words;
}

SystemError handOverTo(const NativePath &program, const std::string &name, const std::vector<std::string> &arguments)
{
    const std::wstring file = win32::wideFromUtf8(program);
    std::wstring commandLine = quoted(win32::wideFromUtf8(name));
    for (const std::string &argument : arguments)
        commandLine += L" " + quoted(win32::wideFromUtf8(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started))
        return SystemError::last();
    const UniqueHandle process(reinterpret_cast<NativeHandle>(started.hProcess));
    const UniqueHandle thread(reinterpret_cast<NativeHandle>(started.hThread));
    // The window may come to the front although this program has no window.
    ::AllowSetForegroundWindow(started.dwProcessId);
    return {};
}

} // namespace platform
