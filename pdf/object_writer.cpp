/*
 * Numbers the objects of a PDF, writes them to the output file and closes it with the
 * cross-reference table and trailer. A number is reserved first, then written once, and its start
 * offset is recorded for finish, which comes last. Stream data runs through optional compression
 * and encryption stages into the file, while dictionaries and other syntax go there directly.
 */
#include "pdf/object_writer.hpp"

#include <cstdio>

#include "pdf/pdf_syntax.hpp"
#include "pdf/status.hpp"

namespace pdf {

// Neither the file nor the handler is owned, so both must outlive the writer; a null handler means
// no encryption.
ObjectWriter::ObjectWriter(OutputFile& file, const SecurityHandler* security)
    : file_(file), security_(security) {}

// Numbers start at 1, because entry 0 of the table heads the free list.
int ObjectWriter::reserve() {
    offsets_.add();
    return static_cast<int>(offsets_.size());
}

// Checks before any byte is written. Offset 0 marks an unwritten object, so something must precede
// the first object in the file.
void ObjectWriter::mark_start(int number) {
    if (current_ != 0)
        throw PdfError(Status::failed, "internal: object written inside another");
    if (number < 1 || number > static_cast<int>(offsets_.size()) ||
        offsets_[static_cast<std::size_t>(number - 1)] != 0)
        throw PdfError(Status::failed, "internal: object number not reserved or written twice");
    offsets_.set(static_cast<std::size_t>(number - 1), file_.offset());
    current_ = number;
}

void ObjectWriter::begin_object(int number) {
    mark_start(number);
    file_.write(std::to_string(number) + " 0 obj\n");
}

void ObjectWriter::end_object() {
    file_.write("\nendobj\n");
    current_ = 0;
}

void ObjectWriter::write(std::string_view syntax) { file_.write(syntax); }

void ObjectWriter::write_object(int number, std::string_view syntax) {
    begin_object(number);
    write(syntax);
    end_object();
}

// Encryption uses the open object's number, so call this between the start and end of the object
// that will hold the string.
std::string ObjectWriter::byte_string(std::string_view bytes) const {
    if (security_ == nullptr)
        return format_string(bytes);
    const std::string encrypted = security_->encrypt(current_, bytes);
    return format_hex_string(
        std::span(reinterpret_cast<const std::uint8_t*>(encrypted.data()), encrypted.size()));
}

// The number must be that of the object the string ends up in, or readers derive another key.
std::string ObjectWriter::hex_string(int number, std::span<const std::uint8_t> bytes) const {
    if (security_ == nullptr)
        return format_hex_string(bytes);
    const std::string encrypted = security_->encrypt(
        number, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return format_hex_string(
        std::span(reinterpret_cast<const std::uint8_t*>(encrypted.data()), encrypted.size()));
}

std::string ObjectWriter::text_string(std::string_view utf8) const {
    return byte_string(encode_text_string(utf8));
}

Pipeline& ObjectWriter::begin_stream(int number, std::string_view dictionary,
                                     StreamOptions options) {
    begin_object(number);
    std::string head = "<< ";
    head += dictionary;
    if (options.flate || options.deflated)
        head += " /Filter /FlateDecode";
    // The compressed size is unknown beforehand, so an exact length is ignored with Flate.
    exact_length_ = options.flate ? std::nullopt : options.exact_length;
    if (exact_length_) {
        head += " /Length " + std::to_string(*exact_length_);
        length_object_ = 0;
    } else {
        // Takes an extra number: if 5 objects are reserved, the length becomes object 6.
        length_object_ = reserve();
        head += " /Length " + std::to_string(length_object_) + " 0 R";
    }
    head += " >>\nstream\n";
    file_.write(head);
    stream_start_ = file_.offset();

    // Stages are built from the file backwards, so data is compressed first and encrypted second;
    // readers undo them in reverse.
    Pipeline* stage = &file_;
    if (security_ != nullptr) {
        rc4_ = std::make_unique<Rc4Filter>(*stage, security_->object_key(number));
        stage = rc4_.get();
    }
    if (options.flate) {
        flate_ = std::make_unique<FlateFilter>(*stage);
        stage = flate_.get();
    }
    return *stage;
}

void ObjectWriter::end_stream() {
    // Pushes out the compressor's remaining bytes, which must reach the file before the length is
    // measured.
    if (flate_)
        flate_->finish();
    // Released before the RC4 stage it writes to.
    flate_.reset();
    rc4_.reset();
    const std::uint64_t length = file_.offset() - stream_start_;
    if (exact_length_ && *exact_length_ != length)
        throw PdfError(Status::failed, "internal: stream length differs from the announced one");
    file_.write("\nendstream\nendobj\n");
    // Cleared before the length object is written, since mark_start refuses an object inside
    // another.
    current_ = 0;
    if (length_object_ != 0)
        write_object(length_object_, std::to_string(length));
}

void ObjectWriter::finish(int root, std::optional<int> info, const std::array<std::uint8_t, 16>& id,
                          std::optional<int> encrypt) {
    // Checked before the table is begun, as an unwritten object has no offset to list.
    offsets_.for_each([](std::uint64_t offset) {
        if (offset == 0)
            throw PdfError(Status::failed, "internal: an object was reserved and never written");
    });
    const std::uint64_t xref = file_.offset();
    std::string table =
        "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f\r\n";
    file_.write(table);
    char entry[32];
    offsets_.for_each([&](std::uint64_t offset) {
        // Each entry takes exactly 20 bytes, line end included: offset 1234 gives 0000001234 00000
        // n, then CR and LF.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                      static_cast<unsigned long long>(offset));
        file_.write(std::string_view(entry, 20));
    });
    const std::string id_text = format_hex_string(id);
    // /Size counts entry 0 too, so 7 objects give 8.
    std::string trailer = "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
                          std::to_string(root) + " 0 R";
    if (info)
        trailer += " /Info " + std::to_string(*info) + " 0 R";
    if (encrypt)
        trailer += " /Encrypt " + std::to_string(*encrypt) + " 0 R";
    trailer +=
        " /ID [" + id_text + id_text + "] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    file_.write(trailer);
}

} // namespace pdf
