/*
 * Turns the typed getters and setters of the options object into int and QString calls. For a
 * property, visit_property hands the matching pair of member functions to a generic lambda, and
 * the type of their argument decides at compile time whether the call is made or refused. The
 * profile methods call the object directly and convert indexes, names and flags on the way.
 */
#include "settings/options_connection.hpp"

#include "tallowray/itallowray.hpp"

#include <cstdint>
#include <limits>

namespace settings {

using com::HRESULT;
using tallowray::ITallowray;

namespace {

// A null result is accepted for an empty text, since a null BSTR stands for an empty string by COM
// convention. For any other text it means that memory ran out, and this throws instead of passing
// on an empty text.
com::Bstr to_bstr(const QString& text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    com::Bstr result = com::Bstr::attach(com::alloc_bstr(units));
    if (!result.get() && !text.isEmpty())
        throw std::bad_alloc();
    return result;
}

QString from_bstr(const com::Bstr& text) {
    const std::u16string_view units = text.view();
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// The visitor is compiled for each property type, so this must also compile for BSTR. if constexpr
// drops the numeric branch there, where the cast to int would not be valid.
template <class T> int get_number(ITallowray& options, HRESULT (ITallowray::*get)(T*)) {
    if constexpr (std::is_same_v<T, com::BSTR>) {
        return 0;
    } else {
        T value{};
        if (com::failed((options.*get)(&value)))
            return 0;
        return static_cast<int>(value);
    }
}

// A 16-bit property needs the range check because the cast would wrap: 65537 would arrive as 1 and
// be stored as a valid-looking value. It is refused here before the object is called.
template <class T> bool put_number(ITallowray& options, HRESULT (ITallowray::*put)(T), int value) {
    if constexpr (std::is_same_v<T, com::BSTR>) {
        return false;
    } else {
        if constexpr (std::is_same_v<T, std::int16_t>) {
            if (value < std::numeric_limits<std::int16_t>::min() ||
                value > std::numeric_limits<std::int16_t>::max())
                return false;
        }
        return com::succeeded((options.*put)(static_cast<T>(value)));
    }
}

// Profile indexes travel as 16-bit numbers. Without this check 65536 would turn into 0 and address
// a different profile. Negative indexes such as -1 pass and are left to the object to judge.
bool fits_index(int index) {
    return index >= std::numeric_limits<std::int16_t>::min() &&
           index <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

int OptionsConnection::number(Option option) const {
    return tallowray::visit_property(option,
                                     [&](auto get, auto) { return get_number(options_, get); });
}

bool OptionsConnection::set_number(Option option, int value) {
    return tallowray::visit_property(
        option, [&](auto, auto put) { return put_number(options_, put, value); });
}

QString OptionsConnection::text(Option option) const {
    return tallowray::visit_property(option, [&](auto get, auto) {
        com::Bstr value;
        if constexpr (std::is_same_v<decltype(get), HRESULT (ITallowray::*)(com::BSTR*)>)
            if (com::succeeded((options_.*get)(value.out())))
                return from_bstr(value);
        return QString();
    });
}

bool OptionsConnection::set_text(Option option, const QString& value) {
    return tallowray::visit_property(option, [&](auto, auto put) {
        // The temporary Bstr lives until the end of the full expression, so its pointer stays
        // valid during the call.
        if constexpr (std::is_same_v<decltype(put), HRESULT (ITallowray::*)(com::BSTR)>)
            return com::succeeded((options_.*put)(to_bstr(value).get()));
        else
            return false;
    });
}

int OptionsConnection::profiles_count() const {
    std::int16_t count = 0;
    if (com::failed(options_.GetProfilesCount(&count)))
        return 0;
    return count;
}

QString OptionsConnection::profile_name(int index) const {
    com::Bstr name;
    if (!fits_index(index) ||
        com::failed(options_.GetProfileName(static_cast<std::int16_t>(index), name.out())))
        return QString();
    return from_bstr(name);
}

int OptionsConnection::actual() const {
    std::int16_t index = 0;
    // A failure gives 0, which a caller cannot tell from a reported index of 0.
    if (com::failed(options_.GetActual(&index)))
        return 0;
    return index;
}

bool OptionsConnection::set_actual(int index) {
    return fits_index(index) &&
           com::succeeded(options_.SetActual(static_cast<std::int16_t>(index)));
}

bool OptionsConnection::profile_name_exists(const QString& name) const {
    com::Bstr text = to_bstr(name);
    std::int32_t exists = 0;
    if (com::failed(options_.IsProfileNameExist(text.by_ref(), &exists)))
        return false;
    return exists != 0;
}

bool OptionsConnection::options_exist() const {
    std::int32_t exists = 0;
    if (com::failed(options_.IsOptionsExist(&exists)))
        return false;
    return exists != 0;
}

bool OptionsConnection::add_profile(const QString& name) {
    com::Bstr text = to_bstr(name);
    return com::succeeded(options_.AddProfile(text.by_ref()));
}

bool OptionsConnection::update_profile() { return com::succeeded(options_.UpdateProfile()); }

bool OptionsConnection::remove_profile(int index) {
    return fits_index(index) &&
           com::succeeded(options_.RemoveProfile(static_cast<std::int16_t>(index)));
}

} // namespace settings
