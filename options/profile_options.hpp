#pragma once

#include <cstdint>
#include <string>

namespace tallowray {

// The options one profile holds. The member initialisers are the default profile options:
// what a new or reset store writes into "<default>" and what a new object starts with.
// Flags are kept as given (any non-zero value is true).
struct ProfileOptions {
    std::int32_t compression = 1;             // PDFCompression, Flate
    std::int32_t layout = 1;                  // PageLayout, OneColumn
    std::int32_t version = 0;                 // PDFVersion, Acrobat4x
    std::int32_t mode = 0;                    // PageMode, UseNone
    std::int32_t key_length = 0;              // CryptoKeyLength, Key40bit
    std::int32_t bw_image_compression = 2;    // BWCompression, CCITT3
    std::int32_t color_image_compression = 0; // ColorCompression, itcFlate
    std::int32_t pdf_protection_enabled = 0;
    std::int32_t enable_copy_information = 0;
    std::int32_t enable_modify_annotation = 0;
    std::int32_t enable_modify_structure = 0;
    std::int32_t enable_printing = 0;
    std::int32_t url_autodetection = 1;
    std::int32_t use_bookmarks = 0;
    std::string user_password;
    std::string owner_password;
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;

    friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

struct OptionProfile {
    std::string name;
    ProfileOptions options;
};

// The name of profile 0, which every valid store has.
inline constexpr const char* default_profile_name = "<default>";

// Store-wide settings of section "Printer settings", with their defaults.
struct PrinterSettings {
    std::string target_file;
    std::string target_dir;
    std::int32_t show_error_messages = 1;
    std::int32_t silent_mode = 1;
    std::int32_t create_directory_if_not_exist = 1;
    std::int32_t overwrite_file_if_exist = 0;
    std::int32_t using_target_file = 1;
};

// Store-wide settings of section "Raster parameters", with their defaults.
struct RasterParameters {
    std::int16_t jpeg_compression = 40;
    std::int16_t tiff_colormode = 24;
    std::int32_t tiff_multipage = 0;
    std::int16_t bmp_colormode = 24;
    std::int16_t png_colormode = 24;
    std::int32_t jpeg_grayscale = 0;
};

} // namespace tallowray
