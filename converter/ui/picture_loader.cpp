/*
 * Decodes a picture file into an image no larger than the preview needs, together with the size of
 * the whole picture on screen. load_preview_picture picks the route: a metafile is played by its
 * own loader, and other files go to Qt's reader and, if that fails, to the image kit. Each route
 * sizes its result with fit_within, so the image often has fewer pixels than the reported size.
 */
#include "converter/ui/picture_loader.hpp"

#include "converter/ui/bitmap_image.hpp"
#include "converter/ui/painter_canvas.hpp"
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "imaging/image_type.hpp"
#include "metafile/header.hpp"
#include "metafile/player.hpp"
#include "metafile/record_reader.hpp"
#include "pdf/play_metafile.hpp"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {

// Metafiles larger than this are not previewed.
constexpr std::uint64_t max_metafile_bytes = 256ull << 20;

std::optional<PreviewPicture> load_metafile(const std::string& path, QSize bound, double dpi) {
    const auto bytes = pdf::emf::read_metafile(path, max_metafile_bytes);
    if (!bytes)
        return std::nullopt;
    metafile::MetafileHeader header;
    try {
        header = metafile::RecordReader(*bytes).header();
    } catch (const metafile::RecordError&) {
        return std::nullopt;
    }
    // The picture (its frame) in the recording device's pixels, and the same on this screen;
    // the header reader gives the page's placement the same way.
    const metafile::Point extent = metafile::picture_extent(header);
    const metafile::Point origin = metafile::picture_origin(header);
    if (!(extent.x > 0 && extent.y > 0))
        return std::nullopt;
    // Recorded pixels become millimetres, then screen pixels: 1000 pixels at 10 per mm are 100 mm,
    // which at 96 dpi give 377. The cap of a million keeps a huge quotient within what the cast to
    // int can hold.
    const QSize full(
        static_cast<int>(std::min(extent.x / header.pixels_per_mm_x() * dpi / 25.4, 1e6)),
        static_cast<int>(std::min(extent.y / header.pixels_per_mm_y() * dpi / 25.4, 1e6)));
    if (full.isEmpty())
        return std::nullopt;
    const QSize shown = fit_within(full, bound);
    QImage image(shown, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // A new QImage has uninitialised pixels, and a metafile paints only its own marks.
    image.fill(Qt::white);

    const double sx = shown.width() / extent.x;
    const double sy = shown.height() / extent.y;
    // Moves the picture's origin to 0 while scaling: with origin 50, extent 1000 and 500 pixels
    // shown, sx is 0.5 and the offset -25, so 50 lands on 0 and 1050 on 500.
    const metafile::Matrix to_image{sx, 0, 0, sy, -origin.x * sx, -origin.y * sy};
    {
        QPainter painter(&image);
        painter.setClipRect(QRect(QPoint(0, 0), shown));
        PainterCanvas canvas(painter, to_image);
        metafile::Player player(canvas);
        const metafile::PlaybackReport report = player.play(*bytes);
        // A picture drawn in EMF+ records alone shows nothing here.
        if (report.emf_plus_only)
            return std::nullopt;
    }
    return PreviewPicture{image, full};
}

std::optional<PreviewPicture> load_with_qt(const std::string& path, QSize bound) {
    QImageReader reader(QString::fromStdString(path));
    // reader.size() is the stored size, before any rotation the file asks for. An image turned on
    // reading could have its sides swapped against `full`, and the scaling below would distort it.
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        const QSize shown = fit_within(full, bound);
        if (shown != full && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(shown);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A format may not tell its size before decoding; the decoded image's own size then counts as
    // the whole.
    const QSize whole = full.isValid() && !full.isEmpty() ? full : image.size();
    const QSize shown = fit_within(whole, bound);
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return PreviewPicture{image, whole};
}

std::optional<PreviewPicture> load_with_image_kit(const std::string& path, QSize bound) {
    try {
        const imaging::ImageInfo info = imaging::probe_image(path);
        // Checked before Load decodes the pixels. The product is widened first, since 65536 by
        // 65536 would wrap to 0 in 32 bits; 8192 by 8192 just meets the budget.
        if (static_cast<std::uint64_t>(info.width) * info.height > preview_pixel_budget)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    imaging::Image kit;
    if (!kit.Load(path))
        return std::nullopt;
    const auto palette = kit.GetPalette();
    if (kit.GetType() == imaging::image_type_tiff && kit.GetBpp() == 1 && !palette.empty() &&
        palette[0] == imaging::PaletteEntry{0, 0, 0})
        kit.Negative();
    QImage image = bitmap_to_qimage(kit.MakeBitmap());
    kit.Destroy();
    if (image.isNull())
        return std::nullopt;
    const QSize whole = image.size();
    const QSize shown = fit_within(whole, bound);
    if (shown != whole)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return PreviewPicture{image, whole};
}

} // namespace

QSize fit_within(QSize size, QSize bound) {
    if (size.width() <= bound.width() && size.height() <= bound.height())
        return size;
    // 4000x3000 into 800x800 gives 800x600. A very thin picture can lose a side, as 10000x5 into
    // 100x100 gives 100x0, so both sides are raised to at least 1.
    QSize fitted = size.scaled(bound, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

std::optional<PictureFacts> probe_picture(const std::string& path) {
    try {
        const imaging::ImageInfo info = imaging::probe_image(path);
        return PictureFacts{info.width, info.height, info.bits_per_pixel, std::max(info.frames, 1)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PreviewPicture> load_preview_picture(const std::string& path, QSize bound,
                                                   double dots_per_inch) {
    bound = bound.expandedTo(QSize(1, 1));
    // Once the header reads as a metafile's, the outcome is final: a metafile that fails to load
    // is not offered to the other two loaders.
    if (metafile::read_header(path))
        return load_metafile(path, bound, dots_per_inch);
    if (auto picture = load_with_qt(path, bound))
        return picture;
    return load_with_image_kit(path, bound);
}

} // namespace ui
