#pragma once

#include "platform/com/bstr.hpp"
#include "platform/com/hresult.hpp"

#include <cstdint>
#include <string_view>

namespace com {

// The value types automation passes: nothing, 16-bit and 32-bit signed integers, texts.
enum class VarType : std::uint16_t { empty = 0, i2 = 2, i4 = 3, bstr = 8 };

// One automation value. Only the field that `type` names is meaningful; a Variant of type
// bstr owns its text (null means the empty text) and frees it. Copies are deep.
struct Variant {
    VarType type = VarType::empty;
    std::int16_t i2 = 0;
    std::int32_t i4 = 0;
    BSTR bstr = nullptr;

    Variant() = default;
    ~Variant() { clear(); }
    // Throws std::bad_alloc when a text cannot be copied.
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;

    static Variant from_i2(std::int16_t value) noexcept;
    static Variant from_i4(std::int32_t value) noexcept;
    // Throws std::bad_alloc.
    static Variant from_utf8(std::string_view text);
    // Takes ownership of `text`.
    static Variant from_bstr(BSTR text) noexcept;

    void clear() noexcept;
};

// Converts `source` to type `to` into `target` (which may be `source` itself):
// - integers to integers, DISP_E_OVERFLOW when the value does not fit;
// - texts to integers: optional blanks, an optional sign and decimal digits, optional blanks;
//   anything else DISP_E_TYPEMISMATCH, too large DISP_E_OVERFLOW;
// - integers to texts in decimal; empty to 0 or the empty text; anything to empty.
// On failure `target` is left as it was.
HRESULT change_type(Variant& target, const Variant& source, VarType to) noexcept;

} // namespace com
