#pragma once

#include "settings/settings_page.hpp"

namespace lang {
class LanguageTexts;
}

class QCheckBox;
class QComboBox;

namespace settings {

class DigitEdit;
class UpDownControl;

// List position of a colour mode: 1, 4, 8 and 9 bits per pixel are positions 0 to 3, every
// other value is position 4 (true colour).
int depth_to_index(int depth) noexcept;
// Colour mode of a list position: positions 0 to 3 are 1, 4, 8 and 9 bits per pixel, every
// other position (4, or -1 for no selection) is 24.
int index_to_depth(int index) noexcept;

// The raster parameters that the options server keeps once for all profiles: colour modes of
// BMP, TIFF and PNG, JPEG compression ratio and grey scale, multi-page TIFF. Stores only when
// the dialog asks at OK; not reloaded when another profile is chosen.
class RasterPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr int max_compression = 255;

    RasterPage(OptionsConnection& options, const lang::LanguageTexts& texts,
               QWidget* parent = nullptr);

    void load() override;
    void store() override;

private:
    // Keeps the compression ratio at most 255: a larger (or negative) number becomes 255
    // with the beep.
    void check_range(const QString& text);

    QComboBox* bmp_colormode_;
    DigitEdit* jpeg_compression_;
    UpDownControl* jpeg_up_down_;
    QCheckBox* jpeg_grayscale_;
    QComboBox* tiff_colormode_;
    QCheckBox* tiff_multipage_;
    QComboBox* png_colormode_;
};

} // namespace settings
