#pragma once

#include <string>

#include "pdf/security_handler.hpp"

namespace pdf {

// Dots per inch across and down.
struct PageResolution {
    double x = 72;
    double y = 72;
};

// Everything the component's setters change. The writer reads the values live: page values
// when a page is begun or ended, information and viewer values at the end of the document;
// the version and the security values are taken when the document is begun.
struct DocumentSettings {
    std::string file_name;
    bool compress_content = true;
    int minor_version = 3; // PDF 1.3 or 1.4
    int page_layout = 1;   // SinglePage, OneColumn, TwoColumnLeft, TwoColumnRight
    int page_mode = 0;     // UseNone, UseOutlines, UseThumbs, FullScreen
    bool write_info = true;
    bool fit_window = false;
    bool center_window = false;
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;

    bool encrypt = false;
    KeyLength key_length = KeyLength::bits40;
    Permissions permissions;
    std::string user_password;
    std::string owner_password;

    PageResolution resolution; // of pages begun from now on
    int page_width = 0;        // pixels; 0 until set
    int page_height = 0;
};

} // namespace pdf
