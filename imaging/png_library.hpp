#pragma once

#include <string>

namespace imaging {

// libpng is opened on first use, not linked: runs that read no PNG do not load it. The program
// calls libpng's functions as usual; they forward to the library once this has found it.

// True once libpng is loaded (opening it on the first call); false with the loader's reason.
// Every way into libpng asks this first.
bool png_library(std::string& reason);

} // namespace imaging
