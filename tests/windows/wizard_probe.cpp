// Drives the installer's wizard as a user would, page by page: the installer test's interactive install.
//
// wizard_probe <window caption>
// Waits for the wizard (a window whose caption begins with the one given), reads its branding line (control 1028),
// presses Next (or Install) on every page until the finish page, checks that the finish page offers "Run Kestrune",
// ticked, and presses Finish. Prints what it saw; exit status 0 when the finish page was reached with the choice ticked
// and no text of the wizard named the installer tool's maker.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kNextButton = 1; // Next, Install and Finish: the wizard's IDOK
constexpr int kBrandingLine = 1028;
constexpr DWORD kPollMilliseconds = 200;
constexpr int kPolls = 600;

std::wstring textOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::string narrow(const std::wstring &wide)
{
    std::string bytes(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

// What one look at the wizard found among all its windows.
struct WizardLook {
    HWND runChoice = nullptr; // the finish page's "Run Kestrune"
    bool namesToolMaker = false;
};

BOOL CALLBACK lookAt(HWND child, LPARAM data)
{
    auto &look = *reinterpret_cast<WizardLook *>(data);
    const std::wstring text = textOf(child);
    if (text.find(L"Nullsoft") != std::wstring::npos)
        look.namesToolMaker = true;
    if (IsWindowVisible(child) && text == L"Run Kestrune")
        look.runChoice = child;
    return TRUE;
}

// The installer's wizard: its caption is the name given, and maybe a blank.
struct WizardSearch {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK findWizard(HWND window, LPARAM data)
{
    auto &search = *reinterpret_cast<WizardSearch *>(data);
    if (!IsWindowVisible(window) || !textOf(window).starts_with(search.caption))
        return TRUE;
    search.found = window;
    return FALSE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard_probe <window caption>\n");
        return 2;
    }
    WizardSearch search{argv[1]};
    for (int poll = 0; poll < kPolls && search.found == nullptr; ++poll) {
        EnumWindows(findWizard, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            Sleep(kPollMilliseconds);
    }
    HWND wizard = search.found;
    if (wizard == nullptr) {
        std::fprintf(stderr, "no wizard appeared\n");
        return 1;
    }
    std::printf("branding: %s\n", narrow(textOf(GetDlgItem(wizard, kBrandingLine))).c_str());
    bool namesToolMaker = false;
    int pages = 0;
    for (int poll = 0; poll < kPolls; ++poll) {
        WizardLook look;
        EnumChildWindows(wizard, lookAt, reinterpret_cast<LPARAM>(&look));
        namesToolMaker = namesToolMaker || look.namesToolMaker;
        HWND next = GetDlgItem(wizard, kNextButton);
        if (look.runChoice != nullptr) {
            const bool ticked = SendMessageW(look.runChoice, BM_GETCHECK, 0, 0) == BST_CHECKED;
            std::printf("pages: %d\nfinish page: Run Kestrune %s\n", pages, ticked ? "ticked" : "unticked");
            std::printf("tool maker named: %s\n", namesToolMaker ? "yes" : "no");
            PostMessageW(next, BM_CLICK, 0, 0);
            return ticked && !namesToolMaker ? 0 : 1;
        }
        if (next != nullptr && IsWindowEnabled(next) && IsWindowVisible(next)) {
            std::printf("page %d: %s\n", ++pages, narrow(textOf(next)).c_str());
            PostMessageW(next, BM_CLICK, 0, 0);
            // The next page replaces this one before the button is looked at again.
            Sleep(kPollMilliseconds * 3);
            continue;
        }
        Sleep(kPollMilliseconds);
    }
    std::fprintf(stderr, "the finish page never came\n");
    return 1;
}
