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

bool Image::Negative() {
    if (bitmap_.width == 0)
        return false;
    if (!bitmap_.palette.empty()) {
        for (PaletteEntry& entry : bitmap_.palette)
            entry = {static_cast<std::uint8_t>(255 - entry.red),
                     static_cast<std::uint8_t>(255 - entry.green),
                     static_cast<std::uint8_t>(255 - entry.blue)};
    } else {
        for (std::uint8_t& sample : bitmap_.pixels)
            sample = static_cast<std::uint8_t>(255 - sample);
    }
    bitmap_.jpeg.reset();
    if (bitmap_.ccitt) {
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
