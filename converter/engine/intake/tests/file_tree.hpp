#pragma once

#include "temp_dir.hpp"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace intake_testing {

// Creates the files and folders named relative to `root`: a name ending in "/" is a folder,
// anything else an empty file (its folders are made as needed).
inline void make_tree(const std::filesystem::path& root,
                      std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const std::filesystem::path path = root / name;
        if (name.ends_with('/')) {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            testing_support::write_text(path, "");
        }
    }
}

// Each name prefixed by `root` and "/".
inline std::vector<std::string> under(const std::filesystem::path& root,
                                      const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(root.string() + "/" + name);
    return paths;
}

} // namespace intake_testing
