#include "converter/engine/job_file.hpp"

#include "converter/engine/ini_file.hpp"
#include "platform/atomic_file.hpp"
#include "platform/ini_document.hpp"
#include "platform/program_folders.hpp"
#include "platform/signal_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

void set_job_entries(platform::IniDocument& document, std::size_t count) {
    document.set("Device", "DeviceName", "X2Pdf");
    document.set("Document", "Name", "Untitled");
    document.set("Document", "Resolution", "300");
    document.set("Document", "Orientation", "1");
    document.set("Document", "PaperSize", "9");
    document.set("Document", "PaperLength", "2970");
    document.set("Document", "PaperWidth", "2100");
    document.set("Pages", "Count", std::to_string(count));
}

constexpr std::string_view job_file_prefix = "folionic-";
constexpr std::string_view job_file_suffix = ".ini";

// Removes job files of this user in `folder` whose process no longer exists and that are old
// enough that no conversion can still be about to read them.
void remove_abandoned_job_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(job_file_prefix) || !name.ends_with(job_file_suffix))
            continue;
        const std::string_view rest = std::string_view(name).substr(job_file_prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        const auto written = std::filesystem::last_write_time(entry.path(), ignored);
        if (ignored || now - written < std::chrono::minutes(10))
            continue;
        std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace

JobFile::JobFile(const std::vector<std::string>& files, const std::filesystem::path& folder) {
    remove_abandoned_job_files(folder);

    // The name is armed for removal before the file exists, so that a signal at any moment
    // finds it: one that comes before the file is made is caught by the check after it.
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string unique;
        for (int i = 0; i < 8; ++i)
            unique += letters[random() % (sizeof letters - 1)];
        path_ = (folder / job_file_prefix).string() + std::to_string(::getpid()) + "-" + unique +
                std::string(job_file_suffix);
        slot_ = platform::remove_on_signal(path_);
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int open_error = errno;
        if (fd >= 0 && platform::signal_ending())
            ::unlink(path_.c_str());
        if (fd < 0) {
            platform::keep_on_signal(slot_);
            slot_ = -1;
            if (open_error != EEXIST)
                throw JobFileError("Cannot write the job file in " + folder.string() + ": " +
                                   std::strerror(open_error) + ".");
        }
    }
    if (fd < 0)
        throw JobFileError("Cannot write the job file in " + folder.string() + ": no free name.");

    // The settings, then one entry a file appended to the last section, written in pieces:
    // a long list is never held a second time as the file's text.
    platform::IniDocument document;
    set_job_entries(document, files.size());
    std::string piece = document.text();
    bool written = true;
    constexpr std::size_t piece_size = 64 * 1024;
    for (std::size_t i = 0; i < files.size() && written; ++i) {
        piece += "File";
        piece += std::to_string(i);
        piece += '=';
        piece += files[i];
        piece += '\n';
        if (piece.size() >= piece_size) {
            written = platform::write_all(fd, piece);
            piece.clear();
        }
    }
    written = written && platform::write_all(fd, piece);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
        const int reason = written ? errno : write_error;
        ::unlink(path_.c_str());
        platform::keep_on_signal(slot_);
        throw JobFileError("Cannot write the job file " + path_ + ": " + std::strerror(reason) +
                           ".");
    }
}

JobFile::~JobFile() {
    // Disarmed first: a signal arriving now finds nothing to remove, and the file goes here.
    platform::keep_on_signal(slot_);
    ::unlink(path_.c_str());
}

std::filesystem::path JobFile::default_folder() {
    const platform::ProgramFolders folders = platform::program_folders();
    if (!folders.portable) {
        // Made here, so that the error names the folder when it cannot be.
        platform::make_private_folder(folders.state);
        return folders.state;
    }
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        std::error_code error;
        if (value && value[0] == '/' && std::filesystem::is_directory(value, error))
            return value;
    }
    return "/tmp";
}

bool write_job_file(const std::filesystem::path& job_path, const std::vector<std::string>& files) {
    if (job_path.empty())
        return false;
    // All keys are set in memory and the file is written once, so a list of thousands of paths
    // costs one write; an existing file's other keys stay.
    platform::IniDocument document;
    const bool existed = document.load(job_path);
    set_job_entries(document, files.size());
    // A new file takes the page keys in order at its end; an existing one has each key
    // looked up and updated.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (existed)
            document.set("Pages", "File" + std::to_string(i), files[i]);
        else
            document.append("File" + std::to_string(i), files[i]);
    }
    const bool written = document.save(job_path);
    return written;
}

std::optional<JobDescription> read_job_file(const std::filesystem::path& job_path, bool nt_family) {
    IniFile ini(job_path);
    JobDescription job;
    job.device_name = ini.read_text("Device", "DeviceName", {}, IniFile::no_limit);
    if (job.device_name.empty())
        return std::nullopt;
    job.document_name = ini.read_text("Document", "Name", {}, IniFile::no_limit);
    for (auto [key, field] :
         {std::pair{"Resolution", &job.resolution}, std::pair{"Orientation", &job.orientation},
          std::pair{"PaperSize", &job.paper_size}}) {
        *field = ini.read_number("Document", key, missing_number);
        if (*field == missing_number)
            return std::nullopt;
    }
    if (nt_family) {
        job.paper_length = ini.read_number("Document", "PaperLength", missing_number);
        job.paper_width = ini.read_number("Document", "PaperWidth", missing_number);
        if (*job.paper_length == missing_number || *job.paper_width == missing_number)
            return std::nullopt;
    }
    job.page_count = ini.read_number("Pages", "Count", missing_number);
    if (job.page_count == missing_number)
        return std::nullopt;
    // The paths in one pass over the file, whole (a path is never cut): read key by key, a job
    // of many files would take a pass a file. The list keeps them where they are, in the
    // file's text, which it takes over.
    if (job.page_count > 0) {
        const std::vector<std::string_view> files =
            ini.numbered("Pages", "File", static_cast<std::size_t>(job.page_count));
        if (files.size() != static_cast<std::size_t>(job.page_count) ||
            std::any_of(files.begin(), files.end(),
                        [](std::string_view path) { return path.empty(); }))
            return std::nullopt;
        job.files = PathList::of_pieces(ini.take_text(), files);
    }
    return job;
}

} // namespace engine
