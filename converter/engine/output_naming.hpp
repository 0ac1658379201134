#pragma once

#include <string>
#include <string_view>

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

} // namespace engine
