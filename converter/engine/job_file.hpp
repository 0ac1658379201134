#pragma once

#include "converter/engine/path_list.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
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
    PathList files;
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

// Why a job file could not be made: "Cannot write the job file <path>: <reason>."
class JobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The job file of one conversion, owned by the front end that starts it for as long as the
// conversion runs. Each job file has a name of its own ("folionic-<pid>-XXXXXX.ini"), created
// exclusively, so conversions started side by side (in one process or several) never see each
// other's lists, and a file left by an earlier run is never taken. The file is removed when
// its owner goes, and also when the process ends through SIGINT, SIGTERM, SIGHUP or SIGQUIT
// (unless the process ignores that signal); a handler the process had installed still runs
// afterwards. Files left behind by processes that no longer exist (killed outright) are
// removed from the folder whenever a new job file is made there.
//
//     engine::JobFile job(files);                 // throws JobFileError with the reason
//     settings.job_path = job.path();
//     ... run the session; `job` goes after it ...
class JobFile {
public:
    // Writes `files` (as write_job_file does) into a new file in `folder`. Throws
    // JobFileError when the file cannot be created or written; nothing is left behind then.
    explicit JobFile(const std::vector<std::string>& files,
                     const std::filesystem::path& folder = default_folder());
    ~JobFile();
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;

    const std::string& path() const noexcept { return path_; }

    // Where job files go: the state folder of platform::program_folders() (made when missing)
    // for an installed program; in the portable layout $XDG_RUNTIME_DIR (private to the user)
    // when it names a folder, otherwise $TMPDIR, otherwise /tmp.
    static std::filesystem::path default_folder();

private:
    std::string path_;
    int slot_ = -1; // where the signal handlers find the path; -1 when no slot was free
};

} // namespace engine
