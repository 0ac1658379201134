#include "converter/engine/job_file.hpp"

#include "converter/engine/ini_file.hpp"
#include "platform/ini_document.hpp"

namespace engine {

bool write_job_file(const std::filesystem::path& job_path, const std::vector<std::string>& files) {
    if (job_path.empty())
        return false;
    // All keys are set in memory and the file is written once, so a list of thousands of paths
    // costs one write; an existing file's other keys stay.
    platform::IniDocument document;
    const bool existed = document.load(job_path);
    document.set("Device", "DeviceName", "X2Pdf");
    document.set("Document", "Name", "Untitled");
    document.set("Document", "Resolution", "300");
    document.set("Document", "Orientation", "1");
    document.set("Document", "PaperSize", "9");
    document.set("Document", "PaperLength", "2970");
    document.set("Document", "PaperWidth", "2100");
    document.set("Pages", "Count", std::to_string(files.size()));
    // A new file takes the page keys in order at its end; an existing one has each key
    // looked up and updated.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (existed)
            document.set("Pages", "File" + std::to_string(i), files[i]);
        else
            document.append("File" + std::to_string(i), files[i]);
    }
    const bool written = document.save(job_path);
    platform::flush_profile(job_path);
    return written;
}

std::optional<JobDescription> read_job_file(const std::filesystem::path& job_path, bool nt_family) {
    const IniFile ini(job_path);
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
    for (long i = 0; i < job.page_count; ++i) {
        // Paths come back whole: a path is never cut.
        std::string path =
            ini.read_text("Pages", "File" + std::to_string(i), {}, IniFile::no_limit);
        if (path.empty())
            return std::nullopt;
        job.files.push_back(std::move(path));
    }
    return job;
}

} // namespace engine
