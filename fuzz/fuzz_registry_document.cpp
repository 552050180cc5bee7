// The settings-store writer on any document the program could hold: values of
// any type with any bytes, texts with any UTF-16 units, names the store
// accepts. Whatever is written must read back as the same document, since a
// value that changed on the way would be a setting silently lost.

#include "FuzzCheck.h"
#include "platform/RegistryFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

const std::array<QString, 3> kKeyPaths = {
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune"),
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Norvasel"),
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Other [1]"),
};

constexpr std::array<std::uint32_t, 8> kTypes = {
    platform::kRegNone,  platform::kRegSz,       platform::kRegExpandSz, platform::kRegBinary,
    platform::kRegDword, platform::kRegMultiSz, platform::kRegQword,    0xFFFFFFFFu};

QString utf16Text(FuzzedDataProvider &input, std::size_t maxUnits)
{
    QString text;
    const std::size_t units = input.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
    for (std::size_t i = 0; i < units && input.remaining_bytes() > 0; ++i) {
        // Mostly ASCII, so that quoting and escaping are reached often.
        const bool wide = input.ConsumeBool();
        text.append(QChar(wide ? input.ConsumeIntegral<char16_t>()
                               : static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0, 0x7F))));
    }
    return text;
}

std::string utf16leData(const QString &text)
{
    std::string bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

platform::RegistryValue valueFrom(FuzzedDataProvider &input)
{
    platform::RegistryValue value;
    value.name = utf16Text(input, 12);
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
    platform::RegistryDocument document;
    const int keyCount = input.ConsumeIntegralInRange(0, 3);
    for (int k = 0; k < keyCount; ++k) {
        platform::RegistryKey &key = document.findOrAdd(input.PickValueInArray(kKeyPaths));
        const int valueCount = input.ConsumeIntegralInRange(0, 6);
        for (int v = 0; v < valueCount && input.remaining_bytes() > 0; ++v) {
            platform::RegistryValue value = valueFrom(input);
            if (platform::isWritableValueName(value.name))
                key.set(std::move(value));
        }
    }

    const std::string written = platform::formatRegistryFile(document);
    const std::optional<platform::RegistryDocument> reread = platform::parseRegistryFile(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == document);
    return 0;
}
