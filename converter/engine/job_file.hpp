#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Marks a number that the job file does not give.
inline constexpr long missing_number = 123456;

// What the engine reads from a job file. Only `files` is used; the rest decides whether the
// file is accepted.
struct JobDescription {
    std::string device_name;
    std::string document_name;
    long resolution = 0;
    long orientation = 0;
    long paper_size = 0;
    std::optional<long> paper_length;
    std::optional<long> paper_width;
    long page_count = 0;
    std::vector<std::string> files;
};

// Writes the job file: the device and paper entries, "Pages"/"Count" and one "File<i>" key per
// path in list order. Keys of whatever file is already there are updated, not removed. Paths
// are written whole. Returns true when the file was written.
bool write_job_file(const std::filesystem::path& job_path, const std::vector<std::string>& files);

// Reads a job file back. nullopt when the device name is empty, a required number or the page
// count is missing, or any page key is missing or empty. Paper length and width are required
// on the NT family of systems, which this one counts as; `nt_family` false relaxes that.
std::optional<JobDescription> read_job_file(const std::filesystem::path& job_path,
                                            bool nt_family = true);

} // namespace engine
