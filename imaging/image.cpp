/*
 * Holds one loaded frame as header values plus a bitmap, and turns the decoders' exceptions into a
 * bool. Both loaders clear the old image first and fill the members only once decoding has
 * succeeded, so a failure leaves nothing of either image. The chosen frame index is separate state
 * that clearing does not touch.
 */
#include "imaging/image.hpp"

#include "imaging/decoder.hpp"

#include <exception>

namespace imaging {

bool Image::Load(const std::string& path, int type) {
    Destroy();
    try {
        DecodedImage decoded = decode_image(path, frame_, type);
        info_ = decoded.info;
        bitmap_ = std::move(decoded.bitmap);
        type_ = info_.type;
        return true;
    } catch (const std::exception&) {
        // ImageError for bad files; bad_alloc when the machine cannot hold a legal image.
        Destroy();
        return false;
    }
}

bool Image::LoadCoded(const std::string& path, const CopyableCodings& wanted, int type) {
    Destroy();
    try {
        std::optional<DecodedImage> coded = read_coded_image(path, frame_, type, wanted);
        // Nothing to undo here: the Destroy above has already emptied the object.
        if (!coded)
            return false;
        info_ = coded->info;
        bitmap_ = std::move(coded->bitmap);
        type_ = info_.type;
        return true;
    } catch (const std::exception&) {
        Destroy();
        return false;
    }
}

// Pixels and alpha are moved out, while the palette is copied so that GetPalette keeps working
// afterwards.
Bitmap Image::MakeBitmap() {
    Bitmap handed;
    handed.width = bitmap_.width;
    handed.height = bitmap_.height;
    handed.bits_per_pixel = bitmap_.bits_per_pixel;
    handed.stride = bitmap_.stride;
    handed.palette = bitmap_.palette;
    handed.pixels = std::move(bitmap_.pixels);
    handed.alpha = std::move(bitmap_.alpha);
    handed.jpeg = bitmap_.jpeg;
    handed.ccitt = bitmap_.ccitt;
    handed.png = bitmap_.png;
    // A moved-from container has unspecified contents, so both are emptied explicitly.
    bitmap_.pixels.clear();
    bitmap_.alpha.clear();
    bitmap_.stride = 0;
    return handed;
}

bool Image::Negative() {
    // Coded data alone can be inverted only as fax data, by its black flag.
    if (bitmap_.width == 0 || (bitmap_.coded_only() && !bitmap_.ccitt))
        return false;
    // Changing the palette is enough, as the pixel indices stay valid: (255, 0, 10) becomes (0,
    // 255, 245).
    if (!bitmap_.palette.empty()) {
        for (PaletteEntry& entry : bitmap_.palette)
            entry = {static_cast<std::uint8_t>(255 - entry.red),
                     static_cast<std::uint8_t>(255 - entry.green),
                     static_cast<std::uint8_t>(255 - entry.blue)};
    } else {
        for (std::uint8_t& sample : bitmap_.pixels)
            sample = static_cast<std::uint8_t>(255 - sample);
    }
    // These coded streams would still show the picture before inversion, so they are dropped.
    bitmap_.jpeg.reset();
    bitmap_.png.reset();
    if (bitmap_.ccitt) {
        // Bitmaps handed out earlier may share this source, so the flag is flipped in a copy.
        auto inverted = std::make_shared<CcittSource>(*bitmap_.ccitt);
        inverted->black_is_1 = !inverted->black_is_1;
        bitmap_.ccitt = std::move(inverted);
    }
    return true;
}

void Image::Destroy() {
    info_ = ImageInfo{};
    bitmap_ = Bitmap{};
    type_ = image_type_unknown;
}

} // namespace imaging
