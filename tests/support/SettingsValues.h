// The registry functions on the program's settings key, for tests: a call that reports an error fails the test.
#pragma once

#include "core/uRegistryFunctions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace testsupport::settings {

// The text of a call's error, as the program's error box would show it.
inline std::optional<std::string> errorText(const std::optional<core::RegError> &error)
{
    if (!error)
        return std::nullopt;
    return error->message();
}

// The calls as the program makes them, for the cases that expect no error:
// one would reach the user's error box in the program, so it fails the test.
inline bool exists(std::string_view name)
{
    return core::RegValueExists(core::HKEY_CURRENT_USER, core::sRegKey, name).value;
}

inline bool readBool(std::string_view name)
{
    const auto read = core::RegReadBool(core::HKEY_CURRENT_USER, core::sRegKey, name);
    EXPECT_EQ(errorText(read.error), std::nullopt) << name;
    return read.value;
}

inline std::string readString(std::string_view name)
{
    const auto read = core::RegReadString(core::HKEY_CURRENT_USER, core::sRegKey, name);
    EXPECT_EQ(errorText(read.error), std::nullopt) << name;
    return read.value;
}

inline void writeBool(std::string_view name, bool value)
{
    const auto written = core::RegWriteBool(core::HKEY_CURRENT_USER, core::sRegKey, name, value);
    EXPECT_EQ(errorText(written.error), std::nullopt) << name;
}

inline void writeString(std::string_view name, std::string_view value)
{
    const auto written = core::RegWriteString(core::HKEY_CURRENT_USER, core::sRegKey, name, value);
    EXPECT_EQ(errorText(written.error), std::nullopt) << name;
}

} // namespace testsupport::settings
