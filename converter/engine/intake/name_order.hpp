#pragma once

#include <string_view>

namespace intake {

// The order in which a file manager lists names: letters compared without regard to ASCII
// case, runs of digits by their numeric value ("scan2" before "scan10"), and names that are
// still equal (as "Scan" and "scan", or "a01" and "a1") by their bytes. A strict weak order
// that puts no two different names on the same place.
bool name_less(std::string_view a, std::string_view b);

} // namespace intake
