#include "converter/engine/document_plan.hpp"

#include "converter/engine/output_naming.hpp"
#include "platform/paths.hpp"

#include <algorithm>

namespace engine {

namespace {

DocumentPlan all_in_one(const FrameList& frames, const SessionSettings& settings) {
    DocumentPlan plan;
    plan.mode = OutputMode::all_in_one;
    if (frames.empty())
        return plan; // nothing to put in a document: none is written
    PlannedDocument document;
    document.file_name =
        single_document_name(settings.output, settings.use_prefix, settings.prefix);
    document.frames.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        document.frames.push_back(i);
    plan.documents.push_back(std::move(document));
    return plan;
}

DocumentPlan one_per_file(const FrameList& frames, const SessionSettings& settings,
                          const std::string& output_folder) {
    DocumentPlan plan;
    plan.mode = OutputMode::one_per_file;
    // Files of the same name from different places each keep a document of their own.
    DocumentNames names;
    std::string last_path;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string path = frames[i].path;
        if (i == 0 || path != last_path) {
            plan.documents.push_back(
                {names.name_for(path, per_file_document_name(output_folder, path,
                                                             settings.use_prefix, settings.prefix)),
                 {}});
        }
        plan.documents.back().frames.push_back(i);
        last_path = std::move(path);
    }
    return plan;
}

DocumentPlan one_per_dir(const FrameList& frames, const std::string& output_folder) {
    DocumentPlan plan;
    plan.mode = OutputMode::one_per_dir;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string key = folder_key(frames[i].path);
        auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(key);
            plan.documents.push_back({{}, {}});
            found = keys.end() - 1;
        }
        plan.documents[static_cast<std::size_t>(found - keys.begin())].frames.push_back(i);
    }
    // Each folder is named after its path below the folder they all share; two paths that come
    // out alike ("a_b/" and "a/b/") still get a document each.
    const std::string common = common_folder(keys);
    DocumentNames names;
    for (std::size_t d = 0; d < keys.size(); ++d)
        plan.documents[d].file_name =
            names.name_for(keys[d], per_folder_document_name(output_folder, keys[d], common));
    return plan;
}

} // namespace

DocumentPlan plan_documents(const FrameList& frames, const SessionSettings& settings,
                            const std::string& output_folder) {
    switch (settings.mode) {
    case OutputMode::all_in_one:
        return all_in_one(frames, settings);
    case OutputMode::one_per_file:
        return one_per_file(frames, settings, output_folder);
    case OutputMode::one_per_dir:
        return one_per_dir(frames, output_folder);
    }
    return {};
}

std::string prepare_output(const SessionSettings& settings, bool have_frames) {
    if (settings.mode != OutputMode::all_in_one)
        return prepare_output_folder(settings.output);
    if (have_frames) {
        const std::string folder = single_document_folder(settings.output);
        if (!platform::directory_exists(folder))
            platform::create_directories(folder);
    }
    return {};
}

} // namespace engine
