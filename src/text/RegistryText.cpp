// The settings file's text format (the Windows registry export) and the codecs of the values it holds.

#include "text/RegistryText.h"

#include "text/Utf16.h"

#include <unordered_map>

namespace registry {

namespace {

std::string foldedName(std::string_view name)
{
    return text::foldedUtf8(name);
}

} // namespace

// ---------------------------------------------------------------------------
// The document

const RegistryValue *RegistryKey::find(std::string_view name) const
{
    const std::string folded = foldedName(name);
    for (const RegistryValue &value : values) {
        if (foldedName(value.name) == folded)
            return &value;
    }
    return nullptr;
}

void RegistryKey::set(RegistryValue value)
{
    const std::string folded = foldedName(value.name);
    for (RegistryValue &stored : values) {
        if (foldedName(stored.name) == folded) {
            stored.type = value.type;
            stored.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

const RegistryKey *RegistryDocument::find(std::string_view path) const
{
    const std::string folded = foldedName(path);
    for (const RegistryKey &key : keys) {
        if (foldedName(key.path) == folded)
            return &key;
    }
    return nullptr;
}

RegistryKey &RegistryDocument::findOrAdd(std::string_view path)
{
    const std::string folded = foldedName(path);
    for (RegistryKey &key : keys) {
        if (foldedName(key.path) == folded)
            return key;
    }
    keys.push_back(RegistryKey{std::string(path), {}});
    return keys.back();
}

// ---------------------------------------------------------------------------
// Value codecs

std::string dwordData(std::uint32_t number)
{
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
}

std::optional<std::uint32_t> dwordOf(std::string_view data)
{
    if (data.size() < 4)
        return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return number;
}

std::string stringData(std::string_view utf8)
{
    return text::bytesFromUtf16(text::utf16FromUtf8(utf8), true) + std::string(2, '\0');
}

std::string textOf(std::string_view data)
{
    std::u16string units = text::utf16FromBytes(data, true);
    if (const auto zero = units.find(u'\0'); zero != std::u16string::npos)
        units.resize(zero);
    return text::utf8FromUtf16(units);
}

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Lines longer than this (in UTF-16 units, as regedit counts) are continued
// with a trailing backslash, as regedit wraps its hex lists.
constexpr std::size_t kWrapColumn = 80;

// --- Text of the file ------------------------------------------------------

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view bytes, std::string_view suffix)
{
    return bytes.size() >= suffix.size() && bytes.substr(bytes.size() - suffix.size()) == suffix;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view asciiPrefix)
{
    if (text.size() < asciiPrefix.size())
        return false;
    for (std::size_t i = 0; i < asciiPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != asciiPrefix[i])
            return false;
    }
    return true;
}

// The white space that hand-edited lines may carry around their parts: the
// ASCII blanks and the Unicode separators (no-break space and the like).
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the blank (ASCII or Unicode) at the front of the text, or at
// its back with `atBack`; 0 when there is none.
std::size_t spaceAtEnd(std::string_view text, bool atBack)
{
    if (!text.empty() && isAsciiSpace(atBack ? text.back() : text.front()))
        return 1;
    for (const std::string_view space : kWideSpaces) {
        if (atBack ? endsWith(text, space) : startsWith(text, space))
            return space.size();
    }
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    while (const std::size_t length = spaceAtEnd(text, false))
        text.remove_prefix(length);
    while (const std::size_t length = spaceAtEnd(text, true))
        text.remove_suffix(length);
    return text;
}

// The file's text as UTF-8, or nullopt when its bytes are not text in one of
// the encodings the store accepts.
std::optional<std::string> decodeStoreText(std::string_view bytes)
{
    std::string text;
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        const std::u16string units = text::utf16FromBytes(bytes.substr(2), bytes[0] == '\xFF');
        if (!text::isWellFormedUtf16(units))
            return std::nullopt;
        text = text::utf8FromUtf16(units);
    } else {
        // One mark is skipped; a second one stays as a character of the text.
        if (startsWith(bytes, "\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        if (!text::isValidUtf8(bytes))
            return std::nullopt;
        text.assign(bytes);
    }
    // A zero character means binary data, never a hand-edited text.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

// The length of valid UTF-8 text in UTF-16 units.
std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++units;
        if ((byte & 0xF8) == 0xF0)
            ++units; // a code point beyond the first plane takes two
    }
    return units;
}

// --- Value data --------------------------------------------------------------

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits and nothing else.
std::optional<std::uint32_t> parseHexNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// "01,ab, 7f" (a trailing comma tolerated) as bytes.
std::optional<std::string> parseHexList(std::string_view list)
{
    std::string bytes;
    list = trimmed(list);
    if (list.empty())
        return bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const bool last = comma == std::string_view::npos;
        const std::string_view piece = trimmed(list.substr(start, last ? std::string_view::npos : comma - start));
        if (piece.empty() && last && start > 0)
            break;
        const auto number = parseHexNumber(piece);
        if (!number || piece.size() > 2)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*number));
        if (last)
            break;
        start = comma + 1;
    }
    return bytes;
}

// A quoted name or string starting at text[pos] == '"'. Only \\ and \" are
// escapes; any other backslash stands for itself, as hand-written Windows
// paths often have it. Moves pos past the closing quote.
std::optional<std::string> parseQuoted(std::string_view text, std::size_t &pos)
{
    std::string result;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return result;
        }
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
            ++pos;
        result.push_back(text[pos]);
    }
    return std::nullopt;
}

std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            result.push_back('\\');
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

// The text of REG_SZ data when the quoted form gives back exactly these bytes:
// one terminating zero, no other zero, no line break, valid UTF-16.
std::optional<std::string> quotableText(std::string_view data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::u16string units = text::utf16FromBytes(data, true);
    if (units.back() != u'\0')
        return std::nullopt;
    units.pop_back();
    if (units.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos ||
        !text::isWellFormedUtf16(units))
        return std::nullopt;
    return text::utf8FromUtf16(units);
}

// --- Lines ---------------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view text)
    {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                lines_.push_back(text.substr(start));
                break;
            }
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    std::optional<RegistryDocument> parse()
    {
        while (next_ < lines_.size()) {
            const std::string_view line = takeLine();
            if (line.empty() || line.front() == ';')
                continue;
            if (!headerSeen_) {
                if (line != kHeader)
                    return std::nullopt;
                headerSeen_ = true;
            } else if (line.front() == '[') {
                if (!parseKeyLine(line))
                    return std::nullopt;
            } else if (line.front() == '"' || line.front() == '@') {
                if (currentKey_ == kNoKey || !parseValueLine(line))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        return std::move(document_);
    }

private:
    std::string_view takeLine() { return trimmed(lines_[next_++]); }

    bool parseKeyLine(std::string_view line)
    {
        if (line.back() != ']' || line.size() < 3 || line[1] == '-')
            return false;
        const std::string_view path = line.substr(1, line.size() - 2);
        const auto [entry, added] = keyIndex_.try_emplace(foldedName(path), document_.keys.size());
        if (added) {
            document_.keys.push_back(RegistryKey{std::string(path), {}});
            valueIndexes_.emplace_back();
        }
        currentKey_ = entry->second;
        return true;
    }

    // Adds the value to the current key, or replaces the one of the same name
    // (keeping its first spelling). Looked up by folded name: a search through
    // the key's values for every line would make a large store quadratic.
    void storeValue(RegistryValue value)
    {
        RegistryKey &key = document_.keys[currentKey_];
        const auto [entry, added] = valueIndexes_[currentKey_].try_emplace(foldedName(value.name), key.values.size());
        if (added) {
            key.values.push_back(std::move(value));
            return;
        }
        RegistryValue &stored = key.values[entry->second];
        stored.type = value.type;
        stored.data = std::move(value.data);
    }

    bool parseValueLine(std::string_view line)
    {
        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto parsedName = parseQuoted(line, pos);
            if (!parsedName)
                return false;
            name = std::move(*parsedName);
        }
        const std::string_view afterName = trimmed(line.substr(pos));
        if (afterName.empty() || afterName.front() != '=')
            return false;
        auto value = parseData(trimmed(afterName.substr(1)));
        if (!value)
            return false;
        value->name = std::move(name);
        storeValue(std::move(*value));
        return true;
    }

    std::optional<RegistryValue> parseData(std::string_view data)
    {
        if (startsWith(data, "\"")) {
            std::size_t pos = 0;
            const auto text = parseQuoted(data, pos);
            if (!text || !trimmed(data.substr(pos)).empty())
                return std::nullopt;
            return RegistryValue{{}, kRegSz, stringData(*text)};
        }
        if (startsWithIgnoringCase(data, "dword:")) {
            const auto number = parseHexNumber(trimmed(data.substr(6)));
            if (!number)
                return std::nullopt;
            return RegistryValue{{}, kRegDword, dwordData(*number)};
        }
        if (!startsWithIgnoringCase(data, "hex"))
            return std::nullopt;

        std::uint32_t type = kRegBinary;
        const std::size_t colon = data.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view typeText = data.substr(3, colon - 3);
        if (!typeText.empty()) {
            if (typeText.size() < 2 || typeText.front() != '(' || typeText.back() != ')')
                return std::nullopt;
            const auto number = parseHexNumber(typeText.substr(1, typeText.size() - 2));
            if (!number)
                return std::nullopt;
            type = *number;
        }
        // A hex list goes on over the following lines while a line ends in a
        // backslash.
        std::string list(data.substr(colon + 1));
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            if (next_ < lines_.size())
                list += takeLine();
        }
        auto bytes = parseHexList(list);
        if (!bytes)
            return std::nullopt;
        return RegistryValue{{}, type, std::move(*bytes)};
    }

    static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
    bool headerSeen_ = false;
    RegistryDocument document_;
    // Positions in document_ by folded name: of the keys, and of each key's
    // values.
    std::unordered_map<std::string, std::size_t> keyIndex_;
    std::vector<std::unordered_map<std::string, std::size_t>> valueIndexes_;
    std::size_t currentKey_ = kNoKey;
};

constexpr char kHexDigits[] = "0123456789abcdef";

std::string hexNumber(std::uint32_t number, std::size_t minimumDigits)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), kHexDigits[number & 0xF]);
        number >>= 4;
    } while (number != 0);
    if (digits.size() < minimumDigits)
        digits.insert(0, minimumDigits - digits.size(), '0');
    return digits;
}

// "prefix" followed by the bytes as a comma-separated list, wrapped as regedit
// wraps it: a backslash at the end of each full line, two blanks before the
// next.
std::string hexListLines(std::string line, std::string_view data)
{
    std::string result;
    std::size_t lineLength = utf16Length(line);
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::string piece = hexNumber(static_cast<unsigned char>(data[i]), 2);
        if (i + 1 < data.size())
            piece.push_back(',');
        if (line.back() == ',' && lineLength + piece.size() + 1 > kWrapColumn) {
            result += line + "\\\n";
            line = "  ";
            lineLength = line.size();
        }
        line += piece;
        lineLength += piece.size();
    }
    return result + line;
}

std::string valueLine(const RegistryValue &value)
{
    const std::string prefix = (value.name.empty() ? std::string("@") : quoted(value.name)) + '=';
    if (value.type == kRegSz) {
        if (const auto text = quotableText(value.data))
            return prefix + quoted(*text);
    }
    if (value.type == kRegDword && value.data.size() == 4)
        return prefix + "dword:" + hexNumber(*dwordOf(value.data), 8);
    const std::string typeText = value.type == kRegBinary ? "hex:" : "hex(" + hexNumber(value.type, 1) + "):";
    return hexListLines(prefix + typeText, value.data);
}

} // namespace

std::optional<RegistryDocument> parseRegistryFile(std::string_view bytes)
{
    const auto text = decodeStoreText(bytes);
    if (!text)
        return std::nullopt;
    return Parser(*text).parse();
}

std::string formatRegistryFile(const RegistryDocument &document)
{
    std::string text = std::string(kHeader) + "\n\n";
    for (const RegistryKey &key : document.keys) {
        text += '[' + key.path + "]\n";
        for (const RegistryValue &value : key.values)
            text += valueLine(value) + '\n';
        text += '\n';
    }
    return text;
}

bool isWritableValueName(std::string_view name)
{
    return name.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos && text::isValidUtf8(name);
}

} // namespace registry
