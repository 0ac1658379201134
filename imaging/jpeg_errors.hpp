#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace imaging {

// libjpeg's error manager as every libjpeg user of the program sets it up: an error formats
// its message into `message`, keeps its code and longjmps back to `jump`; warnings are
// counted (a premature end of the data noted), nothing is ever printed. Plain data: the code
// between a setjmp on `jump` and the libjpeg calls it guards holds no object with a
// destructor.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0;             // libjpeg's message code of the error
    bool data_ended = false;  // the data ended before the image did
    bool read_failed = false; // a source manager could not read (set by the source)
};

// Sets up `errors` and returns the manager to put into a libjpeg struct's `err`.
jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors);

} // namespace imaging
