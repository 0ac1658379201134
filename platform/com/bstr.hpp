#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace com {

// Our BSTR: a pointer to UTF-16 code units, preceded by a 32-bit length in bytes and followed
// by a terminating zero. The length makes embedded zeros possible; null is a valid BSTR and
// means the empty string. A BSTR handed out by a call belongs to the caller, who frees it with
// free_bstr (or holds it in a Bstr).
using BSTR = char16_t*;

// A new BSTR holding `text`, or null when memory runs out.
BSTR alloc_bstr(std::u16string_view text) noexcept;
// Frees a BSTR from alloc_bstr; null is allowed.
void free_bstr(BSTR text) noexcept;
// The length in code units (0 for null).
std::size_t bstr_length(const char16_t* text) noexcept;
std::u16string_view bstr_view(const char16_t* text) noexcept;

// UTF-8 <-> UTF-16. Malformed input (bad UTF-8 sequences, overlong forms, unpaired
// surrogates) becomes U+FFFD; nothing is dropped silently and nothing throws but bad_alloc.
std::u16string utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::u16string_view text);

// A new BSTR from UTF-8 text; throws std::bad_alloc when memory runs out.
BSTR bstr_from_utf8(std::string_view text);
std::string utf8_from_bstr(const char16_t* text);

// Owns one BSTR and frees it; moves, never copies.
//     Bstr name;
//     hr = options->GetCurrentProfileName(name.out());
//     std::string text = name.utf8();
class Bstr {
public:
    Bstr() = default;
    // Throws std::bad_alloc when memory runs out.
    explicit Bstr(std::string_view utf8) : value_(bstr_from_utf8(utf8)) {}
    ~Bstr() { free_bstr(value_); }
    Bstr(Bstr&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) {
            free_bstr(value_);
            value_ = other.value_;
            other.value_ = nullptr;
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    // Takes ownership of a BSTR.
    static Bstr attach(BSTR text) noexcept {
        Bstr holder;
        holder.value_ = text;
        return holder;
    }

    BSTR get() const noexcept { return value_; }
    // For an out-parameter: frees the current text and hands out the slot.
    BSTR* out() noexcept {
        reset();
        return &value_;
    }
    // For an in-parameter passed by reference (BSTR*); the text stays ours.
    BSTR* by_ref() noexcept { return &value_; }
    // Gives the text up to the caller.
    BSTR release() noexcept {
        BSTR text = value_;
        value_ = nullptr;
        return text;
    }
    void reset() noexcept {
        free_bstr(value_);
        value_ = nullptr;
    }

    std::u16string_view view() const noexcept { return bstr_view(value_); }
    std::size_t length() const noexcept { return bstr_length(value_); }
    std::string utf8() const { return utf8_from_bstr(value_); }

private:
    BSTR value_ = nullptr;
};

} // namespace com
