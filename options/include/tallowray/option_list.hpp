#pragma once

// Every property of the options interface, declared once. The interface's members, the
// server's object, its dispatch names, its profile store and the clients' option lists are
// all made from these lists. A new option is one more line at the end of
// TALLOWRAY_OPTIONS_AFTER_PROFILE_METHODS (the interface's table only grows at its end).
//
// X(name, dispid, type, scope, store_key, form, initial, accepts)
//   name       the property: get_<name> and put_<name>, and its name through IDispatch
//   dispid     its dispatch id
//   type       its type in the interface
//   scope      profile: one of the current options, kept in every profile section;
//              printer, raster: a store-wide setting of "Printer settings" or
//              "Raster parameters"
//   store_key  its key in "PdfPrinter.ini"
//   form       how the store spells it: integer (decimal), flag ("Y" or "N"), text (as it
//              is), password (enciphered, hexadecimal)
//   initial    a new object's and a new store's value. A missing key reads as 0, "N" or empty
//              in a profile section and as this value in a store-wide section.
//   accepts    what a put takes: any_value, range(low, high) or colour_mode

// clang-format off
#define TALLOWRAY_OPTIONS_BEFORE_PROFILE_METHODS(X)                                                \
    X(Compression,               1,  PDFCompression,   profile,                                    \
      "Compression",                   integer,  1,  range(0, 1))                                  \
    X(Layout,                    2,  PageLayout,       profile,                                    \
      "Page layout",                   integer,  1,  range(0, 3))                                  \
    X(Version,                   3,  PDFVersion,       profile,                                    \
      "PDF version",                   integer,  0,  range(0, 1))                                  \
    X(Mode,                      4,  PageMode,         profile,                                    \
      "Page mode",                     integer,  0,  range(0, 3))                                  \
    X(KeyLength,                 5,  CryptoKeyLength,  profile,                                    \
      "Key length",                    integer,  0,  range(0, 1))                                  \
    X(BWImageCompression,        6,  BWCompression,    profile,                                    \
      "BW Compression",                integer,  2,  range(2, 4))                                  \
    X(TargetFile,                18, BSTR,             printer,                                    \
      "Target file",                   text,     "", any_value)                                    \
    X(TargetDir,                 19, BSTR,             printer,                                    \
      "Target directory",              text,     "", any_value)                                    \
    X(ShowErrorMessages,         20, std::int32_t,     printer,                                    \
      "Show error messages",           flag,     1,  any_value)                                    \
    X(SilentMode,                21, std::int32_t,     printer,                                    \
      "Silent mode",                   flag,     1,  any_value)                                    \
    X(CreateDirectoryIfNotExist, 22, std::int32_t,     printer,                                    \
      "Create directory if not exist", flag,     1,  any_value)                                    \
    X(OverwriteFileIfExist,      23, std::int32_t,     printer,                                    \
      "Overwrite file if exist",       flag,     0,  any_value)                                    \
    X(UsingTargetFile,           24, std::int32_t,     printer,                                    \
      "Using target file",             flag,     1,  any_value)                                    \
    X(JPEG_COMPRESSION,          25, std::int16_t,     raster,                                     \
      "Jpeg compression",              integer,  40, range(0, 255))                                \
    X(TIFF_COLORMODE,            26, std::int16_t,     raster,                                     \
      "TIFF colormode",                integer,  24, colour_mode)                                  \
    X(TIFF_MULTIPAGE,            27, std::int32_t,     raster,                                     \
      "TIFF is multipage",             flag,     0,  any_value)                                    \
    X(BMP_COLORMODE,             28, std::int16_t,     raster,                                     \
      "BMP colormode",                 integer,  24, colour_mode)                                  \
    X(PNG_COLORMODE,             29, std::int16_t,     raster,                                     \
      "PNG colormode",                 integer,  24, colour_mode)                                  \
    X(PdfProtectionEnabled,      30, std::int32_t,     profile,                                    \
      "Pdf protection enabled",        flag,     0,  any_value)                                    \
    X(EnableCopyInformation,     31, std::int32_t,     profile,                                    \
      "Enable copying information",    flag,     0,  any_value)                                    \
    X(EnableModifyAnnotation,    32, std::int32_t,     profile,                                    \
      "Enable modifying annotation",   flag,     0,  any_value)                                    \
    X(EnableModifyStructure,     33, std::int32_t,     profile,                                    \
      "Enable modifying structure",    flag,     0,  any_value)                                    \
    X(EnablePrinting,            34, std::int32_t,     profile,                                    \
      "Enable printing",               flag,     0,  any_value)                                    \
    X(UserPassword,              35, BSTR,             profile,                                    \
      "User password",                 password, "", any_value)                                    \
    X(OwnerPassword,             36, BSTR,             profile,                                    \
      "Owner password",                password, "", any_value)                                    \
    X(Title,                     37, BSTR,             profile,                                    \
      "Title",                         text,     "", any_value)                                    \
    X(Author,                    38, BSTR,             profile,                                    \
      "Author",                        text,     "", any_value)                                    \
    X(Subject,                   39, BSTR,             profile,                                    \
      "Subject",                       text,     "", any_value)                                    \
    X(Keywords,                  40, BSTR,             profile,                                    \
      "Keywords",                      text,     "", any_value)                                    \
    X(URL_Autodetection,         41, std::int32_t,     profile,                                    \
      "URL autodetection",             flag,     1,  any_value)                                    \
    X(JPEG_GRAYSCALE,            42, std::int32_t,     raster,                                     \
      "Jpeg grayscale",                flag,     0,  any_value)

#define TALLOWRAY_OPTIONS_AFTER_PROFILE_METHODS(X)                                                 \
    X(UseBookmarks,              44, std::int32_t,     profile,                                    \
      "Use bookmarks",                 flag,     0,  any_value)                                    \
    X(ColorImageCompression,     45, ColorCompression, profile,                                    \
      "Color image compression",       integer,  0,  range(0, 1))
// clang-format on

#define TALLOWRAY_OPTIONS(X)                                                                       \
    TALLOWRAY_OPTIONS_BEFORE_PROFILE_METHODS(X) TALLOWRAY_OPTIONS_AFTER_PROFILE_METHODS(X)
