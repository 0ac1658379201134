#pragma once

#include "options/option_table.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace tallowray {

// Values of the options, one entry per Option: numbers (flags and enumerations included) and
// texts. A profile's options use the entries of the profile scope, the store-wide settings
// those of the other scopes; the entries of the other scope stay 0 and empty. Flags are kept
// as given (any non-zero value is true).
class OptionValues {
public:
    // The initial values of the profile scope: the default profile options, which a new or
    // reset store writes into "<default>" and a new object starts with.
    static OptionValues profile_defaults() { return initial(/*profile=*/true); }
    // The initial values of the store-wide settings.
    static OptionValues store_wide_defaults() { return initial(/*profile=*/false); }

    std::int32_t number(Option option) const { return numbers_[index(option)]; }
    void set_number(Option option, std::int32_t value) { numbers_[index(option)] = value; }
    const std::string& text(Option option) const { return texts_[index(option)]; }
    void set_text(Option option, std::string value) { texts_[index(option)] = std::move(value); }

    friend bool operator==(const OptionValues&, const OptionValues&) = default;

private:
    static std::size_t index(Option option) { return static_cast<std::size_t>(option); }

    static OptionValues initial(bool profile) {
        OptionValues values;
        for (const OptionInfo& info : option_table) {
            if ((info.scope == OptionScope::profile) != profile)
                continue;
            if (info.is_text())
                values.set_text(info.option, std::string(info.initial.text));
            else
                values.set_number(info.option, info.initial.number);
        }
        return values;
    }

    std::array<std::int32_t, option_count> numbers_{};
    std::array<std::string, option_count> texts_{};
};

// The options one profile holds.
using ProfileOptions = OptionValues;

struct OptionProfile {
    std::string name;
    ProfileOptions options = ProfileOptions::profile_defaults();
};

// The name of profile 0, which every valid store has.
inline constexpr const char* default_profile_name = "<default>";

} // namespace tallowray
