/*
 * Turns an enhanced metafile into drawing on a PDF page. A path is read whole into memory, its
 * header gives the map to the page, and a player then drives a canvas that writes to the sink.
 * Failures to read the file or its header come back as the report's error text, which the
 * outermost function reduces to a bool.
 */
#include "pdf/play_metafile.hpp"

#include "pdf/pdf_canvas.hpp"

#include <fstream>

namespace pdf {

namespace emf {

namespace {

constexpr std::uint64_t max_metafile_bytes = std::uint64_t{1} << 30;

} // namespace

// The negative vertical scale flips y, and the offsets bring the picture's origin to the placement
// point. With scales 0.5, origin (10, 20), x 72, y 100 and page height 800 the offsets are 67 and
// 710, so the origin lands at (72, 700).
Matrix device_to_page(const MetafileHeader& header, const Placement& placement) {
    const Point origin = metafile::picture_origin(header);
    return {placement.scale_x,
            0,
            0,
            -placement.scale_y,
            placement.x - placement.scale_x * origin.x,
            placement.page_height - placement.y + placement.scale_y * origin.y};
}

MetafilePlayback play_metafile_bytes(std::span<const std::uint8_t> bytes, PageSink& sink,
                                     const Placement& placement, const PlaybackLimits& limits) {
    MetafilePlayback result;
    Matrix to_page;
    try {
        // The canvas needs this matrix, so the header is read first; a bad one returns before the
        // sink is used.
        to_page = device_to_page(metafile::RecordReader(bytes).header(), placement);
    } catch (const metafile::RecordError& e) {
        result.report.error = e.what();
        return result;
    }
    PdfCanvas canvas(sink, to_page);
    metafile::Player player(canvas, limits);
    result.report = player.play(bytes);
    // Runs whatever the report says, so a playback that stopped early is finished too.
    canvas.finish();
    result.replaced_characters = canvas.replaced_characters();
    return result;
}

std::optional<std::vector<std::uint8_t>> read_metafile(const std::string& path,
                                                       std::uint64_t max_bytes) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    // Checked before the buffer is allocated; tellg gives -1 on failure.
    if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return std::nullopt;
    }
    return bytes;
}

MetafilePlayback play_metafile_file(const std::string& path, PageSink& sink,
                                    const Placement& placement) {
    const auto bytes = read_metafile(path, max_metafile_bytes);
    if (!bytes) {
        MetafilePlayback failed;
        failed.report.error = "the file cannot be read or is larger than 1 GiB";
        return failed;
    }
    return play_metafile_bytes(*bytes, sink, placement);
}

} // namespace emf

bool play_metafile(const std::string& path, PageSink& sink, double x, double y, double scale_x,
                   double scale_y, double page_height_points) {
    return emf::play_metafile_file(path, sink, {x, y, scale_x, scale_y, page_height_points})
        .report.completed;
}

} // namespace pdf
