#pragma once

#include "imaging/bitmap.hpp"

#include <QImage>

namespace ui {

// The pixels of an image-kit bitmap as a QImage (a copy; palette images keep their palette,
// an alpha channel is kept as the image's opacity). A null image for a bitmap it cannot take.
QImage bitmap_to_qimage(const imaging::Bitmap& bitmap);

} // namespace ui
