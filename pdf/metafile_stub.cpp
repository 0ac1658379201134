#include "pdf/page_sink.hpp"

namespace pdf {

// Stands in until metafile playback is built: every metafile is refused.
bool play_metafile(const std::string & /*path*/, PageSink & /*sink*/, double /*x*/, double /*y*/,
                   double /*scale_x*/, double /*scale_y*/, double /*page_height_points*/) {
    return false;
}

} // namespace pdf
