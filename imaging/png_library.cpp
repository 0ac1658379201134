/*
 * Routes the program's libpng calls to a copy of the library opened at run time. One macro list
 * names the functions and is expanded twice, first into a table of pointers typed from png.h, then
 * into the code that looks up each name in the library. The extern "C" functions at the end carry
 * libpng's own names, so callers compile against png.h as usual; each fetches the table through
 * png() and calls the pointer of the same name. Callers must get true from png_library before they
 * make such a call, because the forwards have no way to report a library that failed to open.
 */
#include "imaging/png_library.hpp"

#include "platform/shared_library.hpp"

#include <png.h>

namespace imaging {

namespace {

// Each libpng function the program calls needs an entry here and a forward at the end of the file.
// A forward without an entry does not compile, as the table has no such member; a call without a
// forward leaves an unresolved symbol at link time.
#define IMAGING_PNG_FUNCTIONS(X)                                                                   \
    X(png_create_info_struct)                                                                      \
    X(png_create_read_struct)                                                                      \
    X(png_destroy_read_struct)                                                                     \
    X(png_error)                                                                                   \
    X(png_get_PLTE)                                                                                \
    X(png_get_bit_depth)                                                                           \
    X(png_get_channels)                                                                            \
    X(png_get_color_type)                                                                          \
    X(png_get_error_ptr)                                                                           \
    X(png_get_image_height)                                                                        \
    X(png_get_image_width)                                                                         \
    X(png_get_interlace_type)                                                                      \
    X(png_get_io_ptr)                                                                              \
    X(png_get_pHYs)                                                                                \
    X(png_get_rowbytes)                                                                            \
    X(png_get_tRNS)                                                                                \
    X(png_get_valid)                                                                               \
    X(png_longjmp)                                                                                 \
    X(png_read_info)                                                                               \
    X(png_read_row)                                                                                \
    X(png_read_update_info)                                                                        \
    X(png_set_chunk_malloc_max)                                                                    \
    X(png_set_expand_gray_1_2_4_to_8)                                                              \
    X(png_set_interlace_handling)                                                                  \
    X(png_set_keep_unknown_chunks)                                                                 \
    X(png_set_longjmp_fn)                                                                          \
    X(png_set_read_fn)                                                                             \
    X(png_set_scale_16)                                                                            \
    X(png_set_tRNS_to_alpha)                                                                       \
    X(png_set_user_limits)

struct PngFunctions {
// The leading :: picks png.h's declaration over the member of the same name being declared.
// decltype only reads the type and does not use the function, so the table itself needs no libpng
// at link time.
#define IMAGING_PNG_FUNCTION(name) decltype(&::name) name = nullptr;
    IMAGING_PNG_FUNCTIONS(IMAGING_PNG_FUNCTION)
#undef IMAGING_PNG_FUNCTION
};

// Fills the table, or returns false at the first step that fails.
bool bind(PngFunctions& functions, std::string& reason) {
    platform::SharedLibrary library;
    // The 16 in the name is the library's binary interface. It has to match the png.h used for
    // compiling, since the pointer types and constants come from that header.
    if (!library.open("libpng16.so.16", reason))
        return false;
// Each entry becomes a bind call followed by &&, and the final true closes the chain. Evaluation
// stops at the first name that cannot be bound, so later lookups do not run after a failure.
#define IMAGING_PNG_BIND(name) library.bind(functions.name, #name, reason)&&
    return IMAGING_PNG_FUNCTIONS(IMAGING_PNG_BIND) true;
#undef IMAGING_PNG_BIND
}

const PngFunctions& png() noexcept { return platform::bound_table<PngFunctions, bind>(); }

} // namespace

// Passes the same table type and bind function as png() does, so the answer concerns the very
// functions the forwards call. png() itself has no parameter for a reason.
bool png_library(std::string& reason) {
    return platform::functions_available<PngFunctions, bind>(reason);
}

} // namespace imaging

// libpng's functions as the program calls them. This file is built with hidden visibility:
// the program's calls bind here, libpng's calls among its own functions stay inside it.
using imaging::png;

extern "C" {

// Inside the table expression the name means the member pointer, not this function, so the forward
// does not call itself. The same holds for the forwards below.
png_infop png_create_info_struct(png_const_structrp reader) {
    return png().png_create_info_struct(reader);
}
// libpng compares `version`, the caller's header version, with its own and returns null when they
// are incompatible. This matters here because the library is chosen when the program runs.
png_structp png_create_read_struct(png_const_charp version, png_voidp error_data,
                                   png_error_ptr on_error, png_error_ptr on_warning) {
    return png().png_create_read_struct(version, error_data, on_error, on_warning);
}
// Takes the addresses of the caller's pointers, because libpng sets them to null after freeing
// what they point to.
void png_destroy_read_struct(png_structpp reader, png_infopp info, png_infopp end_info) {
    png().png_destroy_read_struct(reader, info, end_info);
}
// png.h declares this function as never returning. The call goes through a pointer, so the marker
// after it tells the compiler that control does not come back.
void png_error(png_const_structrp reader, png_const_charp message) {
    png().png_error(reader, message);
    __builtin_unreachable();
}
// The palette pointer handed back refers to memory held by libpng's structures, so it must not be
// used after they are destroyed.
png_uint_32 png_get_PLTE(png_const_structrp reader, png_inforp info, png_colorp* palette,
                         int* count) {
    return png().png_get_PLTE(reader, info, palette, count);
}
png_byte png_get_bit_depth(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_bit_depth(reader, info);
}
png_byte png_get_channels(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_channels(reader, info);
}
png_byte png_get_color_type(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_color_type(reader, info);
}
png_voidp png_get_error_ptr(png_const_structrp reader) { return png().png_get_error_ptr(reader); }
png_uint_32 png_get_image_height(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_image_height(reader, info);
}
png_uint_32 png_get_image_width(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_image_width(reader, info);
}
png_byte png_get_interlace_type(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_interlace_type(reader, info);
}
png_voidp png_get_io_ptr(png_const_structrp reader) { return png().png_get_io_ptr(reader); }
// Returns zero when the image has no pHYs chunk, and then the outputs are not filled in. The unit
// also needs checking, as it may be unknown instead of metres.
png_uint_32 png_get_pHYs(png_const_structrp reader, png_const_inforp info, png_uint_32* x,
                         png_uint_32* y, int* unit) {
    return png().png_get_pHYs(reader, info, x, y, unit);
}
// The size follows the requested conversions only after png_read_update_info; a row buffer sized
// earlier can be too small.
size_t png_get_rowbytes(png_const_structrp reader, png_const_inforp info) {
    return png().png_get_rowbytes(reader, info);
}
png_uint_32 png_get_tRNS(png_const_structrp reader, png_inforp info, png_bytep* alpha, int* count,
                         png_color_16p* colour) {
    return png().png_get_tRNS(reader, info, alpha, count, colour);
}
png_uint_32 png_get_valid(png_const_structrp reader, png_const_inforp info, png_uint_32 flag) {
    return png().png_get_valid(reader, info, flag);
}
void png_longjmp(png_const_structrp reader, int value) {
    png().png_longjmp(reader, value);
    __builtin_unreachable();
}
void png_read_info(png_structrp reader, png_inforp info) { png().png_read_info(reader, info); }
// An error inside libpng can leave by a longjmp across this frame. Forwards must therefore hold no
// local object whose destructor has to run.
void png_read_row(png_structrp reader, png_bytep row, png_bytep display_row) {
    png().png_read_row(reader, row, display_row);
}
// Conversions such as png_set_scale_16 must be requested before this call, which makes the info
// structure describe the converted rows.
void png_read_update_info(png_structrp reader, png_inforp info) {
    png().png_read_update_info(reader, info);
}
void png_set_chunk_malloc_max(png_structrp reader, png_alloc_size_t bytes) {
    png().png_set_chunk_malloc_max(reader, bytes);
}
void png_set_expand_gray_1_2_4_to_8(png_structrp reader) {
    png().png_set_expand_gray_1_2_4_to_8(reader);
}
// Returns the number of passes, 1 for a plain image and 7 for an interlaced one; the caller reads
// all rows once per pass.
int png_set_interlace_handling(png_structrp reader) {
    return png().png_set_interlace_handling(reader);
}
void png_set_keep_unknown_chunks(png_structrp reader, int keep, png_const_bytep chunks, int count) {
    png().png_set_keep_unknown_chunks(reader, keep, chunks, count);
}
// The png_jmpbuf macro of png.h expands to a call of this function, so setjmp in the caller
// receives the buffer returned here. The size lets libpng detect a jmp_buf that differs from its
// own.
jmp_buf* png_set_longjmp_fn(png_structrp reader, png_longjmp_ptr jump, size_t size) {
    return png().png_set_longjmp_fn(reader, jump, size);
}
// `data` is what png_get_io_ptr later returns inside the read callback.
void png_set_read_fn(png_structrp reader, png_voidp data, png_rw_ptr read) {
    png().png_set_read_fn(reader, data, read);
}
void png_set_scale_16(png_structrp reader) { png().png_set_scale_16(reader); }
void png_set_tRNS_to_alpha(png_structrp reader) { png().png_set_tRNS_to_alpha(reader); }
// Has to be called before png_read_info, which checks the dimensions against these limits as it
// reads the header.
void png_set_user_limits(png_structrp reader, png_uint_32 width, png_uint_32 height) {
    png().png_set_user_limits(reader, width, height);
}

} // extern "C"
