#pragma once
// The profile reader's rules on decoded INI text: one section's keys and values, indexed for lookups.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace text {

// Longest value the profile reader hands back, in UTF-16 code units, as with
// a 2048-character buffer. A cut never splits a character that takes two
// units: it then ends one unit short.
inline constexpr std::size_t kProfileValueMaxLength = 2047;

// The values of one section of an INI text (UTF-8), read by the profile
// reader's rules: names compared without regard to
// case, blanks around names and values dropped, a value in matching quotes
// loses them, ';' starts a comment line, of keys that compare equal the first
// in the text counts, a value is cut to kProfileValueMaxLength UTF-16 units.
// Both backends' readers look keys up through it, so the rules are one.
class ProfileSection {
public:
    ProfileSection() = default;
    ProfileSection(std::string_view text, std::string_view section);

    [[nodiscard]] const std::string &name() const { return name_; }
    // The key's value; nothing when the key is not in the section.
    [[nodiscard]] std::optional<std::string> find(std::string_view key) const;

private:
    std::string name_;
    std::unordered_map<std::string, std::string> values_; // by case-folded key
};

} // namespace text
