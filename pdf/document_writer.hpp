#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imaging/bitmap.hpp"
#include "imaging/frame_rows.hpp"
#include "pdf/document_settings.hpp"
#include "pdf/image_writer.hpp"
#include "pdf/object_writer.hpp"
#include "pdf/outline.hpp"
#include "pdf/output_file.hpp"
#include "pdf/page.hpp"
#include "pdf/security_handler.hpp"

namespace pdf {

// One open document, written as it is made: each image goes to the file when it is added,
// each page when it ends; what stays in memory is the page being made, a number per object
// and per page, the outline and the live image ids. The page tree, outline, information,
// catalog and cross-reference table are written by finish(), which then puts the file in
// place of the target.
//
// Reads `settings` live (see DocumentSettings); the caller keeps it alive. Every operation
// throws PdfError; after a failed write broken() is true and only abandon() is of use.
class DocumentWriter {
public:
    // Opens the temporary file and writes the header and, for a protected document, the
    // security dictionary; then begins the first page.
    explicit DocumentWriter(const DocumentSettings& settings);
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // The page being made, for drawing into it.
    PageSink& page() noexcept { return *page_; }

    // Ends the current page (it must have a size) and begins the next.
    void new_page();
    int page_count() const noexcept { return static_cast<int>(pages_.size()); }

    int add_image(const imaging::Bitmap& bitmap, ImageCompression compression);
    int add_coded_image(const CodedImage& image);
    // A frame read by rows, written with Flate (image_writer.hpp).
    int add_image_rows(imaging::FrameRows& rows);
    void release_image(int id);
    void show_image(int id, double x, double y, double width, double height, double angle);
    // Plays a metafile on the current page; returns how many characters it drew as "?" because
    // no font of the system can show them. Throws PdfError with the player's reason when the
    // file cannot be played (what was drawn stays on the page).
    std::size_t play_metafile(const std::string& path, double x, double y, double scale_x,
                              double scale_y);

    int create_destination(int page_index);
    int add_bookmark(int parent, std::string_view title, int destination, bool open);

    // Ends the last page, writes the closing objects and commits the file.
    void finish();
    void abandon() noexcept;

    // True when the file can no longer be completed.
    bool broken() const noexcept;

    // For the page's PageSink operations: resources written once per document.
    std::pair<std::string, int> sink_image(const imaging::Bitmap& bitmap);
    std::pair<std::string, int> font(StandardFont font);
    std::pair<std::string, int> embedded_font(const std::shared_ptr<const FontFace>& face,
                                              std::span<const GlyphUse> glyphs);
    std::pair<std::string, int> graphics_state(double stroke_alpha, double fill_alpha);

private:
    struct Image {
        int object = 0;
    };

    void begin_page();
    void end_page();
    void write_closing_objects();
    void require_page_size() const;
    double page_height_points() const;
    void need_version(int minor);

    const DocumentSettings& settings_;
    std::optional<std::time_t> fixed_time_;
    std::time_t creation_time_ = 0;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<SecurityHandler> security_;
    std::unique_ptr<ObjectWriter> writer_;
    std::array<std::uint8_t, 16> id_{};
    int header_minor_ = 3;
    int needed_minor_ = 3;
    int catalog_ = 0;
    int page_tree_ = 0;
    std::optional<int> encrypt_;

    std::deque<int> pages_; // page objects, in order; in blocks, as the offsets of objects
    std::unique_ptr<Page> page_;
    std::map<int, Image> images_;
    int next_image_ = 1;
    std::map<StandardFont, std::pair<std::string, int>> fonts_;
    // Embedded faces, written when the document ends with the glyphs of all its pages.
    struct Embedded {
        std::string name;
        int object = 0;
        EmbeddedFont font;
    };
    std::vector<Embedded> embedded_;
    std::map<const FontFace*, std::size_t> embedded_index_;
    std::map<std::pair<int, int>, std::pair<std::string, int>> graphics_states_;
    std::vector<int> destinations_; // page objects
    Outline outline_;
    bool finished_ = false;
};

} // namespace pdf
