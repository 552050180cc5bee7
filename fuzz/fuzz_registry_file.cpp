// The settings-store reader on any bytes: hand-edited, truncated or damaged
// store files. A file that parses must survive being written back: the
// written file parses to the same keys and values, writing that again gives
// the same bytes, and the other encodings and line ends the reader accepts
// give the same document too.

#include "FuzzCheck.h"
#include "text/RegistryText.h"
#include "text/Utf16.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string withCrLf(const std::string &text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// The text as regedit writes it: UTF-16LE with a byte-order mark.
std::string asUtf16WithMark(const std::string &utf8)
{
    return "\xFF\xFE" + text::bytesFromUtf16(text::utf16FromUtf8(utf8), true);
}

void checkNamesAreUnique(const registry::RegistryDocument &document)
{
    for (std::size_t k = 0; k < document.keys.size(); ++k) {
        const registry::RegistryKey &key = document.keys[k];
        FUZZ_CHECK(document.find(key.path) == &key);
        for (const registry::RegistryValue &value : key.values)
            FUZZ_CHECK(key.find(value.name) == &value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<registry::RegistryDocument> document = registry::parseRegistryFile(bytes);
    if (!document)
        return 0;
    checkNamesAreUnique(*document);

    const std::string written = registry::formatRegistryFile(*document);
    const std::optional<registry::RegistryDocument> reread = registry::parseRegistryFile(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *document);
    FUZZ_CHECK(registry::formatRegistryFile(*reread) == written);

    FUZZ_CHECK(registry::parseRegistryFile(withCrLf(written)) == document);
    FUZZ_CHECK(registry::parseRegistryFile(asUtf16WithMark(written)) == document);
    FUZZ_CHECK(registry::parseRegistryFile("\xEF\xBB\xBF" + written) == document);
    return 0;
}
