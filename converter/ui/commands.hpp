#pragma once

#include <cstdint>

namespace ui {

// Command numbers. Menu items, buttons and keys each send their own numbers; several numbers
// reach the same operation (see MainForm::dispatch_command).
namespace command {
// Menu items.
inline constexpr int menu_add_files = 40001;
inline constexpr int menu_add_folder = 40002;
inline constexpr int menu_convert = 40003;
inline constexpr int menu_exit = 40004;
inline constexpr int menu_move_up = 40005;
inline constexpr int menu_move_down = 40006;
inline constexpr int menu_remove = 40007;
inline constexpr int menu_remove_all = 40008;
inline constexpr int menu_settings = 40009;
inline constexpr int menu_about = 40011;
inline constexpr int menu_web_site = 40022;
inline constexpr int menu_preview = 40023;
inline constexpr int menu_clear_after = 40026;
inline constexpr int menu_help = 57666;
// Keyboard table.
inline constexpr int key_add_files = 40012;
inline constexpr int key_add_folder = 40013;
inline constexpr int key_convert = 40014;
inline constexpr int key_move_up = 40015;
inline constexpr int key_move_down = 40016;
inline constexpr int key_remove = 40017;
inline constexpr int key_remove_all = 40018;
inline constexpr int key_settings_ctrl_p = 40019; // Ctrl+P, as the Preferences item shows it
inline constexpr int key_settings = 40021;
inline constexpr int key_preview = 40024;
// Buttons of the form (their control numbers).
inline constexpr int button_add_file = 1087;
inline constexpr int button_add_folder = 1037;
inline constexpr int button_remove_file = 1039;
inline constexpr int button_remove_all = 1088;
inline constexpr int button_move_up = 1041;
inline constexpr int button_move_down = 1042;
inline constexpr int button_create_pdf = 1040;
} // namespace command

// Private messages of the desktop window, posted through platform::post_message.
inline constexpr std::uint32_t UM_ADD_FILE = 0xA264;         // lparam: new std::string path
inline constexpr std::uint32_t UM_SEARCH_DONE = 0xA265;      // the folder search ended
inline constexpr std::uint32_t UM_PREVIEW_SHOW = 0xA266;     // lparam: new std::string path
inline constexpr std::uint32_t UM_STATUS_INFO = 0xA271;      // lparam: new StatusInfo
inline constexpr std::uint32_t UM_MOVE_ITEM = 0xA272;        // wparam: from, lparam: to
inline constexpr std::uint32_t UM_CLEAR_STATUS = 0xA275;     // empty the four picture panes
inline constexpr std::uint32_t UM_SEARCH_CANCELLED = 0xA276; // Cancel of the searching dialog
inline constexpr std::uint32_t UM_PREVIEW_CLEAR = 0xA277;    // the preview shows nothing
inline constexpr std::uint32_t UM_PREVIEW_SHOWN = 0xA278;    // wparam: 1 shown, 0 hidden
inline constexpr std::uint32_t UM_HANDOVER_FILES = 1027;     // files wait on the clipboard

} // namespace ui
