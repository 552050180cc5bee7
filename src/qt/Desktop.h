// The desktop's folder picker, file manager and browser, reached through Qt and D-Bus.
#pragma once

#include "platform/Paths.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

class QMimeData;
class QWidget;

// Small jobs handed to the desktop: the folder picker, a file manager's
// properties window, and opening folders and web pages in the user's programs.
// Failures are quiet: the caller gets a result (or nothing) and the user sees
// no message from here.
namespace qt {

// A file:// URL that names exactly the given bytes: every byte outside the
// unreserved characters and '/' is percent-encoded, so blanks, '#', '%' and
// bytes that are not UTF-8 reach the receiver unchanged.
QUrl fileUrl(std::string_view path);

// The folder the folder picker starts in: the user's desktop folder when it
// exists, else the home folder.
platform::NativePath pickerStartFolder();

// Shows the desktop's folder picker (folders only) with the given title,
// starting at pickerStartFolder(). The chosen folder as localFolderPath gives
// it, or nothing when the user cancelled or the choice is not a local folder.
std::optional<platform::NativePath> pickFolder(const QString &title, QWidget *owner);

// The exact bytes of the local folder a file:// URL names, without a trailing
// '/' unless it is the root. The desktop's pickers answer with URLs in which
// bytes that are not UTF-8 stay percent-encoded, so such a name survives.
// Nothing for an empty URL or one that names no local file.
std::optional<platform::NativePath> localFolderPath(const QUrl &url);

// The folder a drag from a file manager names (its text/uri-list): the first
// of its URLs that names a local path, as localFolderPath gives it, when that
// is a folder (following links); else the folder it lies in, so that a file
// gives its folder. Nothing when no URL names a local path.
std::optional<platform::NativePath> droppedFolder(const QMimeData &data);

// Asks the file manager on the session bus to show its properties window for
// the item. True when the file manager accepted the request; false when there
// is no session bus, no file manager, an error reply or no reply in time.
bool showItemProperties(const platform::NativePath &path);

// Opens the address with the user's preferred program (a folder in the file
// manager, a web page in the browser). True when the desktop took it.
bool openWithDesktop(const QUrl &address);

} // namespace qt
