#pragma once

#include <QFontMetrics>
#include <QRect>

namespace ui {

// A rectangle given in dialog units of a window's font: a quarter of the average character
// width across, an eighth of the line height down.
inline QRect dialog_units(const QFontMetrics& metrics, int x, int y, int width, int height) {
    const double across = metrics.averageCharWidth() / 4.0;
    const double down = metrics.height() / 8.0;
    return QRect(static_cast<int>(x * across), static_cast<int>(y * down),
                 static_cast<int>(width * across), static_cast<int>(height * down));
}

} // namespace ui
