#include "converter/engine/conversion_session.hpp"

#include "converter/engine/output_naming.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "metafile/header.hpp"
#include "platform/com/apartment.hpp"
#include "platform/paths.hpp"
#include "tallowray/itallowray.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace engine {

namespace {

using namespace std::chrono_literals;

// Reads option values from the options server; a failed call throws.
class OptionReader {
public:
    explicit OptionReader(tallowray::ITallowray& options) : options_(options) {}

    template <class T, class Getter> T value(Getter getter, const char* name) {
        T result{};
        check((options_.*getter)(&result), name);
        return result;
    }

    std::string text(com::HRESULT (tallowray::ITallowray::*getter)(com::BSTR*), const char* name) {
        com::Bstr result;
        check((options_.*getter)(result.out()), name);
        return result.utf8();
    }

    static void check(com::HRESULT hr, const char* name) {
        if (com::failed(hr))
            throw ComponentError(name, hr, {});
    }

private:
    tallowray::ITallowray& options_;
};

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string file_name_with_extension(const std::string& path) {
    const platform::PathParts parts = platform::split_path(path);
    return parts.name + parts.extension;
}

} // namespace

ConversionSession::ConversionSession(SessionSettings settings,
                                     ProgressWindowFactory progress_window_factory)
    : settings_(std::move(settings)), progress_window_factory_(std::move(progress_window_factory)) {
}

ConversionSession::~ConversionSession() { stop(); }

void ConversionSession::on_progress_cancel() { progress_dismissed_.store(true); }

std::vector<std::string> ConversionSession::problems() const {
    std::lock_guard guard(problems_lock_);
    return problems_;
}

void ConversionSession::note_problem(std::string line) {
    std::lock_guard guard(problems_lock_);
    problems_.push_back(std::move(line));
}

void ConversionSession::open_progress_window() {
    progress_ = std::make_unique<ProgressWindowController>(
        settings_.front_end_window, progress_caption, progress_text, started_event_, closed_event_,
        progress_window_factory_);
    progress_->set_cancel_sink(*this);
    progress_->set_visible_event(visible_event_);
    if (!progress_->start()) {
        progress_.reset();
        return;
    }
    started_event_.wait();
    progress_->show();
    visible_event_.wait();
}

void ConversionSession::close_progress_window() {
    if (!progress_)
        return;
    progress_->close();
    closed_event_.wait();
    while (progress_->is_running())
        std::this_thread::sleep_for(100ms);
    progress_.reset();
}

void ConversionSession::finish(bool post_finished) {
    close_progress_window();
    if (post_finished && !progress_dismissed_.load() &&
        settings_.front_end_window != platform::no_window) {
        // The front end's window takes the message as soon as it can; a window that no
        // longer exists never will, and then there is nobody left to tell.
        while (
            !platform::post_message(settings_.front_end_window, um_conversion_finished(), 0, 0)) {
            if (stop_requested())
                break;
            std::this_thread::sleep_for(10ms);
        }
    }
    done_event.set();
}

std::uint32_t ConversionSession::run() {
    std::uint32_t result = result_normal;
    try {
        if (settings_.show_progress)
            open_progress_window();

        job_ = read_job_file(settings_.job_path);
        if (!job_) {
            note_problem("Cannot read the job file " + settings_.job_path + ".");
            finish(/*post_finished=*/true);
            return result;
        }

        com::Apartment apartment;
        if (!settings_.working_directory.empty() &&
            ::chdir(settings_.working_directory.c_str()) != 0)
            note_problem("Cannot change to the folder " + settings_.working_directory + ".");

        survey_images();

        com::Ptr<tallowray::ITallowray> options;
        if (com::failed(tallowray::create(options)) || !options) {
            note_problem("Cannot create the options server \"Tallowray\".");
            finish(/*post_finished=*/false);
            return result_no_options_server;
        }

        bool completed = true;
        {
            OptionReader read(*options.get());
            if (settings_.profile_name.empty()) {
                OptionReader::check(options->SetActual(0), "SetActual");
            } else {
                const auto count = read.value<std::int16_t>(
                    &tallowray::ITallowray::GetProfilesCount, "GetProfilesCount");
                bool found = false;
                std::string known;
                for (std::int16_t i = 0; i < count && !found; ++i) {
                    com::Bstr name;
                    if (com::failed(options->GetProfileName(i, name.out())))
                        continue;
                    found = name.utf8() == settings_.profile_name;
                    if (found)
                        OptionReader::check(options->SetActual(i), "SetActual");
                    else
                        known += (known.empty() ? "\"" : ", \"") + name.utf8() + "\"";
                }
                if (!found) {
                    // Nothing is converted with options the user did not ask for.
                    note_problem("Unknown profile \"" + settings_.profile_name +
                                 "\". The profiles are: " + (known.empty() ? "none" : known) + ".");
                    finish(/*post_finished=*/true);
                    return result;
                }
            }
            using T = tallowray::ITallowray;
            bw_compression_ = static_cast<int>(read.value<tallowray::BWCompression>(
                &T::get_BWImageCompression, "BWImageCompression"));

            std::unique_ptr<pdf::PdfDocument> document = pdf::create_pdf_document();
            if (!document) {
                note_problem("Cannot create the PDF component.");
                finish(/*post_finished=*/true);
                return result;
            }
            PdfCalls pdf(std::move(document));
            pdf.SetOptionA(1);
            pdf.SetOptionB(0);
            pdf.SetOptionC(0);
            pdf.SetPageMode(
                static_cast<int>(read.value<tallowray::PageMode>(&T::get_Mode, "Mode")));
            pdf.SetPageLayout(
                static_cast<int>(read.value<tallowray::PageLayout>(&T::get_Layout, "Layout")));
            pdf.SetCompression(static_cast<int>(
                read.value<tallowray::PDFCompression>(&T::get_Compression, "Compression")));
            pdf.SetVersion(
                static_cast<int>(read.value<tallowray::PDFVersion>(&T::get_Version, "Version")));
            pdf.SetTitle(read.text(&T::get_Title, "Title"));
            pdf.SetAuthor(read.text(&T::get_Author, "Author"));
            pdf.SetSubject(read.text(&T::get_Subject, "Subject"));
            pdf.SetKeywords(read.text(&T::get_Keywords, "Keywords"));
            color_compression_ = static_cast<int>(read.value<tallowray::ColorCompression>(
                &T::get_ColorImageCompression, "ColorImageCompression"));
            if (read.value<std::int32_t>(&T::get_PdfProtectionEnabled, "PdfProtectionEnabled")) {
                pdf.SetEncryption(1);
                pdf.SetAllowCopy(read.value<std::int32_t>(&T::get_EnableCopyInformation,
                                                          "EnableCopyInformation"));
                pdf.SetAllowPrinting(
                    read.value<std::int32_t>(&T::get_EnablePrinting, "EnablePrinting"));
                pdf.SetAllowModifyAnnotations(read.value<std::int32_t>(
                    &T::get_EnableModifyAnnotation, "EnableModifyAnnotation"));
                pdf.SetAllowModifyStructure(read.value<std::int32_t>(&T::get_EnableModifyStructure,
                                                                     "EnableModifyStructure"));
                const std::string user = read.text(&T::get_UserPassword, "UserPassword");
                const std::string owner = read.text(&T::get_OwnerPassword, "OwnerPassword");
                if (!user.empty() || !owner.empty()) {
                    pdf.SetKeyLength(static_cast<int>(
                        read.value<tallowray::CryptoKeyLength>(&T::get_KeyLength, "KeyLength")));
                    if (!user.empty())
                        pdf.SetUserPassword(user);
                    if (!owner.empty())
                        pdf.SetOwnerPassword(owner);
                }
            }
            // The options object is released (and the store written back) with `options`,
            // after the documents.
            try {
                completed = run_mode(pdf);
            } catch (...) {
                pdf.abort_quietly();
                if (!open_document_.empty())
                    note_problem("Cannot write " + open_document_ + ".");
                throw;
            }
        }
        finish(/*post_finished=*/completed);
    } catch (const std::exception& error) {
        note_problem(std::string("The conversion stopped: ") + error.what());
        finish(/*post_finished=*/true);
    } catch (...) {
        note_problem("The conversion stopped.");
        finish(/*post_finished=*/true);
    }
    return result;
}

void ConversionSession::survey_images() {
    if (stop_requested() || !job_)
        return;
    for (const std::string& path : job_->files) {
        if (!is_regular_file(path)) {
            // A folder, a pipe or a device is no image, and reading a pipe could wait for ever.
            note_problem("Cannot convert " + path + ".");
            continue;
        }
        const std::string extension = platform::split_path(path).extension;
        if (::strcasecmp(extension.c_str(), ".emf") == 0)
            survey_metafile(path);
        else
            survey_raster(path);
        if (stop_requested())
            return;
    }
    counter_.emplace(total_pixels_, frames_.size());
}

void ConversionSession::survey_metafile(const std::string& path) {
    const std::optional<metafile::MetafileHeader> header = metafile::read_header(path);
    const std::optional<metafile::ReferenceDevice> device =
        header ? metafile::reference_device(*header) : std::nullopt;
    if (!device) {
        note_problem("Cannot convert " + path + ".");
        return;
    }
    FrameRecord record;
    record.path = path;
    record.image_type = metafile_type;
    record.width = device->width;
    record.height = device->height;
    record.pixel_count = static_cast<double>(record.width) * record.height;
    record.dpi_x = device->dpi_x;
    record.dpi_y = device->dpi_y;
    frames_.push_back(record);
    total_pixels_ += record.pixel_count;
}

namespace {

// The header values of one frame, read without decoding its pixels; nullopt when the file is
// not an image the kit reads.
std::optional<imaging::ImageInfo> probe_frame(const std::string& path, int frame) {
    try {
        return imaging::probe_image(path, frame);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void ConversionSession::survey_raster(const std::string& path) {
    const std::optional<imaging::ImageInfo> first = probe_frame(path, 0);
    if (!first || first->width == 0 || first->height == 0) {
        note_problem("Cannot convert " + path + ".");
        return;
    }
    const int frames = first->frames > 1 ? first->frames : 1;
    for (int i = 0; i < frames; ++i) {
        if (stop_requested())
            return;
        const std::optional<imaging::ImageInfo> info = i == 0 ? first : probe_frame(path, i);
        if (!info || info->width == 0 || info->height == 0) {
            note_problem("Cannot convert " + path + " page " + std::to_string(i + 1) + ".");
            continue;
        }
        FrameRecord record;
        record.path = path;
        record.multipage = frames > 1;
        record.frame_index = i;
        record.width = info->width;
        record.height = info->height;
        record.pixel_count = static_cast<double>(info->width) * info->height;
        record.dpi_x = info->dpi_x;
        record.dpi_y = info->dpi_y;
        if (record.dpi_x == 0 || record.dpi_y == 0)
            record.dpi_x = record.dpi_y = 72;
        record.image_type = info->type;
        record.bit_depth = info->bits_per_pixel;
        frames_.push_back(record);
        total_pixels_ += record.pixel_count;
    }
}

bool ConversionSession::render_page(PdfCalls& pdf) {
    const FrameRecord& frame = current_frame_;
    pdf.SetPageHeight(static_cast<int>(frame.height));
    pdf.SetPageWidth(static_cast<int>(frame.width));
    try {
        if (frame.image_type == metafile_type) {
            const double scale = static_cast<double>(pdf.GetResolution()) / frame.dpi_x;
            pdf.PlayMetafile(frame.path, 0.0, 0.0, scale, scale);
        } else {
            if (!is_regular_file(frame.path))
                throw ComponentError("Load", -1, "the file is gone");
            imaging::Image image(0);
            image.SetFrame(frame.frame_index);
            if (!image.Load(frame.path, frame.image_type))
                throw ComponentError("Load", -1, "the image cannot be decoded");
            int code = color_compression_;
            if (frame.bit_depth == 1) {
                const auto palette = image.GetPalette();
                if (frame.image_type == imaging::image_type_tiff && !palette.empty() &&
                    palette[0] == imaging::PaletteEntry{0, 0, 0})
                    image.Negative();
                code = bw_compression_;
            } else if (frame.image_type == imaging::image_type_jpeg) {
                code = 1;
            }
            std::optional<imaging::Bitmap> bitmap = image.MakeBitmap();
            image.Destroy();
            const int id = pdf.AddImageFromBitmap(*bitmap, code);
            bitmap.reset();
            pdf.ShowImage(id, 0.0, 0.0, frame.width, frame.height, 0.0);
            pdf.ReleaseImage(id);
        }

        if (counter_) {
            const std::optional<std::uint32_t> percent = counter_->advance(frame.pixel_count);
            if (settings_.show_progress && progress_ && percent) {
                sent_.push_back(*percent);
                progress_->set_percent(*percent,
                                       {static_cast<std::uint32_t>(counter_->done_frames()),
                                        static_cast<std::uint32_t>(counter_->total_frames())});
            }
        }

        if (settings_.use_bookmarks) {
            const std::string name = file_name_with_extension(frame.path);
            const std::string title =
                frame.multipage ? name + " page " + std::to_string(frame.frame_index + 1) : name;
            const int page_count = pdf.GetPageCount();
            const int destination = pdf.CreateDestination(page_count - 1, 0);
            pdf.AddBookmark(-1, title, destination, 1);
        }
        return true;
    } catch (const std::exception&) {
        // The page stays in the document as far as it was drawn; the next one follows.
        note_problem("Cannot convert " + frame.path + ".");
        return false;
    }
}

bool ConversionSession::run_mode(PdfCalls& pdf) {
    switch (settings_.mode) {
    case OutputMode::all_in_one:
        return write_all_in_one(pdf);
    case OutputMode::one_per_file:
        write_one_per_file(pdf);
        return true;
    case OutputMode::one_per_dir:
        write_one_per_dir(pdf);
        return true;
    }
    return true;
}

bool ConversionSession::write_all_in_one(PdfCalls& pdf) {
    if (frames_.empty())
        return true; // nothing to put in a document: none is written
    const std::string folder = single_document_folder(settings_.output);
    if (!platform::directory_exists(folder))
        platform::create_directories(folder);
    std::vector<std::size_t> all(frames_.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return write_document(
        pdf, single_document_name(settings_.output, settings_.use_prefix, settings_.prefix), all);
}

void ConversionSession::write_one_per_file(PdfCalls& pdf) {
    const std::string output = prepare_output_folder(settings_.output);
    // One document per run of frames from the same file; files of the same name from
    // different places each keep a document of their own.
    DocumentNames names;
    for (std::size_t i = 0; i < frames_.size() && !stop_requested();) {
        std::vector<std::size_t> pages;
        for (std::size_t k = i; k < frames_.size() && frames_[k].path == frames_[i].path; ++k)
            pages.push_back(k);
        const std::string& path = frames_[i].path;
        i += pages.size();
        write_document_reporting(
            pdf,
            names.name_for(
                path, per_file_document_name(output, path, settings_.use_prefix, settings_.prefix)),
            pages);
    }
}

void ConversionSession::write_one_per_dir(PdfCalls& pdf) {
    const std::string output = prepare_output_folder(settings_.output);
    struct Group {
        std::string key;
        std::vector<std::size_t> frames;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (stop_requested())
            break;
        const std::string key = folder_key(frames_[i].path);
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.key == key; });
        if (found == groups.end()) {
            groups.push_back(Group{key, {}});
            found = groups.end() - 1;
        }
        found->frames.push_back(i);
    }
    // Each folder is named after its path below the folder they all share; two paths that come
    // out alike ("a_b/" and "a/b/") still get a document each.
    std::vector<std::string> keys;
    for (const Group& group : groups)
        keys.push_back(group.key);
    const std::string common = common_folder(keys);
    DocumentNames names;
    for (const Group& group : groups) {
        if (stop_requested())
            break;
        write_document_reporting(
            pdf, names.name_for(group.key, per_folder_document_name(output, group.key, common)),
            group.frames);
    }
}

void ConversionSession::write_document_reporting(PdfCalls& pdf, const std::string& name,
                                                 const std::vector<std::size_t>& pages) {
    // A document that cannot be written is reported; the next one follows.
    try {
        write_document(pdf, name, pages);
    } catch (const std::exception& error) {
        pdf.abort_quietly();
        note_problem("Cannot write " + name + ": " + error.what() + ".");
        open_document_.clear();
    }
}

bool ConversionSession::write_document(PdfCalls& pdf, const std::string& name,
                                       const std::vector<std::size_t>& pages) {
    open_document_ = name;
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        current_frame_ = frames_[pages[k]];
        // One document per file stops between pages; its unfinished document is abandoned.
        if (settings_.mode == OutputMode::one_per_file && stop_requested()) {
            if (k > 0)
                pdf.Abort();
            open_document_.clear();
            return false;
        }
        if (k == 0) {
            pdf.SetFileName(name);
            pdf.SetResolution(current_frame_.dpi_x);
            pdf.BeginDoc();
        } else {
            pdf.SetResolution(current_frame_.dpi_x);
            pdf.NewPage();
        }
        if (render_page(pdf))
            ++drawn;
        if (settings_.mode == OutputMode::all_in_one && stop_requested()) {
            pdf.Abort();
            open_document_.clear();
            return false;
        }
    }
    if (drawn == 0) {
        // Not one page could be drawn: the document would only replace an older file.
        pdf.Abort();
        note_problem("Nothing was written to " + name + ": none of its pages could be drawn.");
    } else {
        pdf.EndDoc();
    }
    open_document_.clear();
    return true;
}

} // namespace engine
