#pragma once
// One JSON object on one line, for the command line's --json records.

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Builds {"key":value,...} in the order the fields are added.
class JsonLine {
public:
    // A path's bytes: as "key" with text that is valid JSON whatever the bytes
    // are (bytes that are not UTF-8 become U+FFFD), and, only when the bytes
    // are not valid UTF-8, as "key_base64" with the exact bytes in base64.
    JsonLine &path(std::string_view key, std::string_view bytes);
    JsonLine &text(std::string_view key, std::string_view utf8);
    JsonLine &number(std::string_view key, std::uint64_t value);
    std::string str() const { return body_ + "}"; }

private:
    void key(std::string_view name);
    std::string body_ = "{";
};

// The text as a JSON string literal, quotes included; the text must be UTF-8.
std::string JsonString(std::string_view utf8);

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

} // namespace cli
