/*
 * Keeps the failure code beside the message held by std::runtime_error.
 */
#include "imaging/image_error.hpp"

namespace imaging {

ImageError::ImageError(ImageErrc code, const std::string& detail)
    : std::runtime_error(detail), code_(code) {}

} // namespace imaging
