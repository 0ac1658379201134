#include "imaging/jpeg_decoder.hpp"

#include "imaging/jpeg_errors.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/jpeg_header.hpp"
#include "imaging/jpeg_resolution.hpp"
#include "imaging/pixel_layout.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace imaging {

namespace {

constexpr int max_scans = 1000; // progressive files with more scans are hostile, not photos
constexpr std::size_t input_chunk = 16 * 1024;

// Stops a progressive file with an absurd number of scans (each one costs a pass over the
// whole image).
extern "C" void jpeg_on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > max_scans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message,
                      "the JPEG file has more than %d scans", max_scans);
        std::longjmp(errors->jump, 1);
    }
}

// A source manager reading from a ByteSource in chunks. The end of the data is reported to
// libjpeg as an inserted EOI marker plus its "premature end" warning.
struct JpegInput {
    jpeg_source_mgr manager;
    ByteSource* source;
    std::uint64_t position;
    JOCTET buffer[input_chunk];
};

extern "C" void jpeg_input_init(j_decompress_ptr) {}
extern "C" void jpeg_input_term(j_decompress_ptr) {}

extern "C" boolean jpeg_input_fill(j_decompress_ptr cinfo) {
    auto* input = reinterpret_cast<JpegInput*>(cinfo->src);
    std::ptrdiff_t got = input->source->read_at(input->position, input->buffer, input_chunk);
    if (got <= 0) {
        if (got < 0)
            reinterpret_cast<JpegErrors*>(cinfo->err)->read_failed = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        input->buffer[0] = 0xFF;
        input->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        input->position += static_cast<std::uint64_t>(got);
    }
    input->manager.next_input_byte = input->buffer;
    input->manager.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

extern "C" void jpeg_input_skip(j_decompress_ptr cinfo, long count) {
    auto* input = reinterpret_cast<JpegInput*>(cinfo->src);
    if (count <= 0)
        return;
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= input->manager.bytes_in_buffer) {
        input->manager.next_input_byte += skip;
        input->manager.bytes_in_buffer -= skip;
        return;
    }
    input->position += skip - input->manager.bytes_in_buffer;
    input->manager.bytes_in_buffer = 0;
    jpeg_input_fill(cinfo);
}

// The guarded steps: each holds no object with a destructor, since an error longjmps from
// inside libjpeg straight back to its setjmp.
bool guarded_create(j_decompress_ptr cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool guarded_read_header(j_decompress_ptr cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump))
        return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
    return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

// Decodes every scanline into `staging` (one row of output_components samples) and hands
// each row to `take_row` (which must not throw).
bool guarded_decode(j_decompress_ptr cinfo, JpegErrors* errors, JSAMPROW staging,
                    void (*take_row)(void*, JDIMENSION, const JSAMPLE*), void* sink) {
    if (setjmp(errors->jump))
        return false;
    jpeg_start_decompress(cinfo);
    // Once the data has ended the rest would only be filler: stop at once.
    while (cinfo->output_scanline < cinfo->output_height && !errors->data_ended) {
        const JDIMENSION y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, &staging, 1) != 1)
            return false;
        take_row(sink, y, staging);
    }
    return !errors->data_ended;
}

class JpegReader {
public:
    // `stream_size` is the size of the whole stream when `source` holds only its start.
    explicit JpegReader(ByteSource& source, std::uint64_t stream_size = 0)
        : stream_size_(stream_size != 0 ? stream_size : source.size()) {
        cinfo_.err = use_jpeg_errors(errors_);
        if (!guarded_create(&cinfo_, &errors_))
            throw std::bad_alloc();
        created_ = true;
        input_->manager.init_source = jpeg_input_init;
        input_->manager.fill_input_buffer = jpeg_input_fill;
        input_->manager.skip_input_data = jpeg_input_skip;
        input_->manager.resync_to_restart = jpeg_resync_to_restart;
        input_->manager.term_source = jpeg_input_term;
        input_->manager.bytes_in_buffer = 0;
        input_->manager.next_input_byte = nullptr;
        input_->source = &source;
        input_->position = 0;
        cinfo_.src = &input_->manager;
        progress_.progress_monitor = jpeg_on_progress;
        cinfo_.progress = &progress_;
    }
    ~JpegReader() {
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    jpeg_decompress_struct* cinfo() { return &cinfo_; }
    JpegErrors* errors() { return &errors_; }
    std::uint64_t source_size() const { return stream_size_; }

    [[noreturn]] void fail() const {
        if (errors_.read_failed)
            throw ImageError(ImageErrc::unreadable, "the file could not be read");
        if (errors_.data_ended)
            throw ImageError(ImageErrc::corrupt, "the JPEG data ends before the image does");
        // libjpeg's own words follow ours, so that the reason reads on from "Cannot convert".
        switch (errors_.code) {
        case JERR_SOF_UNSUPPORTED: // lossless and hierarchical processes
        case JERR_BAD_PRECISION:   // 12 and 16-bit samples
        case JERR_NOT_COMPILED:
            throw ImageError(ImageErrc::unsupported,
                             std::string("the JPEG coding is not supported (") + errors_.message +
                                 ")");
        default:
            throw ImageError(ImageErrc::corrupt, std::string("the JPEG data cannot be decoded (") +
                                                     errors_.message + ")");
        }
    }

private:
    jpeg_decompress_struct cinfo_{};
    JpegErrors errors_{};
    std::unique_ptr<JpegInput> input_ = std::make_unique<JpegInput>();
    jpeg_progress_mgr progress_{};
    std::uint64_t stream_size_ = 0;
    bool created_ = false;
};

struct JpegPlan {
    ImageInfo info;
    J_COLOR_SPACE out_space = JCS_RGB;
    bool adobe_inverted = false;
};

std::span<const std::uint8_t> marker_bytes(const jpeg_saved_marker_ptr marker) {
    return {marker->data, marker->data_length};
}

std::optional<Resolution> jpeg_resolution(const jpeg_decompress_struct& cinfo) {
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1)
            return Resolution{double(cinfo.X_density), double(cinfo.Y_density)};
        if (cinfo.density_unit == 2)
            return Resolution{cinfo.X_density * 2.54, cinfo.Y_density * 2.54};
    }
    for (auto m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1)
            if (auto r = exif_resolution(marker_bytes(m)))
                return r;
    }
    for (auto m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 13)
            if (auto r = photoshop_resolution(marker_bytes(m)))
                return r;
    }
    return std::nullopt;
}

JpegPlan plan_jpeg(JpegReader& reader, const DecodeLimits& limits) {
    jpeg_decompress_struct* cinfo = reader.cinfo();
    // libjpeg's own work memory (coefficient buffers of progressive files) stays in bounds.
    cinfo->mem->max_memory_to_use = static_cast<long>(limits.max_bytes);
    if (!guarded_read_header(cinfo, reader.errors()))
        reader.fail();
    if (reader.errors()->data_ended)
        reader.fail();

    JpegPlan plan;
    plan.info.type = image_type_jpeg;
    plan.info.frames = 1;
    plan.info.width = cinfo->image_width;
    plan.info.height = cinfo->image_height;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        plan.out_space = JCS_GRAYSCALE;
        plan.info.bits_per_pixel = 8;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        plan.out_space = JCS_RGB;
        plan.info.bits_per_pixel = 24;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        plan.out_space = JCS_CMYK;
        plan.adobe_inverted = cinfo->saw_Adobe_marker;
        plan.info.bits_per_pixel = 24;
        break;
    default:
        throw ImageError(ImageErrc::unsupported, "the JPEG file has an unsupported colour space");
    }
    if (const auto resolution = jpeg_resolution(*cinfo)) {
        plan.info.dpi_x = usable_dpi(resolution->x);
        plan.info.dpi_y = usable_dpi(resolution->y);
    }
    check_image_size(limits, plan.info.width, plan.info.height, plan.info.bits_per_pixel);
    check_coded_size(reader.source_size(), std::uint64_t{plan.info.width} * plan.info.height,
                     cinfo->arith_code ? jpeg_arithmetic_pixels_per_byte : jpeg_pixels_per_byte,
                     "JPEG", plan.info.width, plan.info.height);
    return plan;
}

struct RowSink {
    Bitmap* bitmap;
    J_COLOR_SPACE space;
    bool inverted;

    static void take(void* self, JDIMENSION y, const JSAMPLE* in) noexcept {
        static_cast<RowSink*>(self)->take_row(y, in);
    }

    void take_row(JDIMENSION y, const JSAMPLE* in) noexcept {
        std::uint8_t* out = bitmap->row(static_cast<int>(y));
        const auto width = static_cast<std::size_t>(bitmap->width);
        if (space != JCS_CMYK) {
            std::memcpy(out, in, width * (space == JCS_GRAYSCALE ? 1 : 3));
            return;
        }
        for (std::size_t x = 0; x < width; ++x) {
            // Ink amounts: Adobe files store them inverted (255 = no ink).
            unsigned c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            out[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out[3 * x + 2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
        }
    }
};

} // namespace

ImageInfo probe_jpeg(ByteSource& source, const DecodeLimits& limits) {
    JpegReader reader(source);
    return plan_jpeg(reader, limits).info;
}

DecodedImage decode_jpeg(ByteSource& source, const DecodeLimits& limits) {
    // The whole file is kept for the PDF writer, and decoded from memory.
    auto jpeg = std::make_shared<JpegSource>();
    jpeg->bytes = source.read_rest(0, limits.max_file_bytes);
    // A Motion-JPEG frame leaves out its Huffman tables: it is carried, and decoded, with the
    // standard ones it stands on put in, so that a PDF can take it as it is.
    if (auto whole = with_standard_huffman_tables(jpeg->bytes))
        jpeg->bytes = std::move(*whole);
    MemorySource memory(jpeg->bytes);
    JpegReader reader(memory);
    const JpegPlan plan = plan_jpeg(reader, limits);
    jpeg_decompress_struct* cinfo = reader.cinfo();
    cinfo->out_color_space = plan.out_space;

    DecodedImage image;
    image.info = plan.info;
    Bitmap& bitmap = image.bitmap;
    allocate_bitmap(bitmap, plan.info.width, plan.info.height, plan.info.bits_per_pixel, false);
    if (plan.out_space == JCS_GRAYSCALE)
        bitmap.palette = grey_ramp(256, 256);

    std::vector<JSAMPLE> staging(std::size_t{plan.info.width} * 4);
    RowSink sink{&bitmap, plan.out_space, plan.adobe_inverted};
    if (!guarded_decode(cinfo, reader.errors(), staging.data(), &RowSink::take, &sink) ||
        reader.errors()->data_ended)
        reader.fail();

    // Arithmetic coding and other precisions are not for a PDF's DCT filter.
    if (!cinfo->arith_code && cinfo->data_precision == 8) {
        jpeg->width = static_cast<int>(plan.info.width);
        jpeg->height = static_cast<int>(plan.info.height);
        jpeg->components = cinfo->num_components;
        jpeg->adobe_inverted = cinfo->num_components == 4 && cinfo->saw_Adobe_marker;
        bitmap.jpeg = std::move(jpeg);
    }
    return image;
}

namespace {

// A file read for copying that is larger than this is not held: only its start is read, for
// the header, and a writer copies the stream from the file itself.
constexpr std::uint64_t held_jpeg_bytes = 64 * 1024;

// Reads the start of a JPEG file through its first scan's header into `start` (metadata
// segments before it may be long), in growing steps, and gives that header; nothing when no
// scan begins within the first few MiB.
std::optional<JpegHeader> read_jpeg_start(ByteSource& source, std::uint64_t size,
                                          std::vector<std::uint8_t>& start) {
    constexpr std::uint64_t longest = 4u << 20;
    for (std::uint64_t want = 16 * 1024;; want *= 4) {
        start.resize(static_cast<std::size_t>(std::min(want, size)));
        if (!source.read_exact(0, start.data(), start.size()))
            throw ImageError(ImageErrc::unreadable, "the file could not be read");
        if (auto header = read_jpeg_header(start))
            return header;
        if (start.size() == size || want >= longest)
            return std::nullopt;
    }
}

} // namespace

std::optional<DecodedImage> read_coded_jpeg(ByteSource& source, const DecodeLimits& limits) {
    const std::uint64_t size = source.size();
    if (size > limits.max_file_bytes)
        throw ImageError(ImageErrc::too_large, "the file is larger than the decoding limit");
    if (size < 4)
        return std::nullopt;
    // The start comes first, while the source still holds what the file's survey read of it.
    std::vector<std::uint8_t> start;
    std::optional<JpegHeader> header;
    if (size > held_jpeg_bytes)
        header = read_jpeg_start(source, size, start);
    // A file cut short lacks its end marker; decoding tells how it fails.
    std::uint8_t end[2] = {};
    if (!source.read_exact(size - 2, end, 2) || end[0] != 0xFF || end[1] != JPEG_EOI)
        return std::nullopt;
    auto jpeg = std::make_shared<JpegSource>();
    // A stream with its own tables stays in the file; its start, through the first scan's
    // header, is held for libjpeg to read the header from.
    if (header && header->huffman_tables)
        jpeg->run = source.share_run(0, size);
    if (jpeg->run)
        jpeg->bytes = std::move(start);
    if (!jpeg->run) {
        jpeg->bytes = source.read_rest(0, limits.max_file_bytes);
        // A Motion-JPEG frame is carried with the standard tables it leaves out, as
        // decode_jpeg carries it.
        if (auto whole = with_standard_huffman_tables(jpeg->bytes))
            jpeg->bytes = std::move(*whole);
        header = read_jpeg_header(jpeg->bytes);
    }
    // Arithmetic coding and other precisions are not for every reader's DCT filter.
    if (!header || !header->embeddable)
        return std::nullopt;
    // libjpeg reads the header from the held bytes: the stream's start, or all of it.
    MemorySource memory(jpeg->bytes);
    JpegReader reader(memory, jpeg->run ? size : 0);
    const JpegPlan plan = plan_jpeg(reader, limits);
    const jpeg_decompress_struct* cinfo = reader.cinfo();
    const int components = cinfo->num_components;
    if (components != header->components)
        return std::nullopt;

    DecodedImage image = coded_frame(plan.info);
    Bitmap& bitmap = image.bitmap;
    if (plan.out_space == JCS_GRAYSCALE)
        bitmap.palette = grey_ramp(256, 256);
    jpeg->width = bitmap.width;
    jpeg->height = bitmap.height;
    jpeg->components = components;
    jpeg->adobe_inverted = components == 4 && cinfo->saw_Adobe_marker;
    bitmap.jpeg = std::move(jpeg);
    return image;
}

} // namespace imaging
