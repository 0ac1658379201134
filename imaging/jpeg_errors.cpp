/*
 * Routes libjpeg's callbacks into the caller's JpegErrors: a fatal error jumps back to its setjmp,
 * warnings are recorded, and text output is dropped.
 */
#include "imaging/jpeg_errors.hpp"

#include <jerror.h>

namespace imaging {

namespace {

extern "C" void jpeg_on_error(j_common_ptr cinfo) {
    // Works because `manager` is the first member of JpegErrors, so both share one address.
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    errors->code = cinfo->err->msg_code;
    std::longjmp(errors->jump, 1);
}

extern "C" void jpeg_on_message(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (level < 0) {
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            errors->data_ended = true;
        cinfo->err->num_warnings++;
    }
}

extern "C" void jpeg_on_output(j_common_ptr) {}

} // namespace

jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors) {
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    // Must follow jpeg_std_error, which fills in the default handlers.
    manager->error_exit = jpeg_on_error;
    manager->emit_message = jpeg_on_message;
    manager->output_message = jpeg_on_output;
    errors.message[0] = '\0';
    return manager;
}

} // namespace imaging
