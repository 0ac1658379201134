#include "converter/engine/output_naming.hpp"

#include "platform/paths.hpp"

namespace engine {

namespace {

std::string_view without_one_trailing_slash(std::string_view text) {
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string single_document_folder(std::string_view output) {
    const auto dot = output.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view before_dot = output.substr(0, dot);
    const auto slash = before_dot.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(before_dot.substr(0, slash + 1));
}

std::string single_document_name(std::string_view output, bool use_prefix,
                                 std::string_view prefix) {
    if (!use_prefix)
        return std::string(output);
    const platform::PathParts parts = platform::split_path(output);
    return parts.drive + parts.directory + std::string(prefix) + parts.name + parts.extension;
}

std::string prepare_output_folder(std::string output) {
    // No folder given: the documents go into the current folder, never into "/".
    if (output.empty())
        return ".";
    if (!output.empty() && output.back() == '/')
        output.pop_back();
    if (!platform::directory_exists(output)) {
        output += '/';
        platform::create_directories(output);
    }
    return output;
}

std::string per_file_document_name(std::string_view output, std::string_view source_path,
                                   bool use_prefix, std::string_view prefix) {
    std::string name(without_one_trailing_slash(output));
    name += '/';
    if (use_prefix)
        name += prefix;
    name += platform::split_path(source_path).name;
    name += ".pdf";
    return name;
}

std::string folder_key(std::string_view source_path) {
    const platform::PathParts parts = platform::split_path(source_path);
    return parts.drive + parts.directory;
}

std::string per_folder_document_name(std::string_view output, std::string_view key) {
    std::string base(key);
    for (char& c : base)
        if (c == '/' || c == ':')
            c = '_';
    std::string name(without_one_trailing_slash(output));
    name += '/';
    name += base;
    name += ".pdf";
    return name;
}

} // namespace engine
