// The Windows program's message boxes: MessageBoxW with no owner, topmost, and a catcher for tests.
#include "win32/MessageBoxes.h"

#include "platform/WideText.h"

namespace win32 {
namespace {

// Converts the UTF-8 text and caption to UTF-16, builds the flags and hands all three either to
// the installed catcher or to MessageBoxW; the catcher is one function-local static that both
// public functions share.
MessageBoxCatcher &catcher()
{
    static MessageBoxCatcher current;
    return current;
}

UINT iconFlag(app::MessageIcon icon)
{
    return icon == app::MessageIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION;
}

} // namespace

void showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon)
{
    const std::wstring wideBody = platform::win32::wideFromUtf8(text);
    const std::wstring wideCaption = platform::win32::wideFromUtf8(caption);
    const UINT flags = MB_OK | iconFlag(icon) | MB_SETFOREGROUND | MB_TOPMOST;
    // An empty std::function tests false, so real boxes appear until a catcher is set.
    if (catcher()) {
        catcher()(wideBody, wideCaption, flags);
        return;
    }
    MessageBoxW(nullptr, wideBody.c_str(), wideCaption.c_str(), flags);
}

void catchMessageBoxesForTesting(MessageBoxCatcher newCatcher)
{
    catcher() = std::move(newCatcher);
}

} // namespace win32
