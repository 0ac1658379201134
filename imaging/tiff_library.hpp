#pragma once

#include <string>

namespace imaging {

// libtiff is opened on first use, not linked: most runs read no TIFF and need neither it nor
// the five codec libraries it brings along. The program calls libtiff's functions as usual;
// they forward to the library once this has found it.

// True once libtiff is loaded (opening it on the first call); false with the loader's reason.
// Every way into libtiff (a file read, an image coded) asks this first.
bool tiff_library(std::string& reason);

} // namespace imaging
