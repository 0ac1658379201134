#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace intake {

// Turns inputs (as typed on a command line or dropped on a window) into the ordered list of
// image files to convert, appending to `files`. Relative paths are completed against
// `working_directory` (the one current when the inputs were given), so the list never depends
// on the directory the engine makes current later. Only files with an image extension are
// appended; anything else is dropped without a message. Paths that cannot pass through the job
// file (a line break or NUL in them) are skipped with a log line, and so are list files that
// cannot be read and list entries too long to be paths: `skipped` counts them. Searches run on
// a CollectingFileFinder and end before the call returns.
class InputCollection {
public:
    InputCollection(std::vector<std::string>& files, std::string working_directory);

    // A plain input or list entry: an image file (appended whether or not it exists), a
    // directory (its image files, not those of its subdirectories) or a wildcard pattern
    // (holding one of "*?<>|"; the matching image files, one level per component).
    void add_input_path(std::string_view path);

    // A value of -r: the image files of the directory and all its subdirectories, each
    // directory's own files first. A last component with an extension is a file-name pattern
    // searched for in the directory before it and all its subdirectories.
    void add_recursive_input(std::string_view path);

    // A value of -@: the file is split at runs of ";", ",", CR and LF, and every entry goes to
    // add_input_path. An unreadable list logs one line naming it and adds nothing.
    void read_list_file(std::string_view path);

    // How many inputs were skipped with a log line saying why.
    std::size_t skipped() const noexcept { return skipped_; }

    // `path` made absolute against `working_directory`, with "." components and doubled
    // separators taken out. An empty path stays empty.
    static std::string complete_path(std::string_view path, std::string_view working_directory);

    // Entries longer than this cannot be paths; they are skipped.
    static constexpr std::size_t max_entry_length = 4096;
    // A list file is read up to this size; the rest is ignored with a log line.
    static constexpr std::size_t max_list_size = std::size_t{256} << 20;

private:
    void append(std::string path);
    void skip(const std::string& why);
    void search(std::string_view root, const std::vector<std::string_view>& includes);

    std::vector<std::string>& files_;
    std::string working_directory_;
    std::size_t skipped_ = 0;
};

} // namespace intake
