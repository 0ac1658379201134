#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object_offsets.hpp"
#include "pdf/output_file.hpp"
#include "pdf/pipeline.hpp"
#include "pdf/security_handler.hpp"

namespace pdf {

// How a stream's data is written.
struct StreamOptions {
    bool flate = false;                        // compress with Flate on the way (adds /Filter)
    std::optional<std::uint64_t> exact_length; // known size of the data: a direct /Length
    bool deflated = false; // the data is Flate-coded already: adds /Filter, codes nothing
};

// Writes numbered objects into an OutputFile and records where each starts, for the
// cross-reference table. One object, and one stream, is open at a time. Strings and streams
// are encrypted with the object's key when a security handler is given.
class ObjectWriter {
public:
    ObjectWriter(OutputFile& file, const SecurityHandler* security);

    // Allocates an object number to be written later (or now).
    int reserve();
    // The number the next reserve() gives.
    int next_number() const noexcept { return static_cast<int>(offsets_.size()) + 1; }

    // Starts and ends a plain object. Between the two, write() gives its syntax.
    void begin_object(int number);
    void end_object();
    void write(std::string_view syntax);

    // A whole object, given its syntax.
    void write_object(int number, std::string_view syntax);

    // A text string (UTF-8 in) or a byte string of the object being written, as syntax.
    std::string text_string(std::string_view utf8) const;
    std::string byte_string(std::string_view bytes) const;
    // A hexadecimal byte string of object `number` (which need not be open yet), as syntax.
    std::string hex_string(int number, std::span<const std::uint8_t> bytes) const;

    // Starts a stream object with the given dictionary entries (no << >>, no /Length and, when
    // options.flate or options.deflated, no /Filter). Returns the stage the data goes to. With an
    // exact length the data written must have exactly that size; otherwise /Length is written as an
    // object after the stream.
    Pipeline& begin_stream(int number, std::string_view dictionary, StreamOptions options);
    void end_stream();

    // The cross-reference table and the trailer. Every reserved object must have been
    // written by now.
    void finish(int root, std::optional<int> info, const std::array<std::uint8_t, 16>& id,
                std::optional<int> encrypt);

    // True while an object is open: a failure now leaves the file unusable.
    bool in_object() const noexcept { return current_ != 0; }

    OutputFile& file() noexcept { return file_; }

private:
    void mark_start(int number);

    OutputFile& file_;
    const SecurityHandler* security_;
    ObjectOffsets offsets_;
    int current_ = 0;

    // The open stream.
    std::unique_ptr<Rc4Filter> rc4_;
    std::unique_ptr<FlateFilter> flate_;
    std::uint64_t stream_start_ = 0;
    std::optional<std::uint64_t> exact_length_;
    int length_object_ = 0;
};

} // namespace pdf
