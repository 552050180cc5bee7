// The settings-store writer on any document the program could hold: values of
// any type with any bytes, texts with any UTF-16 units, names the store
// accepts. Whatever is written must read back as the same document, since a
// value that changed on the way would be a setting silently lost.

#include "FuzzCheck.h"
#include "text/RegistryText.h"
#include "text/Utf16.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

const std::array<const char *, 3> kKeyPaths = {
    "HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune",
    "HKEY_CURRENT_USER\\Software\\Norvasel",
    "HKEY_CURRENT_USER\\Software\\Other [1]",
};

constexpr std::array<std::uint32_t, 8> kTypes = {registry::kRegNone,   registry::kRegSz,    registry::kRegExpandSz,
                                                 registry::kRegBinary, registry::kRegDword, registry::kRegMultiSz,
                                                 registry::kRegQword,  0xFFFFFFFFu};

std::u16string utf16Text(FuzzedDataProvider &input, std::size_t maxUnits)
{
    std::u16string text;
    const std::size_t units = input.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
    for (std::size_t i = 0; i < units && input.remaining_bytes() > 0; ++i) {
        // Mostly ASCII, so that quoting and escaping are reached often.
        const bool wide = input.ConsumeBool();
        text.push_back(wide ? input.ConsumeIntegral<char16_t>()
                            : static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0, 0x7F)));
    }
    return text;
}

std::string utf16leData(const std::u16string &text)
{
    return text::bytesFromUtf16(text, true);
}

// Names as the program holds them (UTF-8); a name with a surrogate without
// its partner keeps a byte that is not UTF-8, which the writer must refuse.
std::string nameFrom(FuzzedDataProvider &input)
{
    const std::u16string units = utf16Text(input, 12);
    return text::isWellFormedUtf16(units) ? text::utf8FromUtf16(units) : "\xFF" + text::utf8FromUtf16(units);
}

registry::RegistryValue valueFrom(FuzzedDataProvider &input)
{
    registry::RegistryValue value;
    value.name = nameFrom(input);
    value.type = input.ConsumeBool() ? input.PickValueInArray(kTypes) : input.ConsumeIntegral<std::uint32_t>();
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: // a text as RegWriteString stores it, terminating zero included
        value.data = utf16leData(utf16Text(input, 40)) + std::string(2, '\0');
        break;
    case 1: // a Boolean as RegWriteBool stores it
        value.data = input.ConsumeBytesAsString(4);
        break;
    default:
        value.data = input.ConsumeRandomLengthString(200);
        break;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    registry::RegistryDocument document;
    const int keyCount = input.ConsumeIntegralInRange(0, 3);
    for (int k = 0; k < keyCount; ++k) {
        registry::RegistryKey &key = document.findOrAdd(input.PickValueInArray(kKeyPaths));
        const int valueCount = input.ConsumeIntegralInRange(0, 6);
        for (int v = 0; v < valueCount && input.remaining_bytes() > 0; ++v) {
            registry::RegistryValue value = valueFrom(input);
            if (registry::isWritableValueName(value.name))
                key.set(std::move(value));
        }
    }

    const std::string written = registry::formatRegistryFile(document);
    const std::optional<registry::RegistryDocument> reread = registry::parseRegistryFile(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == document);
    return 0;
}
