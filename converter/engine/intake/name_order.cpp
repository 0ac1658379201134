#include "converter/engine/intake/name_order.hpp"

namespace intake {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned char lower(char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Compares the digit runs starting at a[i] and b[j] by value and moves both positions past
// them. Leading zeros do not count.
int compare_numbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && is_digit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && is_digit(b[j + 1]))
        ++j;
    std::size_t a_end = i;
    while (a_end < a.size() && is_digit(a[a_end]))
        ++a_end;
    std::size_t b_end = j;
    while (b_end < b.size() && is_digit(b[b_end]))
        ++b_end;
    // Without leading zeros, the longer run is the larger number.
    int result = 0;
    if (a_end - i != b_end - j)
        result = a_end - i < b_end - j ? -1 : 1;
    else
        result = a.substr(i, a_end - i).compare(b.substr(j, b_end - j));
    i = a_end;
    j = b_end;
    return result;
}

} // namespace

bool name_less(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const int numbers = compare_numbers(a, i, b, j);
            if (numbers != 0)
                return numbers < 0;
            continue;
        }
        const unsigned char ca = lower(a[i]);
        const unsigned char cb = lower(b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size(); // the name that ended first comes first
    return a < b;
}

} // namespace intake
