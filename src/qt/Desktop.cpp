// File URLs, the folder picker, the file manager's properties window and opening addresses on the desktop.
#include "qt/Desktop.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QStandardPaths>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace qt {
namespace {

// The freedesktop file-manager interface, which Nautilus, Dolphin, Nemo,
// Caja, Thunar and others provide on the session bus.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kFileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");

// The call waits on the user-interface thread. Starting a file manager that
// is not yet running takes a second or two; a service that hangs must not
// freeze the window for longer than this.
constexpr int kPropertiesCallTimeoutMilliseconds = 3000;

// The path made absolute against the current folder, as the file calls that
// found it resolved it. Empty when the current folder cannot be had.
platform::NativePath absolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return platform::NativePath(path);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return {};
    return platform::withTrailingSlash(current.native()) + platform::NativePath(path);
}

// The path without trailing '/', but the root's own.
platform::NativePath withoutTrailingSlash(platform::NativePath path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

QUrl fileUrl(std::string_view path)
{
    const platform::NativePath absolute = absolutePath(path);
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

platform::NativePath pickerStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const platform::NativePath desktopFolder = QFile::encodeName(desktop).toStdString();
    if (!desktop.isEmpty() && platform::folderExists(desktopFolder))
        return desktopFolder;
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).toStdString();
}

std::optional<platform::NativePath> pickFolder(const QString &title, QWidget *owner)
{
    // The URL, not the file name: a name that is not UTF-8 cannot pass
    // through text unchanged.
    const QUrl chosen =
        QFileDialog::getExistingDirectoryUrl(owner, title, fileUrl(pickerStartFolder()), QFileDialog::ShowDirsOnly);
    return localFolderPath(chosen);
}

std::optional<platform::NativePath> localFolderPath(const QUrl &url)
{
    // An empty answer is a cancel; another scheme is a choice outside the
    // local file system.
    if (url.isEmpty() || !url.isLocalFile())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    platform::NativePath path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return withoutTrailingSlash(std::move(path));
}

std::optional<platform::NativePath> droppedFolder(const QMimeData &data)
{
    for (const QUrl &url : data.urls()) {
        if (const std::optional<platform::NativePath> path = localFolderPath(url))
            return platform::folderExists(*path) ? *path : withoutTrailingSlash(platform::folderPart(*path));
    }
    return std::nullopt;
}

bool showItemProperties(const platform::NativePath &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerInterface,
                                                       QStringLiteral("ShowItemProperties"));
    // The second argument is a startup-notification id; none is known here.
    call << QStringList{fileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPropertiesCallTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool openWithDesktop(const QUrl &address)
{
    return QDesktopServices::openUrl(address);
}

} // namespace qt
