#include "pdf/image_writer.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "imaging/file_run.hpp"
#include "imaging/jpeg_header.hpp"
#include "pdf/ccitt_encoder.hpp"
#include "pdf/jpeg_encoder.hpp"
#include "pdf/pdf_syntax.hpp"
#include "pdf/png_predictor.hpp"
#include "pdf/status.hpp"

namespace pdf {

namespace {

using imaging::Bitmap;
using imaging::PaletteEntry;

bool is_grey(const PaletteEntry& c, int level) {
    return c.red == level && c.green == level && c.blue == level;
}

// Entry i of a palette of 2^bits entries is the grey i * 255 / (2^bits - 1).
bool is_grey_ramp(const Bitmap& bitmap) {
    const std::size_t entries = std::size_t{1} << bitmap.bits_per_pixel;
    if (bitmap.palette.size() != entries)
        return false;
    for (std::size_t i = 0; i < entries; ++i)
        if (!is_grey(bitmap.palette[i], static_cast<int>(i * 255 / (entries - 1))))
            return false;
    return true;
}

bool is_white_black(const Bitmap& bitmap) {
    return bitmap.bits_per_pixel == 1 && bitmap.palette.size() == 2 &&
           is_grey(bitmap.palette[0], 255) && is_grey(bitmap.palette[1], 0);
}

std::string image_dictionary(int width, int height, const std::string& colour_space, int bits) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace " + colour_space + " /BitsPerComponent " +
           std::to_string(bits);
}

std::string soft_mask_entry(int soft_mask) {
    return soft_mask != 0 ? " /SMask " + std::to_string(soft_mask) + " 0 R" : "";
}

// Deflates `rows` rows, row y given by `row(y)`, into memory.
template <class Row>
std::shared_ptr<const std::vector<std::uint8_t>> deflate_rows(int rows, const Row& row) {
    BufferSink sink;
    FlateFilter flate(sink);
    for (int y = 0; y < rows; ++y) {
        const std::span<const std::uint8_t> bytes = row(y);
        if (y == 0)
            flate.expect(std::uint64_t{bytes.size()} * static_cast<std::uint64_t>(rows));
        flate.write(bytes);
    }
    flate.finish();
    return std::make_shared<const std::vector<std::uint8_t>>(sink.take());
}

// The rows of a bitmap's form as they are deflated: rows of 8-bit device colour go through the
// PNG predictor; palette indices and packed samples do not gain from it.
class FlateSamples {
public:
    FlateSamples(const Bitmap& bitmap, const SampleLayout& layout)
        : row_bytes_(Bitmap::packed_stride(bitmap.width, bitmap.bits_per_pixel)),
          inverted_(layout.invert ? row_bytes_ : 0) {
        const int colours = layout.colour_space == "/DeviceRGB" ? 3 : 1;
        if (layout.bits == 8 && layout.colour_space[0] == '/') {
            entries_ = " " + PngPredictor::decode_parms(colours, bitmap.width);
            predictor_.emplace(row_bytes_, colours);
        }
    }

    // The dictionary entries the rows need (/DecodeParms), or none.
    const std::string& entries() const noexcept { return entries_; }

    // One row of samples as it goes into the Flate coder; valid until the next call.
    std::span<const std::uint8_t> filter(const std::uint8_t* samples) {
        if (!inverted_.empty()) {
            for (std::size_t i = 0; i < row_bytes_; ++i)
                inverted_[i] = static_cast<std::uint8_t>(~samples[i]);
            samples = inverted_.data();
        }
        return predictor_ ? predictor_->filter(samples) : std::span(samples, row_bytes_);
    }

private:
    std::size_t row_bytes_;
    std::vector<std::uint8_t> inverted_;
    std::optional<PngPredictor> predictor_;
    std::string entries_;
};

void code_flate_samples(CodedImage& image, const Bitmap& bitmap, const SampleLayout& layout) {
    FlateSamples samples(bitmap, layout);
    image.entries = samples.entries();
    image.data = deflate_rows(bitmap.height, [&](int y) { return samples.filter(bitmap.row(y)); });
    image.deflated = true;
}

// The alpha as a soft mask. The colour samples were composited onto white; /Matte says so to
// readers of device-colour images, which then take the white out again.
void code_soft_mask(CodedImage& image, const Bitmap& bitmap) {
    if (image.colour_space == "/DeviceRGB")
        image.mask_entries = " /Matte [1 1 1]";
    else if (image.colour_space == "/DeviceGray")
        image.mask_entries = " /Matte [1]";
    image.mask_entries += " " + PngPredictor::decode_parms(1, bitmap.width);
    const auto width = static_cast<std::size_t>(bitmap.width);
    PngPredictor predictor(width, 1);
    image.mask = deflate_rows(bitmap.height, [&](int y) {
        return predictor.filter(bitmap.alpha.data() + static_cast<std::size_t>(y) * width);
    });
}

void write_stream(ObjectWriter& writer, int object, const std::string& dictionary,
                  const std::vector<std::uint8_t>& data, bool deflated) {
    Pipeline& out = writer.begin_stream(
        object, dictionary,
        {.flate = false,
         .exact_length = deflated ? std::nullopt : std::optional<std::uint64_t>(data.size()),
         .deflated = deflated});
    out.write(std::span(data));
    writer.end_stream();
}

// Copies a stream's data from a file as it is written. A file that has become shorter since
// it was read still ends its stream at the announced length, so that the document stays
// whole; the image fails.
void copy_stream(ObjectWriter& writer, int object, const std::string& dictionary,
                 const imaging::FileRun& data) {
    Pipeline& out = writer.begin_stream(
        object, dictionary, {.flate = false, .exact_length = data.length(), .deflated = false});
    std::uint64_t copied = out.copy_from(data);
    const bool whole = copied == data.length();
    const std::vector<std::uint8_t> zeros(64 * 1024);
    while (copied < data.length()) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), data.length() - copied));
        out.write(std::span(zeros.data(), n));
        copied += n;
    }
    writer.end_stream();
    if (!whole)
        throw PdfError(Status::failed, "the image file could not be read to its end; it has "
                                       "changed since it was opened");
}

// Shares the bytes of a file's coded data, which the bitmap keeps alive.
template <class Source>
std::shared_ptr<const std::vector<std::uint8_t>>
shared_bytes(const std::shared_ptr<Source>& source) {
    return {source, &source->bytes};
}

// The source JPEG when it can be copied into the PDF as it is.
std::optional<imaging::JpegHeader> embeddable_jpeg(const Bitmap& bitmap) {
    if (!bitmap.jpeg)
        return std::nullopt;
    auto header = imaging::read_jpeg_header(bitmap.jpeg->bytes);
    if (!header || !header->embeddable || header->width != bitmap.width ||
        header->height != bitmap.height)
        return std::nullopt;
    return header;
}

// The fax data of a bi-level TIFF frame when it is coded as `scheme` asks.
const imaging::CcittSource* copyable_ccitt(const Bitmap& bitmap, CcittScheme scheme) {
    const imaging::CcittSource* source = bitmap.ccitt.get();
    if (!source || source->width != bitmap.width || source->height != bitmap.height)
        return nullptr;
    const int k = k_parameter(scheme);
    return (k > 0 ? source->k > 0 : source->k == k) ? source : nullptr;
}

std::string ccitt_entries(int width, int height, int k, bool black_is_1) {
    return " /Filter /CCITTFaxDecode /DecodeParms << /K " + std::to_string(k) + " /Columns " +
           std::to_string(width) + " /Rows " + std::to_string(height) +
           (black_is_1 ? " /BlackIs1 true" : "") + " >>";
}

using TableWriter = std::function<std::string(std::span<const std::uint8_t>)>;

// An /Indexed colour space. The colour table is a string, so in a protected document it is
// encrypted with the key of the image's object: `write_table` does that.
std::string indexed_space(const std::vector<PaletteEntry>& palette,
                          const TableWriter& write_table) {
    std::vector<std::uint8_t> table;
    for (const auto& c : palette) {
        table.push_back(c.red);
        table.push_back(c.green);
        table.push_back(c.blue);
    }
    const std::span<const std::uint8_t> bytes(table.data(), table.size());
    return "[/Indexed /DeviceRGB " + std::to_string(palette.size() - 1) + " " +
           (write_table ? write_table(bytes) : format_hex_string(bytes)) + "]";
}

// A PNG file's image data as a Flate stream with the PNG predictors.
void take_png(CodedImage& image, const imaging::PngSource& png) {
    image.colour_space = png.colours == 3 ? "/DeviceRGB" : png.palette.empty() ? "/DeviceGray" : "";
    image.palette = png.colours == 3 ? std::vector<PaletteEntry>{} : png.palette;
    image.bits = png.bits;
    image.entries = " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " +
                    std::to_string(png.colours) + " /BitsPerComponent " + std::to_string(png.bits) +
                    " /Columns " + std::to_string(image.width) + " >>";
}

std::optional<CcittScheme> ccitt_scheme(ImageCompression compression) {
    switch (compression) {
    case ImageCompression::ccitt_g3_1d:
        return CcittScheme::group3_1d;
    case ImageCompression::ccitt_g3_2d:
        return CcittScheme::group3_2d;
    case ImageCompression::ccitt_g4:
        return CcittScheme::group4;
    case ImageCompression::flate:
    case ImageCompression::jpeg:
        break;
    }
    return std::nullopt;
}

// Coded data that the compression cannot take leaves nothing to write without pixels.
void require_pixels(const Bitmap& bitmap) {
    if (bitmap.coded_only())
        throw PdfError(Status::invalid_argument,
                       "unusable bitmap: it has no pixels, and its coded data does not suit the "
                       "compression asked for");
}

// The layout of a bitmap's samples; the colour table of an /Indexed space is written with the
// object (encrypted with its key in a protected document), so the layout need not format it.
SampleLayout unwritten_layout(const Bitmap& bitmap) {
    return sample_layout(bitmap, [](std::span<const std::uint8_t>) { return std::string(); });
}

// An image of the bitmap's samples as `layout` shows them, without data yet.
CodedImage samples_image(const Bitmap& bitmap, const SampleLayout& layout) {
    CodedImage image;
    image.width = bitmap.width;
    image.height = bitmap.height;
    const bool indexed = layout.colour_space[0] != '/';
    image.colour_space = indexed ? "" : layout.colour_space;
    if (indexed)
        image.palette = bitmap.palette;
    image.bits = layout.bits;
    return image;
}

// The dictionary entries of a coded image's object `object` (no /Filter for deflated data, no
// /Length), its colour table formatted for that object.
std::string coded_dictionary(const ObjectWriter& writer, int object, const CodedImage& image,
                             int mask_object) {
    const std::string colour_space =
        !image.colour_space.empty()
            ? image.colour_space
            : indexed_space(image.palette, [&writer, object](std::span<const std::uint8_t> bytes) {
                  return writer.hex_string(object, bytes);
              });
    return image_dictionary(image.width, image.height, colour_space, image.bits) +
           soft_mask_entry(mask_object) + image.entries;
}

} // namespace

SampleLayout sample_layout(const Bitmap& bitmap, const TableWriter& write_table) {
    SampleLayout layout;
    layout.bits = bitmap.bits_per_pixel == 24 ? 8 : bitmap.bits_per_pixel;
    if (bitmap.bits_per_pixel == 24) {
        layout.colour_space = "/DeviceRGB";
    } else if (is_white_black(bitmap)) {
        layout.colour_space = "/DeviceGray";
        layout.invert = true;
    } else if (is_grey_ramp(bitmap)) {
        layout.colour_space = "/DeviceGray";
    } else {
        layout.colour_space = indexed_space(bitmap.palette, write_table);
    }
    return layout;
}

void check_bitmap(const Bitmap& bitmap) {
    auto refuse = [](const std::string& why) {
        throw PdfError(Status::invalid_argument, "unusable bitmap: " + why);
    };
    const int bpp = bitmap.bits_per_pixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        refuse("bits per pixel must be 1, 4, 8 or 24");
    if (bitmap.width <= 0 || bitmap.height <= 0)
        refuse("no pixels");
    if (bitmap.coded_only()) // write_image checks the coded data it takes
        return;
    const std::size_t packed = Bitmap::packed_stride(bitmap.width, bpp);
    if (bitmap.stride < packed)
        refuse("rows shorter than the width");
    const auto height = static_cast<std::size_t>(bitmap.height);
    if (bitmap.pixels.size() < packed ||
        (bitmap.pixels.size() - packed) / bitmap.stride < height - 1)
        refuse("fewer pixels than the size says");
    if (bpp <= 8 && (bitmap.palette.empty() || bitmap.palette.size() > (std::size_t{1} << bpp)))
        refuse("palette size does not suit the depth");
    if (!bitmap.alpha.empty() &&
        bitmap.alpha.size() / static_cast<std::size_t>(bitmap.width) != height)
        refuse("alpha size differs from the image size");
    if (!bitmap.alpha.empty() && bitmap.alpha.size() % static_cast<std::size_t>(bitmap.width) != 0)
        refuse("alpha size differs from the image size");
}

CodedImage code_image(const Bitmap& bitmap, ImageCompression compression) {
    check_bitmap(bitmap);
    const SampleLayout layout = unwritten_layout(bitmap);
    const auto scheme = ccitt_scheme(compression);
    const bool bilevel = bitmap.bits_per_pixel == 1;

    CodedImage image = samples_image(bitmap, layout);
    const imaging::CcittSource* ccitt =
        scheme && bilevel ? copyable_ccitt(bitmap, *scheme) : nullptr;
    if (compression == ImageCompression::jpeg && !bilevel) {
        image.palette.clear();
        image.bits = 8;
        if (const auto header = embeddable_jpeg(bitmap)) {
            static const char* const spaces[] = {"", "/DeviceGray", "", "/DeviceRGB",
                                                 "/DeviceCMYK"};
            image.colour_space = spaces[header->components];
            if (header->components == 4 && header->adobe)
                image.entries = " /Decode [1 0 1 0 1 0 1 0]";
            if (bitmap.jpeg->run)
                image.file_data = bitmap.jpeg->run;
            else
                image.data = shared_bytes(bitmap.jpeg);
        } else {
            require_pixels(bitmap);
            image.data = std::make_shared<const std::vector<std::uint8_t>>(
                encode_jpeg(bitmap, jpeg_quality));
            bool grey = bitmap.bits_per_pixel != 24;
            for (const auto& c : bitmap.palette)
                grey = grey && c.red == c.green && c.green == c.blue;
            image.colour_space = grey ? "/DeviceGray" : "/DeviceRGB";
        }
        image.entries += " /Filter /DCTDecode";
    } else if (ccitt) {
        // The frame's own fax data; its decoder shows coded black runs as 0 unless BlackIs1.
        image.colour_space = "/DeviceGray";
        image.palette.clear();
        image.bits = 1;
        image.entries = ccitt_entries(bitmap.width, bitmap.height, ccitt->k, ccitt->black_is_1);
        image.data = shared_bytes(bitmap.ccitt);
    } else if (scheme && bilevel) {
        require_pixels(bitmap);
        // The decoder shows a coded black run as 0; code the inverse of the wanted samples.
        image.data = std::make_shared<const std::vector<std::uint8_t>>(
            encode_ccitt(bitmap, *scheme, !layout.invert));
        image.bits = 1;
        image.entries =
            ccitt_entries(bitmap.width, bitmap.height, k_parameter(*scheme), /*black_is_1=*/false);
    } else if (compression == ImageCompression::flate && bitmap.png &&
               bitmap.png->width == bitmap.width && bitmap.png->height == bitmap.height) {
        take_png(image, *bitmap.png);
        image.data = shared_bytes(bitmap.png);
    } else {
        require_pixels(bitmap);
        code_flate_samples(image, bitmap, layout);
    }
    if (!bitmap.alpha.empty())
        code_soft_mask(image, bitmap);
    return image;
}

WrittenImage write_coded_image(ObjectWriter& writer, const CodedImage& image, bool with_alpha) {
    if (!image.data && !image.file_data)
        throw PdfError(Status::invalid_argument, "the image has no data");
    WrittenImage written;
    written.object = writer.reserve();
    written.soft_mask = with_alpha && image.mask;
    const int mask_object = written.soft_mask ? writer.reserve() : 0;
    const std::string dictionary = coded_dictionary(writer, written.object, image, mask_object);
    if (image.file_data)
        copy_stream(writer, written.object, dictionary, *image.file_data);
    else
        write_stream(writer, written.object, dictionary, *image.data, image.deflated);
    if (written.soft_mask)
        write_stream(writer, mask_object,
                     image_dictionary(image.width, image.height, "/DeviceGray", 8) +
                         image.mask_entries,
                     *image.mask, /*deflated=*/true);
    return written;
}

WrittenImage write_image(ObjectWriter& writer, const Bitmap& bitmap, ImageCompression compression,
                         bool with_alpha) {
    return write_coded_image(writer, code_image(bitmap, compression), with_alpha);
}

WrittenImage write_image_rows(ObjectWriter& writer, imaging::FrameRows& rows) {
    const Bitmap& shape = rows.layout();
    const int bpp = shape.bits_per_pixel;
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || shape.width <= 0 || shape.height <= 0 ||
        shape.stride != Bitmap::packed_stride(shape.width, bpp) ||
        (bpp <= 8 && (shape.palette.empty() || shape.palette.size() > (std::size_t{1} << bpp))))
        throw PdfError(Status::invalid_argument, "unusable frame rows");
    const SampleLayout layout = unwritten_layout(shape);
    CodedImage image = samples_image(shape, layout);
    FlateSamples samples(shape, layout);
    image.entries = samples.entries();

    WrittenImage written;
    written.object = writer.reserve();
    Pipeline& out =
        writer.begin_stream(written.object, coded_dictionary(writer, written.object, image, 0),
                            {.flate = true, .exact_length = std::nullopt, .deflated = false});
    // A frame that turns out damaged part way still ends its stream, with blank rows, so that
    // the document stays whole; the image is not shown and the failure goes to the caller.
    std::exception_ptr failure;
    const std::vector<std::uint8_t> blank(shape.stride);
    for (int y = 0; y < shape.height; ++y) {
        const std::uint8_t* row = blank.data();
        if (!failure) {
            try {
                row = rows.next_row();
            } catch (...) {
                failure = std::current_exception();
                row = blank.data();
            }
        }
        out.write(samples.filter(row));
    }
    writer.end_stream();
    if (failure)
        std::rethrow_exception(failure);
    return written;
}

} // namespace pdf
