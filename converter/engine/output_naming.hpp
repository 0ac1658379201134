#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The names of the documents a conversion writes, one function per rule.

// All pages in one document: the folder that must exist before `output` is written: `output`
// cut at its last dot, then after its last "/" (kept). Empty when either is missing.
std::string single_document_folder(std::string_view output);

// All pages in one document: `output` itself, or rebuilt with `prefix` before the file name.
std::string single_document_name(std::string_view output, bool use_prefix, std::string_view prefix);

// One document per file or per folder: `output` as the folder to write into. One trailing "/"
// is removed; when the folder does not exist, a "/" is put back and every folder along it is
// created. An empty `output` is the current folder ("."). Returns `output` as the modes
// then use it.
std::string prepare_output_folder(std::string output);

// One document per file: <output>/<file name>.pdf, or <output>/<prefix><file name>.pdf.
std::string per_file_document_name(std::string_view output, std::string_view source_path,
                                   bool use_prefix, std::string_view prefix);

// One document per folder: the key that groups pages (the source path's folder, with its
// trailing "/"), and the document named after it (every "/" and ":" of the key made "_").
std::string folder_key(std::string_view source_path);
std::string per_folder_document_name(std::string_view output, std::string_view key);

// The folder that all `keys` (folders ending in "/") lie in, ending in "/": "/a/b/" and
// "/a/c/d/" give "/a/". Empty when `keys` is empty or the keys share nothing (relative ones).
std::string common_folder(const std::vector<std::string>& keys);

// One document per folder, named after the folder's path below `common` with every "/" made
// "_" ("/in/a/b/" below "/in/" gives <output>/a_b.pdf). The folder `common` itself is named
// after its own last component ("/in/" gives <output>/in.pdf; "/" gives <output>/_.pdf).
std::string per_folder_document_name(std::string_view output, std::string_view key,
                                     std::string_view common);

// Hands out the document names of one run so that no two different sources share one: the
// first source keeps the name it asks for, each further source asking for a name already
// given gets the first free one of "<name> (2).pdf", "<name> (3).pdf", ... (the number goes
// before the extension). A source asking again gets its name again. Names and sources are
// compared exactly.
class DocumentNames {
public:
    std::string name_for(const std::string& source, const std::string& wanted);

private:
    std::map<std::string, std::string> given_by_source_;
    std::set<std::string> taken_;
};

} // namespace engine
