// Native paths shown to and typed by the user as Qt text.
#pragma once

#include "platform/Paths.h"

#include <QString>

#include <string_view>

namespace qt {

// Text for the user: UTF-8 decoded, invalid bytes shown as replacement marks.
inline QString displayText(std::string_view path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// The bytes of a path the user typed (UTF-8).
inline platform::NativePath fromDisplayText(const QString &text)
{
    return text.toUtf8().toStdString();
}

} // namespace qt
