#pragma once

// What a program says when it cannot make the options server's object.

#include "platform/program_folders.hpp"

#include <string>

namespace tallowray {

// "Cannot create the options server "Tallowray": ..." with what to do about it: the command
// that registers the server library of this installation for the user, or for every user.
// Short enough for one log line with the paths of an ordinary installation.
inline std::string cannot_create_message() {
    const std::string helpers = platform::program_folders().helpers;
    return "Cannot create the options server \"Tallowray\": it is not registered. Register it "
           "with \"" +
           helpers + "regsvr " + helpers +
           "libtallowray.so\" (with \"regsvr --system\" as root, for every user).";
}

} // namespace tallowray
