// JSON string literals, base64, and the line of one --json record.

#include "cli/JsonLine.h"

#include "text/Utf16.h"

namespace cli {

std::string JsonString(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t at = 0;
    // Three bytes make 24 bits, read as four digits of six bits from the top: "Man" is 0x4D616E
    // and gives "TWFu".
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16 |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kDigits[(group >> shift) & 0x3F];
    }
    // One or two bytes left over are padded with zero bits and "=" to four characters: "M" gives
    // "TQ==", "Ma" gives "TWE=".
    if (const std::size_t rest = bytes.size() - at; rest > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        out += kDigits[(group >> 18) & 0x3F];
        out += kDigits[(group >> 12) & 0x3F];
        out += rest == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

void JsonLine::key(std::string_view name)
{
    // The comma goes before a member, not after it, so none has to be removed behind the last.
    if (body_.size() > 1)
        body_ += ',';
    body_ += JsonString(name);
    body_ += ':';
}

JsonLine &JsonLine::path(std::string_view name, std::string_view bytes)
{
    // Before "::" only namespaces and types are looked up, so this is the namespace text, not the
    // method.
    if (text::isValidUtf8(bytes))
        return text(name, bytes);
    text(name, text::utf8FromUtf16(text::utf16FromUtf8(bytes)));
    // The exact bytes go into a second member, "path_base64" for "path". Base64 digits need no
    // escaping, so they are quoted directly.
    key(std::string(name) + "_base64");
    body_ += '"' + Base64(bytes) + '"';
    return *this;
}

JsonLine &JsonLine::text(std::string_view name, std::string_view utf8)
{
    key(name);
    body_ += JsonString(utf8);
    return *this;
}

JsonLine &JsonLine::number(std::string_view name, std::uint64_t value)
{
    key(name);
    body_ += std::to_string(value);
    return *this;
}

} // namespace cli
