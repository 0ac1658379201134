/*
 * Wraps DocumentWriter in an interface that reports a Status instead of throwing. Setters fill a
 * settings object, BeginDoc builds the writer from it, and the drawing calls reach that writer
 * through open_document() until EndDoc or Abort drops it. Operations go through run(), which
 * records the error text and discards a writer that reports itself broken; after that, drawing
 * calls are refused until Abort or BeginDoc. code_bitmap() stands apart and needs no document.
 */
#include <cmath>
#include <new>

#include "pdf/document_settings.hpp"
#include "pdf/document_writer.hpp"
#include "pdf/pdf_document.hpp"

namespace pdf {

namespace {

// The status of the exception being handled, and what it says.
Status status_of_exception(std::string& error) noexcept {
    // Rethrows the current exception to sort it by type, so this may only be called from inside a
    // catch block; with no exception in flight, the bare throw would end the program.
    try {
        throw;
    } catch (const PdfError& failure) {
        error = failure.what();
        return failure.status();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come before the general one
        // or the separate status would be lost.
        error = "out of memory";
        return Status::out_of_memory;
    } catch (const std::exception& failure) {
        error = failure.what();
        return Status::failed;
    } catch (...) {
        error = "unexpected failure";
        return Status::failed;
    }
}

[[noreturn]] void refuse(const std::string& why) { throw PdfError(Status::invalid_argument, why); }

// Both bounds are allowed. Handing the value back lets the check sit inside an assignment, and a
// refused value then leaves the setting as it was: choice(2, 1, "version") throws "version must be
// between 0 and 1".
int choice(int value, int highest, const char* what) {
    if (value < 0 || value > highest)
        refuse(std::string(what) + " must be between 0 and " + std::to_string(highest));
    return value;
}

// The component behind PdfDocument: keeps the settings, checks the order of the calls and
// turns every exception into a status (the one place where that happens).
class DocumentComponent final : public PdfDocument {
public:
    Status SetCompression(int compression) override {
        return run(
            [&] { settings_.compress_content = choice(compression, 1, "compression") == 1; });
    }
    Status SetFileName(std::string_view path) override {
        return run([&] {
            // A NUL is refused because a path used as a C string would end there and name another
            // file.
            if (path.empty() || path.find('\0') != std::string_view::npos)
                refuse("the file name is empty or holds a NUL character");
            settings_.file_name = std::string(path);
        });
    }
    Status SetOptionA(int value) override {
        return run([&] { settings_.write_info = choice(value, 1, "option A") == 1; });
    }
    Status SetKeywords(std::string_view text) override {
        return set_text(settings_.keywords, text);
    }
    Status SetSubject(std::string_view text) override { return set_text(settings_.subject, text); }
    Status SetTitle(std::string_view text) override { return set_text(settings_.title, text); }
    Status SetAuthor(std::string_view text) override { return set_text(settings_.author, text); }
    Status SetOwnerPassword(std::string_view password) override {
        return set_text(settings_.owner_password, password);
    }
    Status SetPageLayout(int layout) override {
        return run([&] { settings_.page_layout = choice(layout, 3, "page layout"); });
    }
    Status SetPageMode(int mode) override {
        return run([&] { settings_.page_mode = choice(mode, 3, "page mode"); });
    }
    Status GetPageCount(int& count) override {
        // The count is written only on success; after a failure the caller's variable keeps its
        // old value. The other calls that hand back an id or index work the same way.
        return run([&] { count = open_document().page_count(); });
    }
    Status SetEncryption(int enabled) override {
        // Any nonzero value switches this on, as with the permission setters below, whereas
        // setters built on choice() refuse a 2.
        return run([&] { settings_.encrypt = enabled != 0; });
    }
    Status SetAllowPrinting(int allowed) override {
        return run([&] { settings_.permissions.print = allowed != 0; });
    }
    Status SetAllowModifyStructure(int allowed) override {
        return run([&] { settings_.permissions.modify = allowed != 0; });
    }
    Status SetAllowModifyAnnotations(int allowed) override {
        return run([&] { settings_.permissions.annotate = allowed != 0; });
    }
    Status SetAllowCopy(int allowed) override {
        return run([&] { settings_.permissions.copy = allowed != 0; });
    }
    Status SetResolution(int dots_per_inch) override {
        return run([&] {
            if (dots_per_inch <= 0)
                refuse("the resolution must be positive");
            settings_.resolution = {double(dots_per_inch), double(dots_per_inch)};
        });
    }
    Status SetResolutionXY(double dots_per_inch_x, double dots_per_inch_y) override {
        return run([&] {
            // The finiteness test is needed because NaN <= 0 is false and infinity is positive.
            // Both values are checked before either is stored, so a bad one leaves the old pair
            // intact.
            for (const double dpi : {dots_per_inch_x, dots_per_inch_y})
                if (!std::isfinite(dpi) || dpi <= 0)
                    refuse("the resolution must be positive");
            settings_.resolution = {dots_per_inch_x, dots_per_inch_y};
        });
    }
    Status SetUserPassword(std::string_view password) override {
        return set_text(settings_.user_password, password);
    }
    Status SetOptionB(int value) override {
        return run([&] { settings_.fit_window = choice(value, 1, "option B") == 1; });
    }
    Status SetOptionC(int value) override {
        return run([&] { settings_.center_window = choice(value, 1, "option C") == 1; });
    }
    Status Abort() override {
        return run([&] {
            // Abort is also accepted when a failure has already discarded the writer; it then just
            // clears the flag. With neither an open nor an abandoned document it is a wrong_state.
            if (!document_ && !abandoned_)
                throw PdfError(Status::wrong_state, "no document is open");
            document_.reset();
            abandoned_ = false;
        });
    }
    Status BeginDoc() override {
        return run([&] {
            if (document_)
                throw PdfError(Status::wrong_state, "a document is open already");
            if (settings_.file_name.empty())
                throw PdfError(Status::wrong_state, "no file name was set");
            // Cleared only after both checks, so a refused BeginDoc keeps the abandoned state. If
            // the writer's constructor then throws, the component simply has no document open.
            abandoned_ = false;
            document_ = std::make_unique<DocumentWriter>(settings_);
        });
    }
    Status CreateDestination(int page_index, int kind, int& destination) override {
        return run([&] {
            // Checked before the document is looked up, so a bad kind gives invalid_argument even
            // when nothing is open.
            if (kind != 0)
                refuse("unknown destination kind");
            destination = open_document().create_destination(page_index);
        });
    }
    Status EndDoc() override {
        return run([&] {
            // If finish() throws, the reset below is skipped: run() drops the writer if it is
            // broken, and otherwise the document stays open and can still be aborted.
            open_document().finish();
            document_.reset();
        });
    }
    Status NewPage() override {
        return run([&] { open_document().new_page(); });
    }
    Status SetPageHeight(int pixels) override {
        return run([&] { settings_.page_height = positive(pixels, "page height"); });
    }
    Status SetPageWidth(int pixels) override {
        return run([&] { settings_.page_width = positive(pixels, "page width"); });
    }
    Status ReleaseImage(int image_id) override {
        return run([&] { open_document().release_image(image_id); });
    }
    Status ShowImage(int image_id, double x, double y, double width, double height,
                     double angle) override {
        return run([&] { open_document().show_image(image_id, x, y, width, height, angle); });
    }
    Status SetVersion(int version) override {
        // Version 0 gives minor version 3, and version 1 gives 4.
        return run([&] { settings_.minor_version = 3 + choice(version, 1, "version"); });
    }
    Status PlayMetafile(std::string_view path, double x, double y, double scale_x,
                        double scale_y) override {
        // Reset outside run(), so after a failed call the count reads 0 and not the result of an
        // earlier metafile.
        undrawn_characters_ = 0;
        return run([&] {
            undrawn_characters_ =
                open_document().play_metafile(std::string(path), x, y, scale_x, scale_y);
        });
    }
    Status AddBookmark(int parent, std::string_view title, int destination, int flag,
                       int& bookmark) override {
        return run([&] {
            // The flag is checked first, so a bad one is reported before a missing document is.
            const bool open = choice(flag, 1, "bookmark flag") == 1;
            bookmark = open_document().add_bookmark(parent, title, destination, open);
        });
    }
    Status SetKeyLength(int key_length) override {
        return run([&] {
            settings_.key_length =
                choice(key_length, 1, "key length") == 1 ? KeyLength::bits128 : KeyLength::bits40;
        });
    }
    Status AddImageFromBitmap(const imaging::Bitmap& bitmap, int compression,
                              int& image_id) override {
        return run([&] {
            const auto code =
                static_cast<ImageCompression>(choice(compression, 4, "image compression"));
            image_id = open_document().add_image(bitmap, code);
        });
    }
    Status AddCodedImage(const CodedImage& image, int& image_id) override {
        return run([&] { image_id = open_document().add_coded_image(image); });
    }
    Status AddImageFromRows(imaging::FrameRows& rows, int& image_id) override {
        return run([&] { image_id = open_document().add_image_rows(rows); });
    }
    Status GetResolution(int& resolution) override {
        // A constant: it does not follow what SetResolution stored, and it needs no open document.
        return run([&] { resolution = 72; });
    }
    std::string last_error() const override { return last_error_; }
    std::size_t undrawn_characters() const override { return undrawn_characters_; }

private:
    static int positive(int value, const char* what) {
        if (value <= 0)
            refuse(std::string(what) + " must be positive");
        return value;
    }

    // Takes any text, the empty one included, and stores a copy, so the caller's buffer need not
    // outlive the call.
    Status set_text(std::string& field, std::string_view text) {
        return run([&] { field = std::string(text); });
    }

    DocumentWriter& open_document() {
        // Tested first because an abandoned document has no writer either, and the plainer message
        // below would hide what happened.
        if (abandoned_)
            throw PdfError(Status::wrong_state,
                           "the document was abandoned after a failure; call Abort or BeginDoc");
        if (!document_)
            throw PdfError(Status::wrong_state, "no document is open");
        return *document_;
    }

    // Runs one operation. A failure that leaves the file unusable abandons the document at
    // once, so that no temporary file outlives it.
    template <class Operation> Status run(Operation&& operation) noexcept {
        Status status = Status::ok;
        try {
            operation();
            last_error_.clear();
            return Status::ok;
        } catch (...) {
            // Must stay inside the handler, since the exception is rethrown there to be
            // classified.
            status = status_of_exception(last_error_);
        }
        // Looked at after any failed operation, setters included. If NewPage breaks the writer,
        // that call still returns the original failure, and the next NewPage gets wrong_state. A
        // failure that leaves the writer intact keeps the document open.
        if (document_ && document_->broken()) {
            document_.reset();
            abandoned_ = true;
        }
        return status;
    }

    // Outlives the documents: EndDoc and Abort leave it alone, so the next BeginDoc starts from
    // the same values, file name and passwords included.
    DocumentSettings settings_;
    // Set exactly while a document is open.
    std::unique_ptr<DocumentWriter> document_;
    // True only while document_ is empty because run() discarded a broken writer.
    bool abandoned_ = false;
    // Text of the latest failure; the next successful operation empties it.
    std::string last_error_;
    std::size_t undrawn_characters_ = 0;
};

} // namespace

std::unique_ptr<PdfDocument> create_pdf_document() { return std::make_unique<DocumentComponent>(); }

// Codes a bitmap without a component, taking the same codes 0 to 4 as AddImageFromBitmap; the
// result has the type AddCodedImage accepts. If coding throws, the image is not assigned and error
// says why; on success error is emptied.
Status code_bitmap(const imaging::Bitmap& bitmap, int compression, CodedImage& image,
                   std::string& error) noexcept {
    try {
        image = code_image(
            bitmap, static_cast<ImageCompression>(choice(compression, 4, "image compression")));
        error.clear();
        return Status::ok;
    } catch (...) {
        return status_of_exception(error);
    }
}

} // namespace pdf
