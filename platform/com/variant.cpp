/*
 * Copies, moves and clears automation values and converts them between the types of VarType.
 * Ownership of a text follows the type field: copying allocates a second text, moving leaves the
 * source empty, and clear frees the text only while the type is bstr. change_type reads integers
 * through integer_of in 64 bits, narrows them with a range check, and replaces the target only
 * once the whole result exists.
 */
#include "platform/com/variant.hpp"

#include "platform/number_text.hpp"

#include <charconv>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace com {

Variant::Variant(const Variant& other) : type(other.type), i2(other.i2), i4(other.i4) {
    // A null text stays null, which already means the empty text, so only a real one costs an
    // allocation. If that allocation fails, bstr is still null and nothing leaks when the
    // constructor throws.
    if (type == VarType::bstr && other.bstr) {
        bstr = alloc_bstr(bstr_view(other.bstr));
        if (!bstr)
            throw std::bad_alloc();
    }
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is made before this value is touched, so a bad_alloc leaves it unchanged; the
        // move that follows cannot throw.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant::Variant(Variant&& other) noexcept
    : type(other.type), i2(other.i2), i4(other.i4), bstr(other.bstr) {
    other.bstr = nullptr;
    other.type = VarType::empty;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // Frees the text held so far; overwriting bstr without this would leak it.
        clear();
        type = other.type;
        i2 = other.i2;
        i4 = other.i4;
        bstr = other.bstr;
        other.bstr = nullptr;
        other.type = VarType::empty;
    }
    return *this;
}

Variant Variant::from_i2(std::int16_t value) noexcept {
    Variant v;
    v.type = VarType::i2;
    v.i2 = value;
    return v;
}

Variant Variant::from_i4(std::int32_t value) noexcept {
    Variant v;
    v.type = VarType::i4;
    v.i4 = value;
    return v;
}

Variant Variant::from_utf8(std::string_view text) { return from_bstr(bstr_from_utf8(text)); }

Variant Variant::from_bstr(BSTR text) noexcept {
    Variant v;
    v.type = VarType::bstr;
    v.bstr = text;
    return v;
}

void Variant::clear() noexcept {
    if (type == VarType::bstr)
        free_bstr(bstr);
    bstr = nullptr;
    i2 = 0;
    i4 = 0;
    type = VarType::empty;
}

namespace {

// The integer a variant holds, or an error.
HRESULT integer_of(const Variant& source, std::int64_t& value) {
    switch (source.type) {
    case VarType::empty:
        value = 0;
        return S_OK;
    case VarType::i2:
        value = source.i2;
        return S_OK;
    case VarType::i4:
        value = source.i4;
        return S_OK;
    case VarType::bstr: {
        const std::string text = utf8_from_bstr(source.bstr);
        std::size_t begin = text.find_first_not_of(" \t");
        std::size_t end = text.find_last_not_of(" \t");
        if (begin == std::string::npos)
            return DISP_E_TYPEMISMATCH;
        const char* first = text.data() + begin;
        const char* last = text.data() + end + 1;
        // from_chars takes a minus sign but no plus, so the plus is skipped here. "+7" gives 7,
        // while "+-7" and a lone "+" keep theirs and end as a type mismatch.
        if (*first == '+' && last - first > 1 && first[1] != '-')
            ++first;
        const auto [ptr, error] = std::from_chars(first, last, value);
        // The limit here is the 64-bit one. A text such as "70000" passes and fails only in
        // change_type, when i2 (at most 32767) is asked for.
        if (error == std::errc::result_out_of_range)
            return DISP_E_OVERFLOW;
        if (error != std::errc() || ptr != last)
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    }
    return DISP_E_BADVARTYPE;
}

} // namespace

HRESULT change_type(Variant& target, const Variant& source, VarType to) noexcept {
    try {
        Variant result;
        switch (to) {
        case VarType::empty:
            break;
        case VarType::i2:
        case VarType::i4: {
            std::int64_t value = 0;
            if (const HRESULT hr = integer_of(source, value); failed(hr))
                return hr;
            if (to == VarType::i2) {
                if (value < std::numeric_limits<std::int16_t>::min() ||
                    value > std::numeric_limits<std::int16_t>::max())
                    return DISP_E_OVERFLOW;
                result = Variant::from_i2(static_cast<std::int16_t>(value));
            } else {
                if (value < std::numeric_limits<std::int32_t>::min() ||
                    value > std::numeric_limits<std::int32_t>::max())
                    return DISP_E_OVERFLOW;
                result = Variant::from_i4(static_cast<std::int32_t>(value));
            }
            break;
        }
        case VarType::bstr:
            switch (source.type) {
            case VarType::empty:
                result = Variant::from_utf8("");
                break;
            case VarType::i2:
                result = Variant::from_utf8(platform::decimal_text(source.i2));
                break;
            case VarType::i4:
                result = Variant::from_utf8(platform::decimal_text(source.i4));
                break;
            case VarType::bstr:
                result = source;
                break;
            default:
                return DISP_E_BADVARTYPE;
            }
            break;
        default:
            return DISP_E_BADVARTYPE;
        }
        // Reached only when the conversion succeeded. source is not read after this point, so
        // target may be the same object.
        target = std::move(result);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
