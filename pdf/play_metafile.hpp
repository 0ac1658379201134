#pragma once

#include "metafile/player.hpp"
#include "pdf/page_sink.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace pdf {

// Plays the enhanced metafile at `path` into the page behind `sink` as vector graphics.
//
// The picture is placed as the system places a metafile it plays into a rectangle: the top-left
// corner of the metafile's frame lands at (x, y), and one pixel of the reference device that
// recorded it measures scale_x × scale_y. x and y are points from the page's top-left corner,
// y growing downwards; the scales are points per device pixel. `page_height_points` is the
// page's height, which turns these into PDF user space (origin bottom-left).
//
// Returns false, keeping on the page what was drawn until then, when the file cannot be read,
// is no enhanced metafile, holds a damaged record, exceeds the playback budget, or draws its
// picture in EMF+ records only. Exceptions of the sink pass through.
bool play_metafile(const std::string& path, PageSink& sink, double x, double y, double scale_x,
                   double scale_y, double page_height_points);

namespace emf {

using metafile::Matrix;
using metafile::MetafileHeader;
using metafile::PlaybackLimits;
using metafile::PlaybackReport;
using metafile::Point;

struct Placement {
    double x = 0;
    double y = 0;
    double scale_x = 1;
    double scale_y = 1;
    double page_height = 0;
};

struct MetafilePlayback {
    PlaybackReport report;
    std::size_t replaced_characters = 0; // characters no font of the system can show
};

// As play_metafile, with the details of the playback; a file that cannot be read gives a report
// that says so.
MetafilePlayback play_metafile_file(const std::string& path, PageSink& sink,
                                    const Placement& placement);

// As play_metafile, on a metafile held in memory, with the details of the playback.
MetafilePlayback play_metafile_bytes(std::span<const std::uint8_t> bytes, PageSink& sink,
                                     const Placement& placement, const PlaybackLimits& limits = {});

// The map from device space of the metafile with header `header` to PDF user space.
Matrix device_to_page(const MetafileHeader& header, const Placement& placement);

// Reads a whole file of at most `max_bytes` bytes; nullopt when it cannot be read or is larger.
std::optional<std::vector<std::uint8_t>> read_metafile(const std::string& path,
                                                       std::uint64_t max_bytes);

} // namespace emf
} // namespace pdf
