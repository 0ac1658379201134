/*
 * Turns a list of paths into the frames of a job by reading headers only. survey_frames refuses
 * what is not a regular file, then sends each path to Survey::metafile or Survey::raster by its
 * extension. Both end in add, which keeps the frame list and the pixel total in step, and both
 * report a failure through the callback and let the survey go on. A stop request returns what was
 * gathered so far, with `completed` still false.
 */
#include "converter/engine/frame_survey.hpp"

#include "converter/engine/failure_reason.hpp"
#include "imaging/decoder.hpp"
#include "metafile/header.hpp"
#include "platform/paths.hpp"

#include <filesystem>
#include <strings.h>

namespace engine {

namespace {

// Why `path` is no file to read, or empty when it is one. A folder, a pipe or a device is no
// image, and reading a pipe could wait for ever.
std::string why_not_a_file(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // status() follows symbolic links, so a link to a regular file passes. The form with an error
    // code reports a failure in the status instead of throwing.
    if (std::filesystem::is_regular_file(status))
        return {};
    if (!std::filesystem::exists(status))
        return "the file does not exist";
    return "it is not a regular file";
}

class Survey {
public:
    Survey(const std::function<bool()>& stop_requested,
           const std::function<void(std::string)>& problem)
        : stop_requested_(stop_requested), problem_(problem) {}

    void metafile(const std::string& path) {
        const std::optional<metafile::MetafileHeader> header = metafile::read_header(path);
        // This text stands when no header could be read; with a header, reference_device is given
        // the string for a reason of its own.
        std::string reason = "the file has no readable enhanced metafile header";
        const std::optional<metafile::ReferenceDevice> device =
            header ? metafile::reference_device(*header, &reason) : std::nullopt;
        if (!device) {
            problem_(failure_line("Cannot convert " + path, reason));
            return;
        }
        FrameRecord record;
        record.path = path;
        record.image_type = metafile_type;
        record.width = device->width;
        record.height = device->height;
        record.dpi_x = device->dpi_x;
        record.dpi_y = device->dpi_y;
        add(record);
    }

    void raster(const std::string& path) {
        std::string reason;
        const std::optional<imaging::ImageInfo> first = probe_frame(path, 0, reason);
        if (!first) {
            problem_(failure_line("Cannot convert " + path, reason));
            return;
        }
        // A frame count of 0 or less is treated as one frame, since frame 0 has just been probed
        // successfully.
        const int frames = first->frames > 1 ? first->frames : 1;
        for (int i = 0; i < frames; ++i) {
            // Returning here ends only this file; survey_frames then asks again itself, so the
            // callback must go on answering true once it has done so.
            if (stop_requested_())
                return;
            const std::optional<imaging::ImageInfo> info =
                i == 0 ? first : probe_frame(path, i, reason);
            if (!info) {
                // A bad frame is skipped without renumbering the rest: if the second of three
                // fails, "page 2" is reported and the frames kept have indexes 0 and 2.
                problem_(failure_line("Cannot convert " + path + " page " + std::to_string(i + 1),
                                      reason));
                continue;
            }
            FrameRecord record;
            record.path = path;
            record.multipage = frames > 1;
            record.frame_index = i;
            record.width = info->width;
            record.height = info->height;
            record.dpi_x = info->dpi_x;
            record.dpi_y = info->dpi_y;
            // One missing resolution discards both: 300 by 0 becomes 72 by 72.
            if (record.dpi_x == 0 || record.dpi_y == 0)
                record.dpi_x = record.dpi_y = 72;
            record.image_type = info->type;
            record.bit_depth = info->bits_per_pixel;
            add(record);
        }
    }

    FrameSurvey result;

private:
    // The header values of one frame, read without decoding its pixels; nullopt, with the
    // reason, when the frame cannot become a page.
    static std::optional<imaging::ImageInfo> probe_frame(const std::string& path, int frame,
                                                         std::string& reason) {
        // Exceptions end here as a reason, so one damaged file or frame does not stop the survey.
        try {
            imaging::ImageInfo info = imaging::probe_image(path, frame);
            if (info.width == 0 || info.height == 0) {
                reason = "the image has no pixels";
                return std::nullopt;
            }
            return info;
        } catch (const std::exception& error) {
            reason = reason_of(error);
            return std::nullopt;
        }
    }

    void add(const FrameRecord& record) {
        result.total_pixels += record.pixel_count();
        result.frames.push_back(record);
    }

    // Held by reference, so both callables must outlive the Survey.
    const std::function<bool()>& stop_requested_;
    const std::function<void(std::string)>& problem_;
};

} // namespace

FrameSurvey survey_frames(PathList files, const std::function<bool()>& stop_requested,
                          const std::function<void(std::string)>& problem) {
    Survey survey(stop_requested, problem);
    if (stop_requested())
        return std::move(survey.result);
    // Most files are one page: the list then takes its room once, with none to spare.
    std::size_t name_bytes = 0;
    // Counts each name with its closing NUL: "in/a.png" gives 8 - 3 + 1 = 6. Without a slash,
    // rfind gives npos, which wraps to 0 when 1 is added, so the whole path counts.
    for (const std::string_view path : files)
        name_bytes += path.size() - (path.rfind('/') + 1) + 1;
    survey.result.frames.reserve(files.size(), name_bytes);
    for (const std::string_view listed : files) {
        const std::string path(listed);
        if (const std::string why = why_not_a_file(path); !why.empty()) {
            problem(failure_line("Cannot convert " + path, why));
            continue;
        }
        const std::string extension = platform::split_path(path).extension;
        if (::strcasecmp(extension.c_str(), ".emf") == 0)
            survey.metafile(path);
        else
            survey.raster(path);
        if (stop_requested())
            return std::move(survey.result);
    }
    survey.result.completed = true;
    // `result` is a member, which a return would copy, so it is moved out explicitly.
    return std::move(survey.result);
}

} // namespace engine
