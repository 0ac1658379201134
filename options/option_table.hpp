/*
 * Expands the option list into a compile-time array, so that code can look up or loop over options
 * without naming each one. The list's scope, form, initial and accepts columns are pasted in as
 * C++ tokens, so the enumerators, constants and functions declared ahead of the array must keep
 * the spellings used there. Lookup is by position, not by dispatch id, and everything is constant,
 * so there is no set-up order at run time.
 */
#pragma once

// The options of tallowray/option_list.hpp as data: one OptionInfo per property, indexed by
// Option, for the object, its dispatch side and its store.

#include "tallowray/itallowray.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tallowray {

enum class OptionScope { profile, printer, raster };

enum class StoreForm { integer, flag, text, password };

// The values a put takes.
struct Accepts {
    enum class Kind { any, range, colour_mode };
    Kind kind = Kind::any;
    std::int32_t low = 0;
    std::int32_t high = 0;

    // Both ends of a range count: range(2, 4) takes 2, 3 and 4 but refuses 1 and 5. For the other
    // kinds low and high are ignored.
    constexpr bool takes(std::int32_t value) const noexcept {
        switch (kind) {
        case Kind::range:
            return value >= low && value <= high;
        case Kind::colour_mode:
            return std::find(std::begin(colour_modes), std::end(colour_modes), value) !=
                   std::end(colour_modes);
        case Kind::any:
            break;
        }
        return true;
    }
};

inline constexpr Accepts any_value{};
inline constexpr Accepts colour_mode{Accepts::Kind::colour_mode};
constexpr Accepts range(std::int32_t low, std::int32_t high) {
    return {Accepts::Kind::range, low, high};
}

// How the interface passes a value.
enum class ValueType { long_number, short_number, text };

template <class T> constexpr ValueType value_type_of() {
    if constexpr (std::is_same_v<T, BSTR>)
        return ValueType::text;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return ValueType::short_number;
    else
        return ValueType::long_number; // long and the 32-bit enumerations
}

// A new object's and a new store's value: a number or a text.
struct Initial {
    // The literal's type picks the constructor. A plain 0 matches the integer one exactly, so it
    // is never taken as a null text pointer; "" leaves number at 0.
    constexpr Initial(std::int32_t value) : number(value) {}
    constexpr Initial(const char* value) : text(value) {}
    std::int32_t number = 0;
    std::string_view text;
};

struct OptionInfo {
    Option option;
    std::string_view name;
    std::int32_t dispid;
    ValueType type;
    OptionScope scope;
    std::string_view store_key;
    StoreForm form;
    Initial initial;
    Accepts accepts;

    constexpr bool is_text() const noexcept { return type == ValueType::text; }
};

// Rows follow the same list order as the Option enumerators, which makes an enumerator's value its
// row: TargetFile is row 6 although its dispatch id is 18.
inline constexpr std::array<OptionInfo, option_count> option_table = {{
#define TALLOWRAY_OPTION_INFO(name, dispid, type, scope, store_key, form, initial, accepts)        \
    {Option::name,                                                                                 \
     #name,                                                                                        \
     dispid,                                                                                       \
     value_type_of<type>(),                                                                        \
     OptionScope::scope,                                                                           \
     store_key,                                                                                    \
     StoreForm::form,                                                                              \
     Initial(initial),                                                                             \
     accepts},
    TALLOWRAY_OPTIONS(TALLOWRAY_OPTION_INFO)
#undef TALLOWRAY_OPTION_INFO
}};

// The index is not checked, so the argument must be a declared enumerator.
constexpr const OptionInfo& info_of(Option option) {
    return option_table[static_cast<std::size_t>(option)];
}

} // namespace tallowray
