/*
 * Checks a bitmap's dimensions and buffer size, then copies its rows into a QImage: 24-bit pixels
 * as RGB888, and 1, 4 or 8 bits as palette indices, one byte each. A complete alpha plane is
 * merged in last. Other depths give a null image.
 */
#include "converter/ui/bitmap_image.hpp"

#include <cstring>

namespace ui {

QImage bitmap_to_qimage(const imaging::Bitmap& bitmap) {
    const int w = bitmap.width;
    const int h = bitmap.height;
    const int bpp = bitmap.bits_per_pixel;
    if (w <= 0 || h <= 0 || bitmap.stride < imaging::Bitmap::packed_stride(w, bpp) ||
        bitmap.pixels.size() < bitmap.stride * static_cast<std::size_t>(h))
        return {};

    QImage image;
    if (bpp == 24) {
        image = QImage(w, h, QImage::Format_RGB888);
        if (image.isNull())
            return {};
        // Copied row by row because the two images may pad their rows differently.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), bitmap.row(y), static_cast<std::size_t>(w) * 3);
    } else if (bpp == 1 || bpp == 4 || bpp == 8) {
        image = QImage(w, h, QImage::Format_Indexed8);
        if (image.isNull())
            return {};
        QList<QRgb> table;
        for (const imaging::PaletteEntry& e : bitmap.palette)
            table.append(qRgb(e.red, e.green, e.blue));
        // Makes the table cover every possible index: a 4-bit image with 10 colours gets 6 black
        // entries.
        table.resize(1 << bpp, qRgb(0, 0, 0));
        image.setColorTable(table);
        const int per_byte = 8 / bpp;
        const int mask = (1 << bpp) - 1;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = bitmap.row(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - bpp * (x % per_byte + 1);
                out[x] = static_cast<uchar>((in[x / per_byte] >> shift) & mask);
            }
        }
    } else {
        return {};
    }
    // An alpha plane of any other size, an empty one included, is ignored and the image stays
    // opaque.
    if (bitmap.alpha.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const std::uint8_t* a = bitmap.alpha.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a[x]);
        }
    }
    return image;
}

} // namespace ui
