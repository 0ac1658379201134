/*
 * Builds the paths of the documents a conversion writes, as plain text with "/" as the separator.
 * Only prepare_output_folder touches the file system. For one document per folder, folder_key
 * groups the sources, common_folder finds what the keys share, and the three-argument
 * per_folder_document_name names each document by the rest. Different sources can arrive at equal
 * names, which DocumentNames tells apart by remembering what it has handed out.
 */
#include "converter/engine/output_naming.hpp"

#include "platform/paths.hpp"

namespace engine {

namespace {

// Lets callers append "/" whether or not the folder came with one. "/" itself becomes empty, so
// the root still yields "/name.pdf".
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
    // The slash is kept: "/out/report.pdf" gives "/out/".
    return std::string(before_dot.substr(0, slash + 1));
}

std::string single_document_name(std::string_view output, bool use_prefix,
                                 std::string_view prefix) {
    if (!use_prefix)
        return std::string(output);
    const platform::PathParts parts = platform::split_path(output);
    // No separator is added here, so the directory part has to bring its own trailing "/".
    return parts.drive + parts.directory + std::string(prefix) + parts.name + parts.extension;
}

std::string prepare_output_folder(std::string output) {
    // No folder given: the documents go into the current folder, never into "/".
    if (output.empty())
        return ".";
    if (!output.empty() && output.back() == '/')
        output.pop_back();
    // A folder just created is returned with its "/", an existing one without; the naming
    // functions accept both forms.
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

std::string common_folder(const std::vector<std::string>& keys) {
    if (keys.empty())
        return {};
    std::string common = keys.front();
    // The candidate only shrinks from key to key, so the order of the keys does not change the
    // result.
    for (const std::string& key : keys) {
        std::size_t same = 0;
        while (same < common.size() && same < key.size() && common[same] == key[same])
            ++same;
        common.resize(same);
        // Back to the last whole component.
        const std::size_t slash = common.rfind('/');
        // Matching characters may end inside a component: "/in/ab/" and "/in/ac/" agree on
        // "/in/a", which is cut back to "/in/".
        common.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    return common;
}

std::string per_folder_document_name(std::string_view output, std::string_view key,
                                     std::string_view common) {
    std::string base;
    if (key.size() > common.size() && key.starts_with(common)) {
        base = key.substr(common.size());
    } else {
        // The common folder itself: its own name.
        std::string_view folder = without_one_trailing_slash(key);
        // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole text is the
        // name.
        base = folder.substr(folder.rfind('/') + 1);
    }
    // Done before the replacement below, or "a/b/" would become "a_b_" instead of "a_b".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    for (char& c : base)
        if (c == '/')
            c = '_';
    if (base.empty())
        base = "_";
    std::string name(without_one_trailing_slash(output));
    name += '/';
    name += base;
    name += ".pdf";
    return name;
}

std::string DocumentNames::name_for(const std::string& source, const std::string& wanted) {
    // Looked up by source first, so a repeated source gets its earlier name even if `wanted`
    // differs this time.
    if (const auto given = given_by_source_.find(source); given != given_by_source_.end())
        return given->second;
    std::string name = wanted;
    if (taken_.count(name) > 0) {
        const std::size_t slash = wanted.rfind('/');
        const std::size_t dot = wanted.rfind('.');
        // A dot counts as the start of an extension only inside the last component and not as its
        // first character after a slash: "/out/.pdf" becomes "/out/.pdf (2)".
        const std::size_t cut =
            dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                ? dot
                : wanted.size();
        // Numbered names are tested too, since a source may have asked for one itself: with
        // "a.pdf" and "a (2).pdf" taken, the next is "a (3).pdf".
        for (int number = 2; taken_.count(name) > 0; ++number)
            name = wanted.substr(0, cut) + " (" + std::to_string(number) + ")" + wanted.substr(cut);
    }
    taken_.insert(name);
    given_by_source_.emplace(source, name);
    return name;
}

} // namespace engine
