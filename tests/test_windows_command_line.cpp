// The command line on Windows as a user runs it: kestrune.com through cmd.exe and batch files, in a console, and
// --trash into the Recycle Bin.

#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"
#include "platform/WideText.h"
#include "support/TestSupport.h"
#include "support/WindowsTestSupport.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testsupport::TempTree;

namespace {

using platform::win32::utf8FromWide;
using platform::win32::wideFromUtf8;

// Folder names beyond ASCII and beyond the Basic Multilingual Plane's Latin.
const std::string kLatinName = "\xC3\x9Cn\xC3\xAF"
                               "c\xC3\xB8"
                               "d\xC3\xA9";              // Ünïcødé
const std::string kCjkName = "\xE5\x86\x99\xE7\x9C\x9F"; // 写真

std::string consoleProgram()
{
    return wintest::hostPath(KESTRUNE_CONSOLE_PROGRAM);
}

std::string windowProgram()
{
    return wintest::hostPath(KESTRUNE_WINDOW_PROGRAM_EXE);
}

std::string programFolder()
{
    return platform::folderPart(consoleProgram());
}

// The word in quotes for a command line; a backslash before the closing
// quote doubled, so that it does not escape it.
std::wstring quoted(const std::string &word)
{
    const std::wstring text = wideFromUtf8(word);
    return L"\"" + text + (text.ends_with(L'\\') ? L"\\" : L"") + L"\"";
}

bool exists(const std::string &path)
{
    return ::GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(wideFromUtf8(path).c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> all;
    std::string current;
    for (const char c : text) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            all.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "last line not ended: " << current;
    return all;
}

// The Linux path Wine keeps a Windows path at; empty outside Wine.
std::string unixPathOf(const std::string &path)
{
    using UnixName = char *(CDECL *)(const wchar_t *);
    const auto convert = reinterpret_cast<UnixName>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return {};
    char *unix = convert(wideFromUtf8(path).c_str());
    if (unix == nullptr)
        return {};
    std::string text = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return text;
}

// An environment block: this process's, with some variables set anew.
class Environment {
public:
    Environment()
    {
        wchar_t *block = ::GetEnvironmentStringsW();
        for (const wchar_t *entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring text = entry;
            const auto equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                set(text.substr(0, equals), text.substr(equals + 1));
        }
        ::FreeEnvironmentStringsW(block);
    }
    void set(const std::wstring &name, const std::wstring &value)
    {
        std::wstring key = name;
        std::transform(key.begin(), key.end(), key.begin(), ::towupper);
        variables_[key] = {name, value};
    }
    std::wstring get(const std::wstring &name) const
    {
        std::wstring key = name;
        std::transform(key.begin(), key.end(), key.begin(), ::towupper);
        const auto found = variables_.find(key);
        return found == variables_.end() ? std::wstring() : found->second.second;
    }
    // The block CreateProcessW takes, sorted by name as Windows keeps it.
    std::wstring block() const
    {
        std::wstring all;
        for (const auto &[key, variable] : variables_)
            all += variable.first + L"=" + variable.second + L'\0';
        all += L'\0';
        return all;
    }

private:
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables_;
};

// The environment in which `kestrune` names the programs under test, as
// after an install that put their folder on the PATH.
Environment withProgramsOnPath()
{
    Environment environment;
    environment.set(L"PATH", wideFromUtf8(programFolder()) + L";" + environment.get(L"PATH"));
    return environment;
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// How a command line is started: in this process's console (which then
// hears its Ctrl+C) or in none; with standard output and error in files.
struct Launch {
    Environment environment;
    bool inThisConsole = false;
    std::function<void(HANDLE process)> whileRunning; // called once the program has started
};

class ScratchFiles {
public:
    HANDLE create(const std::string &name)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        const HANDLE file = ::CreateFileW(wideFromUtf8(folder_.path(name)).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS, 0, nullptr);
        handles_.emplace_back(reinterpret_cast<platform::NativeHandle>(file));
        return file;
    }
    HANDLE nothingToRead()
    {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        const HANDLE file = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                          OPEN_EXISTING, 0, nullptr);
        handles_.emplace_back(reinterpret_cast<platform::NativeHandle>(file));
        return file;
    }
    std::string read(const std::string &name)
    {
        handles_.clear();
        return readAll(folder_.path(name));
    }

private:
    TempTree folder_;
    std::vector<platform::UniqueHandle> handles_;
};

// Runs the command line to its end, its output and error read back from files.
Ran run(const std::wstring &commandLine, Launch launch = {})
{
    ScratchFiles files;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = files.nothingToRead();
    startup.hStdOutput = files.create("out");
    startup.hStdError = files.create("err");
    std::wstring command = commandLine;
    std::wstring environment = launch.environment.block();
    PROCESS_INFORMATION process{};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (launch.inThisConsole ? 0 : CREATE_NO_WINDOW);
    Ran ran;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, environment.data(), nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "cannot start " << utf8FromWide(commandLine) << ": " << ::GetLastError();
        return ran;
    }
    const platform::UniqueHandle thread(reinterpret_cast<platform::NativeHandle>(process.hThread));
    const platform::UniqueHandle running(reinterpret_cast<platform::NativeHandle>(process.hProcess));
    if (launch.whileRunning)
        launch.whileRunning(process.hProcess);
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0) << utf8FromWide(commandLine);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ran.status = static_cast<int>(code);
    ran.out = files.read("out");
    ran.err = files.read("err");
    return ran;
}

// `kestrune ...` typed at cmd.exe's prompt, with the programs' folder on the PATH.
Ran typed(const std::wstring &arguments, Launch launch = {})
{
    launch.environment = withProgramsOnPath();
    return run(L"cmd.exe /c kestrune " + arguments, std::move(launch));
}

// A tree with thumbs.db files below folders named beyond ASCII.
struct NamedTree {
    TempTree tree;
    std::string latin = tree.writeFile(kLatinName + "/Thumbs.db", "1");
    std::string cjk = tree.writeFile(kLatinName + "/" + kCjkName + "/thumbs.db", "22");
};

// ---- Found through cmd.exe, the output redirected --------------------------

TEST(WindowsCommandLine, TypedAtCmdListsNamesBeyondAsciiInUtf8WhenRedirected)
{
    const NamedTree named;

    const Ran ran = typed(L"--list " + quoted(named.tree.root()));

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(lines(ran.out), (std::vector<std::string>{named.latin, named.cjk}));
    EXPECT_EQ(ran.err, "");
}

// cmd's and PowerShell's completion write a folder as "C:\Photos\", whose
// backslash escapes the closing quote for the C runtime's split.
TEST(WindowsCommandLine, AFolderInQuotesEndingInABackslashIsThatFolder)
{
    const NamedTree named;

    const Ran ran = typed(L"--list -q \"" + wideFromUtf8(named.tree.root()) + L"\"");

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
}

TEST(WindowsCommandLine, JsonCarriesNamesBeyondAsciiAsText)
{
    const NamedTree named;

    const Ran ran = typed(L"--json --list " + quoted(named.tree.path(kLatinName + "/" + kCjkName)));

    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string escaped = named.cjk;
    for (auto at = escaped.find('\\'); at != std::string::npos; at = escaped.find('\\', at + 2))
        escaped.insert(at, "\\");
    EXPECT_EQ(ran.out, "{\"path\":\"" + escaped + "\",\"size\":2,\"outcome\":\"found\"}\n");
}

TEST(WindowsCommandLine, MessagesNameTheFileAndTheWindowsReason)
{
    const TempTree tree;
    const std::string held = tree.writeFile("a/thumbs.db", "kept");
    // Another program holds the file open without sharing its deletion.
    const platform::UniqueHandle holder(reinterpret_cast<platform::NativeHandle>(
        ::CreateFileW(wideFromUtf8(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
    ASSERT_TRUE(holder.valid());

    const Ran ran = typed(L"--delete " + quoted(tree.root()));

    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, held + "\tfailed\n");
    EXPECT_EQ(ran.err, "kestrune: " + held + ": cannot delete: " +
                           platform::errorText(platform::SystemError(ERROR_SHARING_VIOLATION)) + "\n");
    EXPECT_TRUE(exists(held));
}

// ---- Exit statuses as a batch file sees them -------------------------------

TEST(WindowsCommandLine, ABatchFileSeesEachExitStatusInErrorlevel)
{
    const TempTree tree = testsupport::fixtures::basicTree();
    const TempTree empty;
    const TempTree scratch;
    const std::string script = scratch.writeFile("statuses.cmd", "@echo off\r\n"
                                                                 "kestrune --list %1 > %3\r\n"
                                                                 "echo list %ERRORLEVEL%\r\n"
                                                                 "kestrune --list %2\r\n"
                                                                 "echo none %ERRORLEVEL%\r\n"
                                                                 "kestrune --bogus 2> NUL\r\n"
                                                                 "echo usage %ERRORLEVEL%\r\n"
                                                                 "kestrune --list %1\\no-such-folder 2> NUL\r\n"
                                                                 "echo missing %ERRORLEVEL%\r\n"
                                                                 "kestrune --delete -q %1\r\n"
                                                                 "echo delete %ERRORLEVEL%\r\n"
                                                                 "kestrune --version > NUL\r\n"
                                                                 "echo version %ERRORLEVEL%\r\n");
    const std::string listed = scratch.path("list.txt");
    Launch launch;
    launch.environment = withProgramsOnPath();

    // cmd.exe takes off the first and the last quote of what follows /c.
    const Ran ran = run(L"cmd.exe /c \"" + quoted(script) + L" " + quoted(tree.root()) + L" " + quoted(empty.root()) +
                            L" " + quoted(listed) + L"\"",
                        launch);

    EXPECT_EQ(lines(ran.out),
              (std::vector<std::string>{"list 0", "none 1", "usage 2", "missing 2", "delete 0", "version 0"}))
        << ran.err;
    std::vector<std::string> expected;
    for (const std::string &relative : testsupport::fixtures::kBasicTreeMatches)
        expected.push_back(tree.path(relative));
    std::vector<std::string> found = lines(readAll(listed));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const std::string &path : expected)
        EXPECT_FALSE(exists(path)) << path;
}

// ---- The two programs ------------------------------------------------------

// The Subsystem field of a program file's PE header: 2 for a window program,
// 3 for a console program.
int subsystemOf(const std::string &program)
{
    const std::string bytes = readAll(program);
    if (bytes.size() < 0x40)
        return -1;
    std::uint32_t header = 0;
    std::copy_n(bytes.data() + 0x3C, sizeof header, reinterpret_cast<char *>(&header));
    const std::size_t field = header + 4 + 20 + 68; // after "PE\0\0", the file header, into the optional header
    if (field + 2 > bytes.size())
        return -1;
    return static_cast<unsigned char>(bytes[field]) | static_cast<unsigned char>(bytes[field + 1]) << 8;
}

TEST(WindowsPrograms, TheCommandLineIsAConsoleProgramAndTheWindowIsNot)
{
    EXPECT_EQ(subsystemOf(consoleProgram()), IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_EQ(subsystemOf(windowProgram()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(platform::folderPart(windowProgram()), programFolder());
}

TEST(WindowsPrograms, TheWindowProgramGivenAnActionDoesWhatTheCommandLineDoes)
{
    const NamedTree named;

    const Ran ran = run(quoted(windowProgram()) + L" --list " + quoted(named.tree.root()));

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(lines(ran.out), (std::vector<std::string>{named.latin, named.cjk}));
}

TEST(WindowsPrograms, TheCommandLineAloneSaysTheWindowIsMissingAndActionsStillWork)
{
    const TempTree alone;
    const std::string copy = alone.path("kestrune.com");
    ASSERT_TRUE(::CopyFileW(wideFromUtf8(consoleProgram()).c_str(), wideFromUtf8(copy).c_str(), TRUE));
    const NamedTree named;

    const Ran window = run(quoted(copy));
    const Ran list = run(quoted(copy) + L" --list -q " + quoted(named.tree.root()));

    EXPECT_EQ(window.status, 2);
    EXPECT_EQ(window.out, "");
    EXPECT_EQ(window.err, "kestrune: the window program " + alone.path("kestrune.exe") +
                              " is missing; install Kestrune again, or use --list, --delete, --wipe or --trash (see "
                              "kestrune --help)\n");
    EXPECT_EQ(list.status, 0) << list.err;
}

bool hasDisplay()
{
    return ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 1;
}

// The program file of the process that made the window.
std::string programOfWindow(HWND window)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const platform::UniqueHandle process(
        reinterpret_cast<platform::NativeHandle>(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)));
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = MAX_PATH * 2;
    if (!process.valid() || !::QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(process.get()), 0, path, &length))
        return {};
    return utf8FromWide(std::wstring_view(path, length));
}

BOOL CALLBACK rememberKestruneWindow(HWND window, LPARAM found)
{
    wchar_t caption[32] = {};
    ::GetWindowTextW(window, caption, 32);
    if (std::wstring_view(caption) != L"Kestrune v1.2" ||
        unixPathOf(programOfWindow(window)) != unixPathOf(windowProgram()))
        return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

// The main window of the window program under test (not those the window
// tests make in their own process meanwhile); null when none is open.
HWND kestruneWindow()
{
    HWND found = nullptr;
    ::EnumWindows(rememberKestruneWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

template <typename Condition> bool waitFor(Condition condition, int tenthsOfASecond = 600)
{
    for (int tick = 0; tick < tenthsOfASecond && !condition(); ++tick)
        ::Sleep(100);
    return condition();
}

BOOL CALLBACK rememberControl(HWND child, LPARAM wanted)
{
    auto *search = reinterpret_cast<std::pair<int, HWND> *>(wanted);
    if (::GetDlgCtrlID(child) != search->first)
        return TRUE;
    search->second = child;
    return FALSE;
}

HWND controlOf(HWND window, int id)
{
    std::pair<int, HWND> search{id, nullptr};
    ::EnumChildWindows(window, rememberControl, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

std::string windowText(HWND control)
{
    wchar_t text[1024] = {};
    ::SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return utf8FromWide(text);
}

TEST(WindowsPrograms, AFolderTypedAtCmdOpensTheWindowOnItAndTheConsoleIsFreeAtOnce)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the window needs a display (DISPLAY is unset)";
    ASSERT_EQ(kestruneWindow(), nullptr) << "another Kestrune window is open";
    const NamedTree named;
    const std::string folder = named.tree.path(kLatinName);

    const Ran ran = typed(quoted(folder));

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = kestruneWindow()) != nullptr; })) << "no window opened";
    const HWND rows = controlOf(window, 1106);              // IDC_ListView1
    EXPECT_EQ(windowText(controlOf(window, 1102)), folder); // IDC_Edit1
    EXPECT_TRUE(waitFor([&] { return ::SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) == 2; }))
        << ::SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) << " rows";
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const platform::UniqueHandle process(
        reinterpret_cast<platform::NativeHandle>(::OpenProcess(SYNCHRONIZE, FALSE, processId)));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(reinterpret_cast<HANDLE>(process.get()), 30000), WAIT_OBJECT_0);
}

// ---- In a console ----------------------------------------------------------

// A console of this test's own while the object lives, which programs it
// starts share; its screen can be read back. This process's standard
// handles are put back afterwards.
class OwnConsole {
public:
    OwnConsole()
        : savedOut_(::GetStdHandle(STD_OUTPUT_HANDLE))
        , savedErr_(::GetStdHandle(STD_ERROR_HANDLE))
        , savedIn_(::GetStdHandle(STD_INPUT_HANDLE))
    {
        ::FreeConsole();
        if (!::AllocConsole())
            return;
        // Ctrl+C reaches every program of the console, this one included,
        // which lets it pass.
        ::SetConsoleCtrlHandler(ignoreControl, TRUE);
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        screen_.reset(reinterpret_cast<platform::NativeHandle>(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                                             FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                                             &inheritable, OPEN_EXISTING, 0, nullptr)));
        CONSOLE_SCREEN_BUFFER_INFO info{};
        readable_ = screen_.valid() && ::GetConsoleScreenBufferInfo(screen(), &info) && info.dwSize.X > 0;
    }
    ~OwnConsole()
    {
        screen_.reset();
        ::SetConsoleCtrlHandler(ignoreControl, FALSE);
        ::FreeConsole();
        ::SetStdHandle(STD_OUTPUT_HANDLE, savedOut_);
        ::SetStdHandle(STD_ERROR_HANDLE, savedErr_);
        ::SetStdHandle(STD_INPUT_HANDLE, savedIn_);
    }
    OwnConsole(const OwnConsole &) = delete;
    OwnConsole &operator=(const OwnConsole &) = delete;

    // False where the console has no screen to read (Wine without a display).
    bool readable() const { return readable_; }
    HANDLE screen() const { return reinterpret_cast<HANDLE>(screen_.get()); }

    // Runs the command line with its standard output and error on this
    // console, as a program typed at the console's prompt has them.
    int runOnScreen(const std::wstring &commandLine, const Environment &environment) const
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = screen();
        startup.hStdError = screen();
        std::wstring command = commandLine;
        std::wstring block = environment.block();
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                              nullptr, &startup, &process))
            return -1;
        ::WaitForSingleObject(process.hProcess, 120000);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return static_cast<int>(code);
    }

    // The screen's lines up to the cursor, blanks at their ends cut off.
    std::vector<std::string> lines() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(screen(), &info);
        std::vector<std::string> all;
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(screen(), line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
            std::wstring text = line.substr(0, read);
            text.erase(text.find_last_not_of(L' ') + 1);
            all.push_back(utf8FromWide(text));
        }
        while (!all.empty() && all.back().empty())
            all.pop_back();
        return all;
    }

private:
    static BOOL WINAPI ignoreControl(DWORD) { return TRUE; }

    HANDLE savedOut_;
    HANDLE savedErr_;
    HANDLE savedIn_;
    platform::UniqueHandle screen_;
    bool readable_ = false;
};

TEST(WindowsConsole, NamesBeyondAsciiShowOnTheConsoleAsThemselves)
{
    const OwnConsole console;
    if (!console.readable())
        GTEST_SKIP() << "Wine gives a console a screen to read only with a display";
    // Paths short enough for one line each of the console's width.
    const TempTree tree;
    const std::string latin = tree.writeFile(kLatinName + "/Thumbs.db", "1");
    const std::string cjk = tree.writeFile(kCjkName + "/thumbs.db", "1");

    const int status = console.runOnScreen(L"cmd.exe /c kestrune --list " + quoted(tree.root()), withProgramsOnPath());

    EXPECT_EQ(status, 0);
    const std::vector<std::string> shown = console.lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), latin), shown.end()) << latin;
    // A CJK character takes two cells; the screen reads it back once.
    EXPECT_NE(std::find(shown.begin(), shown.end(), cjk), shown.end()) << cjk;
}

TEST(WindowsConsole, CtrlCDuringAWipeFinishesTheFileAndStops)
{
    const OwnConsole console;
    const TempTree tree;
    const std::string big = tree.makeFile("thumbs.db", 48u << 20);
    const std::string later = tree.makeFile("sub/thumbs.db", 10);
    const auto wipeBegun = [&tree] {
        const std::vector<std::string> names = testsupport::folderNames(tree.root());
        return std::any_of(names.begin(), names.end(),
                           [](const std::string &name) { return name.starts_with("$TMP"); });
    };
    bool interrupted = false;
    Launch launch;
    launch.inThisConsole = true;
    launch.whileRunning = [&](HANDLE process) {
        while (!wipeBegun() && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            ::Sleep(1);
        interrupted = wipeBegun() && ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    };

    const Ran ran = run(quoted(consoleProgram()) + L" --wipe " + quoted(tree.root()), std::move(launch));

    ASSERT_TRUE(interrupted) << "the wipe ended before Ctrl+C could be sent, or it could not be sent";
    EXPECT_EQ(ran.status, 130) << ran.err;
    EXPECT_EQ(ran.out, big + "\twiped\n");
    EXPECT_NE(ran.err.find("interrupted after 2 found, 1 wiped, 0 failed, 1 left untouched"), std::string::npos)
        << ran.err;
    EXPECT_FALSE(exists(big));
    EXPECT_FALSE(wipeBegun()) << "a temporary name was left behind";
    EXPECT_EQ(tree.readFile("sub/thumbs.db"), std::string(10, 'x'));
}

// ---- --trash: the Recycle Bin ---------------------------------------------

// One item of the Recycle Bin: its name and the folder it came from.
struct BinItem {
    std::string name;
    std::string from;
};

std::string detailOf(IShellFolder2 *folder, PCUITEMID_CHILD child, UINT column)
{
    SHELLDETAILS details{};
    wchar_t text[MAX_PATH * 2] = {};
    if (FAILED(folder->GetDetailsOf(child, column, &details)) ||
        FAILED(::StrRetToBufW(&details.str, child, text, MAX_PATH * 2)))
        return {};
    return utf8FromWide(text);
}

// The items of the shell's Recycle Bin (CSIDL_BITBUCKET), as Explorer lists
// them: the first column is the name, the second where it was deleted from.
std::vector<BinItem> recycleBinItems()
{
    std::vector<BinItem> items;
    PIDLIST_ABSOLUTE location = nullptr;
    IShellFolder *desktop = nullptr;
    IShellFolder2 *bin = nullptr;
    IEnumIDList *entries = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &location)) &&
        SUCCEEDED(::SHGetDesktopFolder(&desktop)) &&
        SUCCEEDED(desktop->BindToObject(location, nullptr, IID_IShellFolder2, reinterpret_cast<void **>(&bin))) &&
        bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &entries) == S_OK) {
        PITEMID_CHILD child = nullptr;
        while (entries->Next(1, &child, nullptr) == S_OK) {
            items.push_back({detailOf(bin, child, 0), detailOf(bin, child, 1)});
            ::CoTaskMemFree(child);
        }
    }
    for (IUnknown *object : std::initializer_list<IUnknown *>{entries, bin, desktop})
        if (object != nullptr)
            object->Release();
    ::CoTaskMemFree(location);
    return items;
}

class WindowsRecycleBin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unixPathOf(tree.root()).empty())
            GTEST_SKIP() << "the Recycle Bin is Wine's trash in a folder of the test's own only under Wine";
        // The trash of this test and the programs it starts, which Wine makes
        // below XDG_DATA_HOME once that folder is there.
        wchar_t dataHome[MAX_PATH] = {};
        if (::GetEnvironmentVariableW(L"XDG_DATA_HOME", dataHome, MAX_PATH) == 0)
            GTEST_SKIP() << "XDG_DATA_HOME must name a folder of the tests' own, or the user's own trash would fill";
        ::SHCreateDirectoryExW(nullptr, wideFromUtf8(wintest::hostPath(utf8FromWide(dataHome))).c_str(), nullptr);
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override { ::CoUninitialize(); }

    // Whether the bin holds a file of that name that came from the folder.
    static bool inRecycleBin(const std::string &name, const std::string &folder)
    {
        const std::string wanted = unixPathOf(folder);
        const std::vector<BinItem> items = recycleBinItems();
        return std::any_of(items.begin(), items.end(), [&](const BinItem &item) {
            return item.name == name && unixPathOf(platform::withTrailingSlash(item.from)) == wanted;
        });
    }

    // Runs --trash with Wine's trash in the given Linux folder (XDG_DATA_HOME).
    static Ran trash(const std::string &folder, const std::string &dataHome)
    {
        Launch launch;
        launch.environment.set(L"XDG_DATA_HOME", wideFromUtf8(dataHome));
        return run(quoted(consoleProgram()) + L" --trash " + quoted(folder), std::move(launch));
    }

    TempTree tree;
};

TEST_F(WindowsRecycleBin, ARecycledFileIsListedInTheRecycleBinAndGoneFromItsPlace)
{
    const std::string folder = tree.makeFolder(kLatinName);
    const std::string file = tree.writeFile(kLatinName + "/Thumbs.db", "cache");
    const std::string other = tree.writeFile(kLatinName + "/other.db", "stays");

    const Ran ran = run(quoted(consoleProgram()) + L" --trash " + quoted(tree.root()));

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, file + "\ttrashed\n");
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(inRecycleBin("Thumbs.db", platform::withTrailingSlash(folder)));
    EXPECT_EQ(testsupport::folderNames(folder), std::vector<std::string>{"other.db"}) << "a second name was left";
    EXPECT_EQ(readAll(other), "stays");
}

TEST_F(WindowsRecycleBin, AFileOnAnotherFilesystemThanTheTrashIsRecycledAsACopy)
{
    // Wine's trash takes a file from another filesystem by copying it, and
    // the shell then deletes the file: it is in the Recycle Bin all the same.
    const std::string shared = "Z:\\dev\\shm\\";
    if (unixPathOf(shared) != "/dev/shm/" || !exists(shared))
        GTEST_SKIP() << "no /dev/shm here";
    const std::string folder = shared + "kestrune-" + std::to_string(::GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(::CreateDirectoryW(wideFromUtf8(folder).c_str(), nullptr));
    {
        std::ofstream(wideFromUtf8(folder + "thumbs.db").c_str(), std::ios::binary) << "cache";
    }

    const Ran ran = run(quoted(consoleProgram()) + L" --trash " + quoted(folder));

    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, folder + "thumbs.db\ttrashed\n");
    EXPECT_TRUE(inRecycleBin("thumbs.db", folder));
    EXPECT_EQ(testsupport::folderNames(folder), std::vector<std::string>{});
    testsupport::removeTree(folder);
}

TEST_F(WindowsRecycleBin, WithoutARecycleBinTheFileStaysAndTheReasonIsGiven)
{
    // Wine's trash cannot be made where XDG_DATA_HOME names a file: the
    // shell has no Recycle Bin, and would delete.
    const std::string file = tree.writeFile("a/thumbs.db", "cache");
    const std::string notAFolder = tree.writeFile("data-home", "");

    const Ran ran = trash(tree.root(), unixPathOf(notAFolder));

    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, file + "\tfailed\n");
    EXPECT_EQ(ran.err, "kestrune: " + file +
                           ": cannot move to the Recycle Bin: no Recycle Bin serves its drive, and it is not deleted "
                           "instead\n");
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "cache");
}

TEST_F(WindowsRecycleBin, AFileTheRecycleBinCannotTakeIsPutBackAfterTheShellDeletesIt)
{
    // A trash whose files folder is a file: Wine's trash is there for the
    // shell, but cannot take the file, and the shell then deletes it
    // outright in place of recycling it. The file's second name keeps it,
    // and goes back under the first.
    const std::string file = tree.writeFile("a/thumbs.db", "cache");
    const std::string dataHome = tree.makeFolder("data-home");
    tree.makeFolder("data-home/Trash/info");
    tree.writeFile("data-home/Trash/files", "");

    const Ran ran = trash(tree.root(), unixPathOf(dataHome));

    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, file + "\tfailed\n");
    EXPECT_NE(ran.err.find("no Recycle Bin serves its drive, and it is not deleted instead"), std::string::npos)
        << ran.err;
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "cache");
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{"thumbs.db"})
        << "the second name was left";
}

} // namespace
