#include "metafile/emf_library.hpp"

#include "platform/shared_library.hpp"

#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>

namespace metafile {

namespace {

struct EmfFunctions {
    decltype(&::U_emf_record_safe) U_emf_record_safe = nullptr;
    decltype(&::U_emf_record_sizeok) U_emf_record_sizeok = nullptr;
};

bool bind(EmfFunctions& functions, std::string& reason) {
    platform::SharedLibrary library;
    return library.open("libuemf.so.0", reason) &&
           library.bind(functions.U_emf_record_safe, "U_emf_record_safe", reason) &&
           library.bind(functions.U_emf_record_sizeok, "U_emf_record_sizeok", reason);
}

const EmfFunctions& emf() noexcept { return platform::bound_table<EmfFunctions, bind>(); }

} // namespace

bool emf_library(std::string& reason) {
    return platform::functions_available<EmfFunctions, bind>(reason);
}

} // namespace metafile

// libUEMF's functions as the program calls them. This file is built with hidden visibility:
// the program's calls bind here, the library's calls among its own functions stay inside it.
using metafile::emf;

extern "C" {

int U_emf_record_safe(const char* record) { return emf().U_emf_record_safe(record); }
int U_emf_record_sizeok(const char* record, const char* limit, uint32_t* size, uint32_t* type,
                        int reverse) {
    return emf().U_emf_record_sizeok(record, limit, size, type, reverse);
}

} // extern "C"
