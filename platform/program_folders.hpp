#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where the programs find their parts and keep their state. Every folder ends in "/".
//
// Parts: a program in <prefix>/bin/ (with <prefix>/share/folionic/ beside it) or in
// <prefix>/lib/folionic/ belongs to an installed tree: programs in <prefix>/bin/, the options
// server and its tools in <prefix>/lib/folionic/, language files and help in
// <prefix>/share/folionic/. Anywhere else (a build tree) every part lies beside the program.
//
// State: when the programs' folder is writable and holds "PdfPrinter.ini" (the portable
// layout), the store, "Lang.ini" and "logfile" lie there, and job files go where they always
// went (see engine::JobFile). Otherwise the store and "Lang.ini" lie in
// $XDG_CONFIG_HOME/folionic/ (~/.config/folionic/) and "logfile" and job files in
// $XDG_STATE_HOME/folionic/ (~/.local/state/folionic/). Nothing is created here: see
// make_private_folder.
struct ProgramFolders {
    bool portable = false;
    std::string programs; // folionic, optwright
    std::string helpers;  // the options server, regsvr, comcall
    std::string data;     // Lang/, the help file
    std::string config;   // "PdfPrinter.ini", "Lang.ini"
    std::string state;    // "logfile", job files
};

// The folders of the running program (its directory from program_directory()), read from the
// environment as it is now.
ProgramFolders program_folders();

// The same for a program whose directory (ending in "/") is `program_directory`.
ProgramFolders program_folders(std::string_view program_directory);

// The store of option profiles that every program and the options server use.
std::string profile_store_path();

// Creates `folder` and any missing folder above it, each new one readable by its owner only
// (0700); existing folders are left as they are. True when `folder` is a folder afterwards.
bool make_private_folder(std::string_view folder);

} // namespace platform
