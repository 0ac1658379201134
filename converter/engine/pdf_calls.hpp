/*
 * Wraps a PDF document so that failed statuses become exceptions. The forwarding methods hand
 * their arguments to the owned document and pass the returned status, with the name of the call,
 * to `check`. Those that yield a value let the document fill a local and return it once the check
 * has passed. A bitmap can also be coded first with `code_bitmap`, which needs no document, and
 * added afterwards with `AddCodedImage`.
 */
#pragma once

#include "converter/engine/component_error.hpp"
#include "pdf/pdf_document.hpp"

#include <memory>
#include <string_view>

namespace engine {

// The PDF component as the engine calls it: every operation that returns a failed status
// throws a ComponentError carrying it.
class PdfCalls {
public:
    // Takes over the document. It must not be null, as the methods use the pointer without testing
    // it.
    explicit PdfCalls(std::unique_ptr<pdf::PdfDocument> document)
        : document_(std::move(document)) {}

    // The document's call runs first, as the argument of `check`. The string is the name the
    // exception carries, so it has to match the call beside it or a failure is reported under
    // another name.
    void SetCompression(int v) { check(document_->SetCompression(v), "SetCompression"); }
    void SetFileName(std::string_view p) { check(document_->SetFileName(p), "SetFileName"); }
    void SetOptionA(int v) { check(document_->SetOptionA(v), "SetOptionA"); }
    void SetOptionB(int v) { check(document_->SetOptionB(v), "SetOptionB"); }
    void SetOptionC(int v) { check(document_->SetOptionC(v), "SetOptionC"); }
    void SetKeywords(std::string_view t) { check(document_->SetKeywords(t), "SetKeywords"); }
    void SetSubject(std::string_view t) { check(document_->SetSubject(t), "SetSubject"); }
    void SetTitle(std::string_view t) { check(document_->SetTitle(t), "SetTitle"); }
    void SetAuthor(std::string_view t) { check(document_->SetAuthor(t), "SetAuthor"); }
    void SetOwnerPassword(std::string_view p) {
        check(document_->SetOwnerPassword(p), "SetOwnerPassword");
    }
    void SetUserPassword(std::string_view p) {
        check(document_->SetUserPassword(p), "SetUserPassword");
    }
    void SetPageLayout(int v) { check(document_->SetPageLayout(v), "SetPageLayout"); }
    void SetPageMode(int v) { check(document_->SetPageMode(v), "SetPageMode"); }
    void SetEncryption(int v) { check(document_->SetEncryption(v), "SetEncryption"); }
    void SetAllowPrinting(int v) { check(document_->SetAllowPrinting(v), "SetAllowPrinting"); }
    void SetAllowModifyStructure(int v) {
        check(document_->SetAllowModifyStructure(v), "SetAllowModifyStructure");
    }
    void SetAllowModifyAnnotations(int v) {
        check(document_->SetAllowModifyAnnotations(v), "SetAllowModifyAnnotations");
    }
    void SetAllowCopy(int v) { check(document_->SetAllowCopy(v), "SetAllowCopy"); }
    void SetResolution(int v) { check(document_->SetResolution(v), "SetResolution"); }
    void SetResolutionXY(double x, double y) {
        check(document_->SetResolutionXY(x, y), "SetResolutionXY");
    }
    void SetVersion(int v) { check(document_->SetVersion(v), "SetVersion"); }
    void SetKeyLength(int v) { check(document_->SetKeyLength(v), "SetKeyLength"); }
    // Throws if aborting itself fails, so a path that is already handling a failure uses
    // `abort_quietly` instead.
    void Abort() { check(document_->Abort(), "Abort"); }
    void BeginDoc() { check(document_->BeginDoc(), "BeginDoc"); }
    void EndDoc() { check(document_->EndDoc(), "EndDoc"); }
    void NewPage() { check(document_->NewPage(), "NewPage"); }
    void SetPageHeight(int v) { check(document_->SetPageHeight(v), "SetPageHeight"); }
    void SetPageWidth(int v) { check(document_->SetPageWidth(v), "SetPageWidth"); }
    void ReleaseImage(int id) { check(document_->ReleaseImage(id), "ReleaseImage"); }
    void ShowImage(int id, double x, double y, double w, double h, double angle) {
        check(document_->ShowImage(id, x, y, w, h, angle), "ShowImage");
    }
    void PlayMetafile(std::string_view path, double x, double y, double sx, double sy) {
        check(document_->PlayMetafile(path, x, y, sx, sy), "PlayMetafile");
    }
    // The starting zero never reaches the caller after a failure, because `check` throws before
    // the return. The other methods that return a number work the same way.
    int GetPageCount() {
        int count = 0;
        check(document_->GetPageCount(count), "GetPageCount");
        return count;
    }
    int GetResolution() {
        int resolution = 0;
        check(document_->GetResolution(resolution), "GetResolution");
        return resolution;
    }
    int CreateDestination(int page_index, int kind) {
        int destination = 0;
        check(document_->CreateDestination(page_index, kind, destination), "CreateDestination");
        return destination;
    }
    int AddBookmark(int parent, std::string_view title, int destination, int flag) {
        int bookmark = 0;
        check(document_->AddBookmark(parent, title, destination, flag, bookmark), "AddBookmark");
        return bookmark;
    }
    // Codes and adds the bitmap in one call on the document. To spread the coding over threads,
    // use `code_bitmap` there and `AddCodedImage` on the document afterwards.
    int AddImageFromBitmap(const imaging::Bitmap& bitmap, int compression) {
        int id = 0;
        check(document_->AddImageFromBitmap(bitmap, compression, id), "AddImageFromBitmap");
        return id;
    }
    // `rows` is not const: the document may change the reader's state while it takes the rows.
    int AddImageFromRows(imaging::FrameRows& rows) {
        int id = 0;
        check(document_->AddImageFromRows(rows, id), "AddImageFromRows");
        return id;
    }

    int AddCodedImage(const pdf::CodedImage& image) {
        int id = 0;
        check(document_->AddCodedImage(image, id), "AddCodedImage");
        return id;
    }
    // Codes a bitmap for AddCodedImage without a document: any thread may call it.
    static pdf::CodedImage code_bitmap(const imaging::Bitmap& bitmap, int compression) {
        // The result and the error text are locals, so concurrent calls share nothing through this
        // class.
        pdf::CodedImage image;
        std::string error;
        const pdf::Status status = pdf::code_bitmap(bitmap, compression, image, error);
        // Reported as "AddImageFromBitmap", so a bitmap that cannot be coded gives the same call
        // name whether it was coded ahead or added directly. The text comes from the local
        // `error`, since there is no document to ask.
        if (pdf::failed(status))
            throw ComponentError("AddImageFromBitmap", static_cast<std::int32_t>(status), error);
        return image;
    }

    // Characters the last PlayMetafile drew as "?" (no font of the system can show them).
    std::size_t undrawn_characters() const { return document_->undrawn_characters(); }

    // Abandons an open document without throwing (for the ways out of a failure).
    void abort_quietly() noexcept { document_->Abort(); }

private:
    // The error text is fetched only on failure and straight after the failed call, before another
    // call on the document could replace it.
    void check(pdf::Status status, const char* call) {
        if (pdf::failed(status))
            throw ComponentError(call, static_cast<std::int32_t>(status), document_->last_error());
    }

    // Sole owner: the document is destroyed with this object, which therefore cannot be copied.
    std::unique_ptr<pdf::PdfDocument> document_;
};

} // namespace engine
