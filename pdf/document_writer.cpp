/*
 * Builds a PDF file in a single pass, handing out object numbers before the objects themselves
 * exist so that earlier objects can cite later ones. Construction settles the version, the /ID and
 * the file key, in that order, then opens the first page. Drawing collects in the open Page and
 * reaches the file only when that page ends, while images, standard fonts and graphics states are
 * written at once and cited by number. What depends on the whole document, such as embedded glyph
 * sets and the list of pages, waits for finish(), which needs an open page with a size. Any
 * failure while those closing objects are written abandons the file.
 */
#include "pdf/document_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <nettle/md5.h>
#include <sys/random.h>

#include "pdf/pdf_syntax.hpp"
#include "pdf/play_metafile.hpp"
#include "pdf/status.hpp"

namespace pdf {

namespace {

constexpr const char* producer = "Folionic";

// page_layout and page_mode index these two tables directly, so each setting must lie between 0
// and 3 and the order of the names must match the numbering in DocumentSettings.
constexpr const char* layout_names[] = {"SinglePage", "OneColumn", "TwoColumnLeft",
                                        "TwoColumnRight"};
constexpr const char* mode_names[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};

// font() indexes this table with the numeric value of a StandardFont, so the entries must stay in
// the order of that enumeration.
constexpr const char* font_names[] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol"};

std::array<std::uint8_t, 16> random_bytes() {
    std::array<std::uint8_t, 16> out{};
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `done` until all 16 bytes are filled.
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PdfError(Status::failed, "no random numbers available");
        }
        done += static_cast<std::size_t>(n);
    }
    return out;
}

// Chains MD5 over a series of texts. With the length prefixes, "ab" then "c" is hashed as 2:ab1:c
// and "a" then "bc" as 1:a2:bc, so the two series give different digests. Changing the order or
// the prefix changes the /ID of every reproducible protected document.
class Md5 {
public:
    Md5() { md5_init(&context_); }
    Md5& add(std::string_view text) {
        // Each part is preceded by its length, so that parts cannot run into each other.
        const std::string length = std::to_string(text.size()) + ":";
        md5_update(&context_, length.size(), reinterpret_cast<const std::uint8_t*>(length.data()));
        md5_update(&context_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
        return *this;
    }
    std::array<std::uint8_t, 16> digest() {
        std::array<std::uint8_t, 16> out{};
        // Nettle resets the context as it writes the digest, so parts added afterwards start a new
        // series.
        md5_digest(&context_, out.size(), out.data());
        return out;
    }

private:
    md5_ctx context_{};
};

// The 0 is the generation number; an object cited this way has to be written with generation 0.
std::string reference(int object) { return std::to_string(object) + " 0 R"; }

} // namespace

DocumentWriter::DocumentWriter(const DocumentSettings& settings)
    : settings_(settings), fixed_time_(source_date_epoch()) {
    creation_time_ = fixed_time_ ? *fixed_time_ : std::time(nullptr);
    // 128-bit encryption belongs to PDF 1.4, so a document set to 1.3 with such a key starts out
    // as max(3, 4) = 4. The value is taken once: a later change of the setting has no effect on
    // this document.
    header_minor_ = settings_.minor_version;
    if (settings_.encrypt && settings_.key_length == KeyLength::bits128)
        header_minor_ = std::max(header_minor_, 4);
    needed_minor_ = header_minor_;

    // Reproducible open documents take their /ID from the content; others need no digest.
    file_ = std::make_unique<OutputFile>(settings_.file_name, fixed_time_ && !settings_.encrypt);
    if (settings_.encrypt) {
        // The file key depends on the /ID, so a protected document fixes it first: derived
        // from the settings when output must be reproducible, random otherwise.
        if (fixed_time_) {
            Md5 md5;
            md5.add(std::to_string(*fixed_time_))
                .add(settings_.title)
                .add(settings_.author)
                .add(settings_.subject)
                .add(settings_.keywords)
                .add(settings_.key_length == KeyLength::bits128 ? "128" : "40")
                .add(std::to_string(SecurityHandler::permission_value(settings_.permissions,
                                                                      settings_.key_length)));
            id_ = md5.digest();
        } else {
            id_ = random_bytes();
        }
        std::string owner = settings_.owner_password;
        if (owner.empty()) {
            // Without an owner password the user password would lift the permissions.
            const auto secret = random_bytes();
            // The random secret is stored nowhere else, so nobody can open such a document as its
            // owner.
            owner = format_hex_string(secret);
        }
        security_ = std::make_unique<SecurityHandler>(
            settings_.user_password, owner, settings_.key_length, settings_.permissions, id_);
    }
    // The writer is given the file by reference and the security handler as a bare pointer. Both
    // members are declared before writer_, so they are destroyed after it; keep that order in the
    // class.
    writer_ = std::make_unique<ObjectWriter>(*file_, security_.get());

    // The second line is a comment of four bytes above 127, which tells transfer programs that the
    // file is binary. The version must stay a single digit, because the closing step may overwrite
    // it in place.
    file_->write("%PDF-1." + std::to_string(header_minor_) + "\n%\xE2\xE3\xCF\xD3\n");
    // Every page names the page tree as its parent, so that number has to exist before the first
    // page ends, although the tree is written last.
    catalog_ = writer_->reserve();
    page_tree_ = writer_->reserve();
    if (security_) {
        encrypt_ = writer_->reserve();
        writer_->write_object(*encrypt_, "<< " + security_->dictionary() + " >>");
    }
    begin_page();
}

// This runs after a successful finish() too, so it relies on OutputFile::abandon() leaving a
// committed file alone.
DocumentWriter::~DocumentWriter() { abandon(); }

bool DocumentWriter::broken() const noexcept {
    // An exception between the beginning and the end of an object leaves the writer inside it, and
    // nothing written after that could be well formed, so this counts as broken even when the file
    // itself has not failed.
    return !file_ || file_->failed() || writer_->in_object();
}

void DocumentWriter::abandon() noexcept {
    if (file_)
        file_->abandon();
}

// The need only ever rises; the header already in the file is brought into line by
// write_closing_objects().
void DocumentWriter::need_version(int minor) { needed_minor_ = std::max(needed_minor_, minor); }

// The number goes into pages_ at once, so page_count() includes the open page and a destination
// can point to it before it is written.
void DocumentWriter::begin_page() {
    const int object = writer_->reserve();
    pages_.push_back(object);
    page_ = std::make_unique<Page>(*this, object, settings_.resolution);
}

void DocumentWriter::require_page_size() const {
    if (settings_.page_width <= 0 || settings_.page_height <= 0)
        throw PdfError(Status::wrong_state, "the page has no size yet");
}

// Uses the resolution the page was begun with but the height set at this moment: 3300 pixels at
// 300 dots per inch make 792 points. A height changed after drawing moves the top edge that
// earlier placements were measured from.
double DocumentWriter::page_height_points() const {
    return settings_.page_height * 72.0 / page_->resolution().y;
}

void DocumentWriter::end_page() {
    // Checked before anything is written, so a refusal leaves the page open and the caller can set
    // a size and try again.
    require_page_size();
    const double width = settings_.page_width * 72.0 / page_->resolution().x;
    const double height = page_height_points();
    std::string dict = "<< /Type /Page /Parent " + reference(page_tree_) + " /MediaBox [0 0 " +
                       format_real(width) + " " + format_real(height) + "] /Resources " +
                       page_->resources();
    const std::string& content = page_->content();
    // A page without drawing gets no /Contents entry, which PDF reads as a blank page.
    if (!content.empty()) {
        const int contents = writer_->reserve();
        Pipeline& out = writer_->begin_stream(
            contents, "", {.flate = settings_.compress_content, .exact_length = content.size()});
        out.write(content);
        writer_->end_stream();
        dict += " /Contents " + reference(contents);
    }
    writer_->write_object(page_->object(), dict + " >>");
    // No page is open from here until begin_page(); after finish() there is none at all.
    page_.reset();
}

void DocumentWriter::new_page() {
    end_page();
    begin_page();
}

int DocumentWriter::add_image(const imaging::Bitmap& bitmap, ImageCompression compression) {
    return add_coded_image(code_image(bitmap, compression));
}

int DocumentWriter::add_coded_image(const CodedImage& image) {
    // Transparency stays out of a 1.3 document: the samples are already composited onto
    // white, which is what the page shows beneath them.
    const bool alpha = needed_minor_ >= 4;
    // The version needed so far decides, not the one in the header: once a translucent graphics
    // state has raised a 1.3 document to 4, later images may keep their transparency.
    const WrittenImage written = write_coded_image(*writer_, image, alpha);
    if (written.soft_mask)
        need_version(4);
    // The id is taken only after the image has been written, so a failed write uses none up. Ids
    // are never reused, which keeps the resource names made from them distinct.
    const int id = next_image_++;
    images_[id].object = written.object;
    return id;
}

int DocumentWriter::add_image_rows(imaging::FrameRows& rows) {
    const WrittenImage written = write_image_rows(*writer_, rows);
    const int id = next_image_++;
    images_[id].object = written.object;
    return id;
}

void DocumentWriter::release_image(int id) {
    // Only the id is forgotten. The image object is already in the file, and pages that showed it
    // go on citing its number.
    if (images_.erase(id) == 0)
        throw PdfError(Status::invalid_argument, "no image " + std::to_string(id));
}

void DocumentWriter::show_image(int id, double x, double y, double width, double height,
                                double angle) {
    const auto found = images_.find(id);
    if (found == images_.end())
        throw PdfError(Status::invalid_argument, "no image " + std::to_string(id));
    for (double value : {x, y, width, height, angle})
        if (!std::isfinite(value))
            throw PdfError(Status::invalid_argument, "image placement is not a finite number");
    if (width <= 0 || height <= 0)
        throw PdfError(Status::invalid_argument, "image size must be positive");
    require_page_size();

    // Pixels at the page's resolution to points, with the top-left corner fixed and the
    // image turned about it.
    const double kx = 72.0 / page_->resolution().x;
    const double ky = 72.0 / page_->resolution().y;
    const double w = width * kx;
    const double h = height * ky;
    const double left = x * kx;
    const double top = page_height_points() - y * ky;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double c = angle == 0 ? 1.0 : std::cos(radians);
    const double s = angle == 0 ? 0.0 : std::sin(radians);
    const std::string name = "Im" + std::to_string(id);
    page_->use_image(name, found->second.object);
    // PDF draws an image as a unit square with its top-left corner at (0, 1), which this matrix
    // sends to (left, top) at any angle; positive angles turn counterclockwise. On a page 792
    // points high at 144 dots per inch, a 200 by 100 pixel image at (100, 50) has w 100, h 50,
    // left 50 and top 767, so the unturned matrix is 100 0 0 50 50 717.
    page_->append_content("q " + format_real(w * c) + " " + format_real(w * s) + " " +
                          format_real(-h * s) + " " + format_real(h * c) + " " +
                          format_real(left + h * s) + " " + format_real(top - h * c) + " cm /" +
                          name + " Do Q");
}

std::size_t DocumentWriter::play_metafile(const std::string& path, double x, double y,
                                          double scale_x, double scale_y) {
    for (double value : {x, y, scale_x, scale_y})
        if (!std::isfinite(value))
            throw PdfError(Status::invalid_argument, "metafile placement is not a finite number");
    require_page_size();
    // The q must be matched by one Q on every way out, or the metafile's clipping, colours and
    // matrix would carry over to whatever is drawn next on the page.
    page_->append_content("q");
    emf::MetafilePlayback playback;
    try {
        playback =
            emf::play_metafile_file(path, *page_, {x, y, scale_x, scale_y, page_height_points()});
    } catch (...) {
        page_->append_content("Q");
        throw;
    }
    page_->append_content("Q");
    // Playback can also fail without throwing; that is looked at only now, when the Q is already
    // in place.
    if (!playback.report.completed)
        throw PdfError(Status::failed, playback.report.error.empty()
                                           ? "the metafile cannot be played"
                                           : playback.report.error);
    return playback.replaced_characters;
}

int DocumentWriter::create_destination(int page_index) {
    if (page_index < 0 || page_index >= page_count())
        throw PdfError(Status::invalid_argument,
                       "no page " + std::to_string(page_index) + " for a destination");
    // The page's object number is kept rather than its index, so the outline can cite it directly.
    // The returned handle counts destinations from 0, not pages.
    destinations_.push_back(pages_[static_cast<std::size_t>(page_index)]);
    return static_cast<int>(destinations_.size()) - 1;
}

int DocumentWriter::add_bookmark(int parent, std::string_view title, int destination, bool open) {
    if (destination < 0 || destination >= static_cast<int>(destinations_.size()))
        throw PdfError(Status::invalid_argument, "no destination " + std::to_string(destination));
    return outline_.add(parent, std::string(title),
                        destinations_[static_cast<std::size_t>(destination)], open);
}

std::pair<std::string, int> DocumentWriter::sink_image(const imaging::Bitmap& bitmap) {
    const WrittenImage written = write_image(*writer_, bitmap, ImageCompression::flate, true);
    // The version is not consulted beforehand, so a soft mask written here lifts a 1.3 document to
    // 1.4.
    if (written.soft_mask)
        need_version(4);
    // The number comes from the counter that add_coded_image() uses, so names cannot clash on a
    // page, but it is not entered in images_ and so cannot be shown or released by id.
    return {"Im" + std::to_string(next_image_++), written.object};
}

std::pair<std::string, int> DocumentWriter::font(StandardFont font) {
    const auto found = fonts_.find(font);
    if (found != fonts_.end())
        return found->second;
    const int object = writer_->reserve();
    const auto index = static_cast<std::size_t>(font);
    std::string dict =
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(font_names[index]);
    // Symbol has an encoding of its own; WinAnsi would name Latin characters it does not contain.
    if (font != StandardFont::symbol)
        dict += " /Encoding /WinAnsiEncoding";
    writer_->write_object(object, dict + " >>");
    auto entry = std::make_pair("F" + std::to_string(fonts_.size() + 1), object);
    fonts_.emplace(font, entry);
    return entry;
}

// Hands out a name and an object number for a face at its first use, while the font itself is
// written at the end, because later pages may still add glyphs to it.
std::pair<std::string, int>
DocumentWriter::embedded_font(const std::shared_ptr<const FontFace>& face,
                              std::span<const GlyphUse> glyphs) {
    auto found = embedded_index_.find(face.get());
    if (found == embedded_index_.end()) {
        embedded_.push_back(
            {"CF" + std::to_string(embedded_.size() + 1), writer_->reserve(), EmbeddedFont(face)});
        // Holds an index, since a push_back may move the entries of embedded_. The key is the
        // face's address, which identifies it only as long as the stored EmbeddedFont keeps the
        // face alive.
        found = embedded_index_.emplace(face.get(), embedded_.size() - 1).first;
    }
    Embedded& entry = embedded_[found->second];
    for (const GlyphUse& glyph : glyphs)
        entry.font.use(glyph);
    return {entry.name, entry.object};
}

std::pair<std::string, int> DocumentWriter::graphics_state(double stroke_alpha, double fill_alpha) {
    // An alpha that is not a finite number counts as opaque; others are forced into 0 to 1, so the
    // rounding to an int below cannot overflow.
    auto clamp = [](double a) { return std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0; };
    stroke_alpha = clamp(stroke_alpha);
    fill_alpha = clamp(fill_alpha);
    // States that print alike are one object.
    const std::pair<int, int> key{static_cast<int>(std::lround(stroke_alpha * 100000)),
                                  static_cast<int>(std::lround(fill_alpha * 100000))};
    // With keys in steps of 1/100000, 0.5 and 0.500001 both become 50000 and share one object.
    const auto found = graphics_states_.find(key);
    if (found != graphics_states_.end())
        return found->second;
    const int object = writer_->reserve();
    writer_->write_object(object, "<< /Type /ExtGState /CA " + format_real(stroke_alpha) + " /ca " +
                                      format_real(fill_alpha) + " >>");
    if (stroke_alpha < 1 || fill_alpha < 1)
        need_version(4);
    auto entry = std::make_pair("GS" + std::to_string(graphics_states_.size() + 1), object);
    graphics_states_.emplace(key, entry);
    return entry;
}

void DocumentWriter::finish() {
    if (finished_)
        throw PdfError(Status::wrong_state, "the document is finished");
    // Kept outside the try block: a last page without a size throws here with nothing written, and
    // the document stays open for another attempt.
    end_page();
    // From here on the document cannot go back to having an open page: any failure ends it.
    try {
        write_closing_objects();
    } catch (...) {
        file_->abandon();
        throw;
    }
    finished_ = true;
}

void DocumentWriter::write_closing_objects() {
    // All pages have ended by now, so each glyph set is complete.
    for (const Embedded& font : embedded_)
        font.font.write(*writer_, font.object);

    // The page tree goes out in pieces: a long document's list of pages is never held whole.
    writer_->begin_object(page_tree_);
    std::string kids = "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (i > 0)
            kids += ' ';
        kids += reference(pages_[i]);
        // The separator depends on i and not on whether `kids` is empty, so the first reference
        // after a flush still gets its space.
        if (kids.size() >= 4096) {
            writer_->write(kids);
            kids.clear();
        }
    }
    writer_->write(kids + "] /Count " + std::to_string(pages_.size()) + " >>");
    writer_->end_object();

    std::optional<int> outline_root;
    if (!outline_.empty())
        outline_root = outline_.write(*writer_);

    std::optional<int> info;
    if (settings_.write_info) {
        info = writer_->reserve();
        // In a protected document PDF encrypts strings with a key that depends on the number of
        // the object holding them, so the object is begun before the writer is asked for its
        // strings.
        writer_->begin_object(*info);
        std::string dict = "<<";
        const std::pair<const char*, const std::string*> texts[] = {
            {"Title", &settings_.title},
            {"Author", &settings_.author},
            {"Subject", &settings_.subject},
            {"Keywords", &settings_.keywords}};
        for (const auto& [key, text] : texts)
            if (!text->empty())
                dict += " /" + std::string(key) + " " + writer_->text_string(*text);
        const std::string date = format_date(creation_time_, fixed_time_.has_value());
        dict += " /Producer " + writer_->text_string(producer) + " /CreationDate " +
                writer_->byte_string(date) + " /ModDate " + writer_->byte_string(date) + " >>";
        writer_->write(dict);
        writer_->end_object();
    }

    std::string catalog = "<< /Type /Catalog /Pages " + reference(page_tree_) + " /PageLayout /" +
                          layout_names[settings_.page_layout] + " /PageMode /" +
                          mode_names[settings_.page_mode];
    if (outline_root)
        catalog += " /Outlines " + reference(*outline_root);
    if (settings_.fit_window || settings_.center_window) {
        catalog += " /ViewerPreferences <<";
        if (settings_.fit_window)
            catalog += " /FitWindow true";
        if (settings_.center_window)
            catalog += " /CenterWindow true";
        catalog += " >>";
    }
    writer_->write_object(catalog_, catalog + " >>");

    // Replaces eight bytes with eight, for example %PDF-1.3 with %PDF-1.4, so no object offset
    // moves.
    if (needed_minor_ > header_minor_)
        file_->overwrite(0, "%PDF-1." + std::to_string(needed_minor_));

    if (!security_) {
        // The /ID of an open document: its content's digest when output must be reproducible,
        // random otherwise.
        id_ = fixed_time_ ? file_->digest() : random_bytes();
    }
    writer_->finish(catalog_, info, id_, encrypt_);
    // Comes last, so that a failure in any step above leaves the target as it was.
    file_->commit();
}

} // namespace pdf
