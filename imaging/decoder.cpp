/*
 * Chooses a decoder from an image's leading bytes and forwards probing, decoding, copying of coded
 * data and reading by rows to it. Calls on a source pass through resolve_type first, whose checks
 * let the probe and decode switches treat their default case as TIFF. Calls on a path, except for
 * reading by rows, first ask whether the file is a TIFF kept open. If not, they open and identify
 * it, then either finish through the source overload or close it and hand the path to the TIFF
 * functions.
 */
#include "imaging/decoder.hpp"
#include "imaging/frame_rows.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "imaging/png_decoder.hpp"
#include "imaging/tiff_decoder.hpp"

#include <array>

namespace imaging {

namespace {

// The file's format, checked against the one asked for.
int resolve_type(ByteSource& source, int frame, int type) {
    std::array<std::uint8_t, image_signature_size> head{};
    const std::ptrdiff_t got = source.read_at(0, head.data(), head.size());
    if (got < 0)
        throw ImageError(ImageErrc::unreadable, "the file could not be read");
    // Only the bytes really read are passed on, so the zero fill behind a very short file is not
    // taken for its content.
    const int detected = detect_image_type({head.data(), static_cast<std::size_t>(got)});
    if (detected == image_type_unknown)
        throw ImageError(ImageErrc::unknown_format,
                         "the file is not a BMP, PNG, JPEG or TIFF image");
    if (type != image_type_unknown && type != detected)
        throw ImageError(ImageErrc::wrong_format, "the file is not of the requested image type");
    // Frame numbers other than 0 pass for TIFF alone, and whether the TIFF has such a frame is not
    // checked here.
    if (frame != 0 && detected != image_type_tiff)
        throw ImageError(ImageErrc::no_such_frame, "the file has only one frame");
    return detected;
}

// True when `path` is a TIFF file the kit keeps open, which may be read as TIFF without a look
// at its signature: the frames of a multi-page file are read in turn.
bool kept_tiff(const std::string& path, int type, const DecodeLimits& limits) {
    // The type is tested first: a caller asking for PNG on a kept TIFF path gets false here and
    // goes through resolve_type, which can then refuse the mismatch.
    return (type == image_type_unknown || type == image_type_tiff) &&
           tiff_file_is_kept(path, limits);
}

} // namespace

ImageInfo probe_image(ByteSource& source, int frame, int type, const DecodeLimits& limits) {
    switch (resolve_type(source, frame, type)) {
    case image_type_bmp:
        return probe_bmp(source, limits);
    case image_type_jpeg:
        return probe_jpeg(source, limits);
    case image_type_png:
        return probe_png(source, limits);
    default:
        return probe_tiff(source, frame, limits);
    }
}

ImageInfo probe_image(const std::string& path, int frame, int type, const DecodeLimits& limits) {
    if (!kept_tiff(path, type, limits)) {
        FileSource source(path);
        // Other formats finish on the open source, whose overload runs resolve_type again. A TIFF
        // leaves the block, which closes this source before the path-based function is called.
        if (resolve_type(source, frame, type) != image_type_tiff)
            return probe_image(source, frame, type, limits);
    }
    return probe_tiff_file(path, frame, limits);
}

DecodedImage decode_image(ByteSource& source, int frame, int type, const DecodeLimits& limits) {
    switch (resolve_type(source, frame, type)) {
    case image_type_bmp:
        return decode_bmp(source, limits);
    case image_type_jpeg:
        return decode_jpeg(source, limits);
    case image_type_png:
        return decode_png(source, limits);
    default:
        return decode_tiff(source, frame, limits);
    }
}

DecodedImage decode_image(const std::string& path, int frame, int type,
                          const DecodeLimits& limits) {
    // The same route as probe_image by path, so both accept and refuse the same files up to the
    // decoder call.
    if (!kept_tiff(path, type, limits)) {
        FileSource source(path);
        if (resolve_type(source, frame, type) != image_type_tiff)
            return decode_image(source, frame, type, limits);
    }
    return decode_tiff_file(path, frame, limits);
}

std::optional<DecodedImage> read_coded_image(ByteSource& source, int frame, int type,
                                             const CopyableCodings& wanted,
                                             const DecodeLimits& limits) {
    switch (resolve_type(source, frame, type)) {
    case image_type_jpeg:
        // A coding the caller does not want gives nullopt without calling the decoder, but only
        // after the format checks above, which may throw.
        return wanted.jpeg ? read_coded_jpeg(source, limits) : std::nullopt;
    case image_type_png:
        return wanted.png ? read_coded_png(source, limits) : std::nullopt;
    case image_type_tiff:
        // The marker -2 cannot collide with a real K, which is -1, 0 or positive; any other value
        // is passed on for the TIFF reader to compare with the frame.
        return wanted.ccitt_k != CopyableCodings::no_ccitt
                   ? read_coded_tiff(source, frame, wanted.ccitt_k, limits)
                   : std::nullopt;
    // BMP ends here, so its callers have to decode the frame.
    default:
        return std::nullopt;
    }
}

std::optional<DecodedImage> read_coded_image(const std::string& path, int frame, int type,
                                             const CopyableCodings& wanted,
                                             const DecodeLimits& limits) {
    if (!kept_tiff(path, type, limits)) {
        FileSource source(path);
        if (resolve_type(source, frame, type) != image_type_tiff)
            return read_coded_image(source, frame, type, wanted, limits);
    }
    // Tested after detection, so for a file that is not kept open, a wrong type or unreadable data
    // still throws instead of giving nullopt.
    if (wanted.ccitt_k == CopyableCodings::no_ccitt)
        return std::nullopt;
    return read_coded_tiff_file(path, frame, wanted.ccitt_k, limits);
}

std::unique_ptr<FrameRows> open_frame_rows(const std::string& path, int frame, int type,
                                           const DecodeLimits& limits) {
    // The source serves detection only and is closed at the end of the inner block; the row
    // readers receive the path instead. The signature is read here even for a TIFF that is kept
    // open.
    int detected = image_type_unknown;
    {
        FileSource source(path);
        detected = resolve_type(source, frame, type);
    }
    switch (detected) {
    case image_type_png:
        return open_png_rows(path, limits);
    case image_type_tiff:
        return open_tiff_rows(path, frame, limits);
    // BMP and JPEG have no row reader, and the null result tells the caller to decode the frame
    // whole.
    default:
        return nullptr;
    }
}

} // namespace imaging
