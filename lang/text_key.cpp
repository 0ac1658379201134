/*
 * Holds the one table that ties a text key to its name in language files, the program that shows
 * it and its built-in English text, and answers lookups in both directions. Key to row goes
 * through entry_of, on which key_name, english_text and is_shown are built; name to key is a
 * separate scan in find_text_key. The table is constant and the functions keep no state, so they
 * can be called in any order and from several threads at once. The two using-enum lines let the
 * rows write bare enumerators such as PROCEED and none.
 */
#include "lang/text_key.hpp"

#include "platform/ini_document.hpp"

#include <algorithm>

namespace lang {

namespace {

using enum TextKey;
using enum ShownBy;

} // namespace

// clang-format off
const std::array<TextKeyEntry, text_key_count> text_keys = {{
    {PROCEED,                      "PROCEED",                      none, ""},
    {CANCEL,                       "CANCEL",                       both, "Cancel"},
    {PDF_OPTIONS,                  "PDF_OPTIONS",                  none, ""},
    {SEND_DOCUMENT,                "SEND_DOCUMENT",                none, ""},
    {SAVE_DOCUMENT,                "SAVE_DOCUMENT",                none, ""},
    {SAVE_AND_SEND,                "SAVE_AND_SEND",                none, ""},
    {GO_TO_FIRST_PAGE_TIP,         "GO_TO_FIRST_PAGE_TIP",         none, ""},
    {GO_TO_PREVIOUS_PAGE_TIP,      "GO_TO_PREVIOUS_PAGE_TIP",      none, ""},
    {GO_TO_NEXT_PAGE_TIP,          "GO_TO_NEXT_PAGE_TIP",          none, ""},
    {GO_TO_LAST_PAGE_TIP,          "GO_TO_LAST_PAGE_TIP",          none, ""},
    {MAKE_PAGE_FIRST_TIP,          "MAKE_PAGE_FIRST_TIP",          none, ""},
    {ONE_PAGE_BACK_TIP,            "ONE_PAGE_BACK_TIP",            none, ""},
    {DELETE_PAGE_TIP,              "DELETE_PAGE_TIP",              none, ""},
    {ONE_PAGE_FORWARD_TIP,         "ONE_PAGE_FORWARD_TIP",         none, ""},
    {MAKE_PAGE_LAST_TIP,           "MAKE_PAGE_LAST_TIP",           none, ""},
    {FIT_TO_PREVIEW_TIP,           "FIT_TO_PREVIEW_TIP",           none, ""},
    {REAL_SIZE_TIP,                "REAL_SIZE_TIP",                none, ""},
    {ZOOM_OUT_TIP,                 "ZOOM_OUT_TIP",                 none, ""},
    {ZOOM_IN_TIP,                  "ZOOM_IN_TIP",                  none, ""},
    {FORMAT_TITLE,                 "FORMAT_TITLE",                 none, ""},
    {DOCUMENT_INFO,                "DOCUMENT_INFO",                settings, "Document info"},
    {SECURITY,                     "SECURITY",                     settings, "Security"},
    {GENERAL,                      "GENERAL",                      settings, "General"},
    {PDF_SETTINGS,                 "PDF_SETTINGS",                 none, ""},
    {SAVE_PROFILE,                 "SAVE_PROFILE",                 settings, "Save"},
    {DELETE_PROFILE,               "DELETE_PROFILE",               settings, "Delete"},
    {PROFILES_CAPTION,             "PROFILES_CAPTION",             settings, "Profiles"},
    {SAVE_PROFILE_QUESTION,        "SAVE_PROFILE_QUESTION",        none, ""},
    {QUESTION,                     "QUESTION",                     both, "Question"},
    {WARNING,                      "WARNING",                      both, "Warning"},
    {ADD_PROFILE_QUESTION,         "ADD_PROFILE_QUESTION",         none, ""},
    {ENTER_PROFILE_NAME_PROMPT,    "ENTER_PROFILE_NAME_PROMPT",    settings, "Please enter profile name"},
    {OVERWRITE_PROFILE_PROMPT,     "OVERWRITE_PROFILE_PROMPT",     settings, "Would you like to overwrite existing profile ?"},
    {TITLE_CAPTION,                "TITLE_CAPTION",                settings, "Title:"},
    {AUTHOR_CAPTION,               "AUTHOR_CAPTION",               settings, "Author:"},
    {SUBJECT_CAPTION,              "SUBJECT_CAPTION",              settings, "Subject:"},
    {KEYWORDS_CAPTION,             "KEYWORDS_CAPTION",             settings, "Keywords:"},
    {ENABLE_PROTECTION,            "ENABLE_PROTECTION",            settings, "Enable PDF Security"},
    {ENABLE_USER_PASSWORD,         "ENABLE_USER_PASSWORD",         settings, "Enable user password"},
    {CONFIRM_USER_PASSWORD,        "CONFIRM_USER_PASSWORD",        none, ""},
    {ENABLE_OWNER_PASSWORD,        "ENABLE_OWNER_PASSWORD",        settings, "Enable owner password"},
    {CONFIRM_OWNER_PASSWORD,       "CONFIRM_OWNER_PASSWORD",       none, ""},
    {PDF_PROTECTION,               "PDF_PROTECTION",               settings, "PDF Protection"},
    {ENABLE_COPYING_INFORMATION,   "ENABLE_COPYING_INFORMATION",   settings, "Enable copying information"},
    {ENABLE_MODIFYING_ANNOTATION,  "ENABLE_MODIFYING_ANNOTATION",  settings, "Enable modifying annotation"},
    {ENABLE_MODIFYING_STRUCTURE,   "ENABLE_MODIFYING_STRUCTURE",   settings, "Enable modifying structure"},
    {ENABLE_PRINTING,              "ENABLE_PRINTING",              settings, "Enable printing"},
    {ENCRIPTION,                   "ENCRIPTION",                   settings, "Encryption"},
    {KEY_LENGTH,                   "KEY_LENGTH",                   settings, "Key length:"},
    {DOCUMENT_COMPRESSION_CAPTION, "DOCUMENT_COMPRESSION_CAPTION", settings, "Document compression"},
    {PAGE_LAYOUT_CAPTION,          "PAGE_LAYOUT_CAPTION",          settings, "Page layout"},
    {PDF_VERSION_CAPTION,          "PDF_VERSION_CAPTION",          settings, "PDF version"},
    {PAGE_MODE_CAPTION,            "PAGE_MODE_CAPTION",            settings, "Page mode"},
    {BW_COMPRESSION_CAPTION,       "BW_COMPRESSION_CAPTION",       settings, "1 bit depth image compression"},
    {COLOR_COMPRESSION_CAPTION,    "COLOR_COMPRESSION_CAPTION",    settings, "Color image compression"},
    {URL_AUTODETECTION_CAPTION,    "URL_AUTODETECTION_CAPTION",    settings, "URL automatic detection"},
    {USE_BOOKMARKS,                "USE_BOOKMARKS",                settings, "Use bookmarks"},
    {SINGLE_PAGE_TITLE,            "SINGLE_PAGE_TITLE",            settings, "Single Page"},
    {ONE_COLUMN_TITLE,             "ONE_COLUMN_TITLE",             settings, "One Column"},
    {TWO_COLUMNS_LEFT_TITLE,       "TWO_COLUMNS_LEFT_TITLE",       settings, "Two Columns Left"},
    {TWO_COLUMNS_RIGHT_TITLE,      "TWO_COLUMNS_RIGHT_TITLE",      settings, "Two Columns Right"},
    {USE_NONE_TITLE,               "USE_NONE_TITLE",               settings, "Use none"},
    {USE_OUTLINES_TITLE,           "USE_OUTLINES_TITLE",           settings, "Use outlines"},
    {USE_THUMBNAILS_TITLE,         "USE_THUMBNAILS_TITLE",         settings, "Use thumbnails"},
    {FULL_SCREEN_TITLE,            "FULL_SCREEN_TITLE",            settings, "Full screen"},
    {DO_NOT_COMPRESS_TITLE,        "DO_NOT_COMPRESS_TITLE",        settings, "None"},
    {RETURN_TO_MAIN_WINDOW,        "RETURN_TO_MAIN_WINDOW",        none, ""},
    {OPEN_FILE_QUESTION,           "OPEN_FILE_QUESTION",           none, ""},
    {GO_TO_PAGE_DLG_CAPTION,       "GO_TO_PAGE_DLG_CAPTION",       none, ""},
    {CORRECT_PAGE,                 "CORRECT_PAGE",                 none, ""},
    {ENTER_PAGE_FORMAT,            "ENTER_PAGE_FORMAT",            none, ""},
    {PROGRESS_DLG_CAPTION,         "PROGRESS_DLG_CAPTION",         none, ""},
    {PROGRESS_FORMAT,              "PROGRESS_FORMAT",              none, ""},
    {GATHERING_INFORMATION,        "GATHERING_INFORMATION",        none, ""},
    {PREPARING_DOCUMENT,           "PREPARING_DOCUMENT",           none, ""},
    {LANGUAGE_CHOISE_CAPTION,      "LANGUAGE_CHOISE_CAPTION",      settings, "Interface language"},
    {OPEN_PDF_DOCUMENTS_QUESTION,  "OPEN_PDF_DOCUMENTS_QUESTION",  converter, "Do you want to open folder with generated PDF documents ?"},
    {OPEN_PDF_DOCUMENT_QUESTION,   "OPEN_PDF_DOCUMENT_QUESTION",   converter, "Do you want to open generated PDF document ?"},
    {FILE_IS_OPENED_WARNING,       "FILE_IS_OPENED_WARNING",       converter, "The file is already opened by another application,please select another file name"},
    {NO_FILES_TO_CONVERT,          "NO_FILES_TO_CONVERT",          converter, "No files to convert"},
    {BROWSE_FOLDER,                "BROWSE_FOLDER",                converter, "Browse for destination folder:"},
    {CLEAR_LIST_QUESTION,          "CLEAR_LIST_QUESTION",          converter, "Are you sure to clear list ?"},
    {NO_PICTURE_MSG,               "NO_PICTURE_MSG",               converter, "Preview is not available. Please, select picture"},
    {MENU_FILE,                    "MENU_FILE",                    converter, "File"},
    {MENU_EDIT,                    "MENU_EDIT",                    converter, "Edit"},
    {MENU_VIEW,                    "MENU_VIEW",                    converter, "View"},
    {MENU_OPTIONS,                 "MENU_OPTIONS",                 converter, "Options"},
    {MENU_HELP,                    "MENU_HELP",                    converter, "Help"},
    {MENU_FILE_ADD_FILES,          "MENU_FILE_ADD_FILES",          converter, "Add file(s)...                Ins"},
    {MENU_FILE_ADD_FROM_FOLDERS,   "MENU_FILE_ADD_FROM_FOLDERS",   converter, "Add from folder(s)...   Ctrl+F"},
    {MENU_FILE_CONVERT,            "MENU_FILE_CONVERT",            converter, "Convert to PDF...        F5"},
    {MENU_FILE_EXIT,               "MENU_FILE_EXIT",               converter, "Exit"},
    {MENU_EDIT_MOVE_UP,            "MENU_EDIT_MOVE_UP",            converter, "Move up            Ctrl+PageUp"},
    {MENU_EDIT_MOVE_DOWN,          "MENU_EDIT_MOVE_DOWN",          converter, "Move down       Ctrl+PageDown"},
    {MENU_EDIT_REMOVE,             "MENU_EDIT_REMOVE",             converter, "Remove file(s)   Del"},
    {MENU_EDIT_REMOVE_ALL,         "MENU_EDIT_REMOVE_ALL",         converter, "Remove all        Ctrl+Del"},
    {MENU_EDIT_SETTINGS,           "MENU_EDIT_SETTINGS",           converter, "Preferences      Ctrl+P"},
    {MENU_VIEW_PREVIEW,            "MENU_VIEW_PREVIEW",            converter, "Image preview Ctrl + I"},
    {MENU_OPTIONS_CLEAR_AFTER,     "MENU_OPTIONS_CLEAR_AFTER",     converter, "Clear list after PDF generation"},
    {MENU_HELP_CONTENTS,           "MENU_HELP_CONTENTS",           converter, "Index   F1"},
    {MENU_HELP_OUR_SITE,           "MENU_HELP_OUR_SITE",           converter, "Visit our web-site"},
    {MENU_HELP_ABOUT,              "MENU_HELP_ABOUT",              converter, "About "},
    {BTN_ADD_FILE,                 "BTN_ADD_FILE",                 converter, "Add file"},
    {BTN_ADD_FROM_FOLDER,          "BTN_ADD_FROM_FOLDER",          converter, "Add from folder"},
    {BTN_REMOVE_FILE,              "BTN_REMOVE_FILE",              converter, "Remove file"},
    {BTN_REMOVE_ALL,               "BTN_REMOVE_ALL",               converter, "Remove all"},
    {BTN_MOVE_UP,                  "BTN_MOVE_UP",                  converter, "Move up"},
    {BTN_MOVE_DOWN,                "BTN_MOVE_DOWN",                converter, "Move down"},
    {BTN_ALL_TO_ONE,               "BTN_ALL_TO_ONE",               converter, "All to one PDF"},
    {BTN_PDF_PER_IMAGE,            "BTN_PDF_PER_IMAGE",            converter, "PDF per image"},
    {BTN_PDF_PER_DIRECTORY,        "BTN_PDF_PER_DIRECTORY",        converter, "PDF per directory"},
    {BTN_CREATE_PDF,               "BTN_CREATE_PDF",               converter, "Create PDF..."},
    {ABOUT_DLG_CAPTION,            "ABOUT_DLG_CAPTION",            converter, "About program"},
    {SEARCHING_CAPTION,            "SEARCHING_CAPTION",            converter, "Searching for files..."},
    {PAGES,                        "PAGES",                        converter, "Pages: "},
    {RASTER,                       "RASTER",                       settings, "Raster settings"},
    {OTHER,                        "OTHER",                        settings, "Common"},
    {BITS_PER_PIXEL,               "BITS_PER_PIXEL",               settings, "Bits per pixel"},
    {COMPRESSION_RATIO,            "COMPRESSION_RATIO",            settings, "Compression ratio"},
    {GRAYSCALE,                    "GRAYSCALE",                    settings, "Grayscale"},
    {MULTIPAGE,                    "MULTIPAGE",                    settings, "Multipage"},
}};
// clang-format on

const TextKeyEntry* entry_of(TextKey key) noexcept {
    // The table is in table order, not number order, and short: a plain search.
    const auto found = std::find_if(text_keys.begin(), text_keys.end(),
                                    [key](const TextKeyEntry& e) { return e.key == key; });
    // A row's position is not its key number, so indexing the table by number would give wrong
    // rows: PDF_SETTINGS has number 20 but stands at index 23, while index 20 holds DOCUMENT_INFO,
    // number 21. From RETURN_TO_MAIN_WINDOW on, the gaps shift things further: it has number 67
    // and index 66, and MULTIPAGE has number 125 and index 120. The end iterator must be tested
    // before it is dereferenced. The pointer returned leads into the static table, so it stays
    // valid for the whole run and the caller must not free it.
    return found != text_keys.end() ? &*found : nullptr;
}

// Gives back the name exactly as the table spells it, whatever case a language file used. The view
// refers to a string literal, so a caller may keep it without copying. Feeding the result to
// find_text_key leads back to the same key as long as no two names in the table are equal without
// regard to case.
std::string_view key_name(TextKey key) noexcept {
    // Null is a real outcome here: any int can be cast to TextKey, and 66 or 114, for example,
    // match no row.
    const TextKeyEntry* e = entry_of(key);
    // The fallback is a default-constructed view, since a string_view must not be built from a
    // null pointer. Its data() is null, so a caller that needs a C string has to check for an
    // empty result first.
    return e ? e->name : std::string_view();
}

// Returns the text untouched, including the parts that look like loose formatting.
// MENU_FILE_CONVERT comes back with its run of spaces and the closing "F5", and PAGES keeps the
// space after its colon. A caller that trims or shortens the result would lose the shortcut hint
// or the gap before the page count.
std::string_view english_text(TextKey key) noexcept {
    // The same search as in key_name, so a caller that wants several fields of one key can call
    // entry_of once and read the row.
    const TextKeyEntry* e = entry_of(key);
    // An empty result has two possible causes: the number is not in the table, or the row has no
    // English text. Where the difference matters, call entry_of and test for null.
    return e ? e->english : std::string_view();
}

// Decides by the shown_by column and does not look at the English text. The two columns have to be
// kept in step by hand when a row is added or changed: the table test expects a text exactly where
// shown_by is something other than none.
bool is_shown(TextKey key) noexcept {
    // A number without a row is not an error here; it leads to the answer false, the same as for a
    // key that is in the table but shown nowhere.
    const TextKeyEntry* e = entry_of(key);
    // The null test must stay on the left, because && skips the member access when there is no
    // row. Comparing against none lets converter, settings and both all count as shown: CANCEL
    // (both) gives true, PDF_OPTIONS (none) gives false.
    return e && e->shown_by != ShownBy::none;
}

// The whole name has to match, so a caller reading a file must cut off surrounding blanks first:
// "MENU_FILE " finds nothing, and neither does the bare beginning "MENU". Names count as the table
// spells them, ENCRIPTION and LANGUAGE_CHOISE_CAPTION included; changing such a string would make
// the entries of language files that use it unknown.
std::optional<TextKey> find_text_key(std::string_view name) noexcept {
    // Goes through the rows from the top and stops at the first match, so with two equal names the
    // later row could not be reached. For "menu_file" the scan passes 83 rows and stops at index
    // 83, whose key is MENU_FILE, number 84. An unknown name costs a comparison with all 121 rows.
    for (const TextKeyEntry& e : text_keys)
        if (platform::names_equal(e.name, name))
            return e.key;
    // An empty optional is needed because no number is free to mean "not found" by being zero:
    // PROCEED is a real key with number 0. Callers must therefore test whether the optional holds
    // a value, not whether the key is nonzero.
    return std::nullopt;
}

} // namespace lang
