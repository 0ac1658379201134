#pragma once

#include <string>

namespace metafile {

// libUEMF, whose record checks the reader runs on every record, is opened on first use, not
// linked: runs that play no metafile do not load it. The program calls its functions as
// usual; they forward to the library once this has found it.

// True once libUEMF is loaded (opening it on the first call); false with the loader's reason.
bool emf_library(std::string& reason);

} // namespace metafile
