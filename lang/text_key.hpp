#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lang {

// The text keys of both programs. The number is what the code uses; the name (the
// enumerator's spelling) is the key of the "Interface" section of a language file.
// The enumerators follow the order of the key table below, whose numbers are not all in
// sequence.
enum class TextKey : int {
    PROCEED = 0,
    CANCEL = 1,
    PDF_OPTIONS = 2,
    SEND_DOCUMENT = 3,
    SAVE_DOCUMENT = 4,
    SAVE_AND_SEND = 5,
    GO_TO_FIRST_PAGE_TIP = 6,
    GO_TO_PREVIOUS_PAGE_TIP = 7,
    GO_TO_NEXT_PAGE_TIP = 8,
    GO_TO_LAST_PAGE_TIP = 9,
    MAKE_PAGE_FIRST_TIP = 10,
    ONE_PAGE_BACK_TIP = 11,
    DELETE_PAGE_TIP = 12,
    ONE_PAGE_FORWARD_TIP = 13,
    MAKE_PAGE_LAST_TIP = 14,
    FIT_TO_PREVIEW_TIP = 15,
    REAL_SIZE_TIP = 16,
    ZOOM_OUT_TIP = 17,
    ZOOM_IN_TIP = 18,
    FORMAT_TITLE = 19,
    DOCUMENT_INFO = 21,
    SECURITY = 22,
    GENERAL = 23,
    PDF_SETTINGS = 20,
    SAVE_PROFILE = 24,
    DELETE_PROFILE = 25,
    PROFILES_CAPTION = 26,
    SAVE_PROFILE_QUESTION = 27,
    QUESTION = 28,
    WARNING = 30,
    ADD_PROFILE_QUESTION = 29,
    ENTER_PROFILE_NAME_PROMPT = 31,
    OVERWRITE_PROFILE_PROMPT = 32,
    TITLE_CAPTION = 33,
    AUTHOR_CAPTION = 34,
    SUBJECT_CAPTION = 35,
    KEYWORDS_CAPTION = 36,
    ENABLE_PROTECTION = 37,
    ENABLE_USER_PASSWORD = 38,
    CONFIRM_USER_PASSWORD = 39,
    ENABLE_OWNER_PASSWORD = 40,
    CONFIRM_OWNER_PASSWORD = 41,
    PDF_PROTECTION = 42,
    ENABLE_COPYING_INFORMATION = 43,
    ENABLE_MODIFYING_ANNOTATION = 44,
    ENABLE_MODIFYING_STRUCTURE = 45,
    ENABLE_PRINTING = 46,
    ENCRIPTION = 47,
    KEY_LENGTH = 48,
    DOCUMENT_COMPRESSION_CAPTION = 49,
    PAGE_LAYOUT_CAPTION = 50,
    PDF_VERSION_CAPTION = 51,
    PAGE_MODE_CAPTION = 52,
    BW_COMPRESSION_CAPTION = 53,
    COLOR_COMPRESSION_CAPTION = 54,
    URL_AUTODETECTION_CAPTION = 55,
    USE_BOOKMARKS = 56,
    SINGLE_PAGE_TITLE = 57,
    ONE_COLUMN_TITLE = 58,
    TWO_COLUMNS_LEFT_TITLE = 59,
    TWO_COLUMNS_RIGHT_TITLE = 60,
    USE_NONE_TITLE = 61,
    USE_OUTLINES_TITLE = 62,
    USE_THUMBNAILS_TITLE = 63,
    FULL_SCREEN_TITLE = 64,
    DO_NOT_COMPRESS_TITLE = 65,
    RETURN_TO_MAIN_WINDOW = 67,
    OPEN_FILE_QUESTION = 68,
    GO_TO_PAGE_DLG_CAPTION = 69,
    CORRECT_PAGE = 70,
    ENTER_PAGE_FORMAT = 71,
    PROGRESS_DLG_CAPTION = 72,
    PROGRESS_FORMAT = 73,
    GATHERING_INFORMATION = 74,
    PREPARING_DOCUMENT = 75,
    LANGUAGE_CHOISE_CAPTION = 76,
    OPEN_PDF_DOCUMENTS_QUESTION = 77,
    OPEN_PDF_DOCUMENT_QUESTION = 78,
    FILE_IS_OPENED_WARNING = 79,
    NO_FILES_TO_CONVERT = 80,
    BROWSE_FOLDER = 81,
    CLEAR_LIST_QUESTION = 82,
    NO_PICTURE_MSG = 83,
    MENU_FILE = 84,
    MENU_EDIT = 85,
    MENU_VIEW = 86,
    MENU_OPTIONS = 87,
    MENU_HELP = 88,
    MENU_FILE_ADD_FILES = 89,
    MENU_FILE_ADD_FROM_FOLDERS = 90,
    MENU_FILE_CONVERT = 91,
    MENU_FILE_EXIT = 92,
    MENU_EDIT_MOVE_UP = 93,
    MENU_EDIT_MOVE_DOWN = 94,
    MENU_EDIT_REMOVE = 95,
    MENU_EDIT_REMOVE_ALL = 96,
    MENU_EDIT_SETTINGS = 97,
    MENU_VIEW_PREVIEW = 98,
    MENU_OPTIONS_CLEAR_AFTER = 99,
    MENU_HELP_CONTENTS = 100,
    MENU_HELP_OUR_SITE = 101,
    MENU_HELP_ABOUT = 102,
    BTN_ADD_FILE = 103,
    BTN_ADD_FROM_FOLDER = 104,
    BTN_REMOVE_FILE = 105,
    BTN_REMOVE_ALL = 106,
    BTN_MOVE_UP = 107,
    BTN_MOVE_DOWN = 108,
    BTN_ALL_TO_ONE = 109,
    BTN_PDF_PER_IMAGE = 110,
    BTN_PDF_PER_DIRECTORY = 111,
    BTN_CREATE_PDF = 112,
    ABOUT_DLG_CAPTION = 113,
    SEARCHING_CAPTION = 118,
    PAGES = 119,
    RASTER = 120,
    OTHER = 121,
    BITS_PER_PIXEL = 122,
    COMPRESSION_RATIO = 123,
    GRAYSCALE = 124,
    MULTIPAGE = 125,
};

// Which program shows a key's text.
enum class ShownBy {
    none,      // read from a language file and kept, but shown nowhere
    converter, // the desktop window of folionic
    settings,  // optwright
    both,
};

// One row of the key table: the key, its name in language files, who shows it, and the
// built-in English text it stands for (empty for keys that are shown nowhere). Menu items
// carry their shortcut hint in the text itself, as the menus show it.
struct TextKeyEntry {
    TextKey key;
    std::string_view name;
    ShownBy shown_by;
    std::string_view english;
};

inline constexpr std::size_t text_key_count = 121;

// Every text key, in table order.
extern const std::array<TextKeyEntry, text_key_count> text_keys;

// The key's number as the code uses it.
constexpr int key_number(TextKey key) noexcept { return static_cast<int>(key); }

// The table row of `key`, or null for a number that is not in the table.
const TextKeyEntry* entry_of(TextKey key) noexcept;

// The key's name in language files ("MENU_FILE"); empty for a number not in the table.
std::string_view key_name(TextKey key) noexcept;

// The built-in English text of `key`; empty for keys that no program shows.
std::string_view english_text(TextKey key) noexcept;

// True when at least one program shows the key's text.
bool is_shown(TextKey key) noexcept;

// The key whose name is `name`, matched without regard to ASCII case as language files
// match their keys, or nullopt.
std::optional<TextKey> find_text_key(std::string_view name) noexcept;

} // namespace lang
