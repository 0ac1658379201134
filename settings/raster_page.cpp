/*
 * Edits the raster parameters: three colour mode lists, a JPEG ratio and two check boxes. Colour
 * modes are converted between stored depth and list position by depth_to_index and index_to_depth,
 * while the ratio is kept in range by check_range as its text changes. load fills the controls at
 * the end of the constructor and store writes them back when called from outside; no signal
 * connected here stores anything, so load needs no guard.
 */
#include "settings/raster_page.hpp"

#include "settings/digit_edit.hpp"
#include "settings/options_connection.hpp"
#include "settings/ui_text.hpp"
#include "settings/up_down_control.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace settings {

using lang::TextKey;

namespace {

// Position in this array equals position in colour_mode_items, so both must change together. The 9
// belongs to the fourth item, 256 grays, and keeps it apart from the 8 of 256 colours. The fifth
// item has no entry and is what the two conversions fall back to.
constexpr std::array<int, 4> listed_depths = {1, 4, 8, 9};
constexpr int true_colour = 24;

const QStringList& colour_mode_items() {
    static const QStringList items = {"1 bit - black and white", "4 bits - 16 colors",
                                      "8 bits - 256 colors", "8 bits - 256 gray gradations",
                                      "24 bits - true colors"};
    return items;
}

QComboBox* make_colour_list(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(colour_mode_items());
    return list;
}

QCheckBox* make_box(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// One titled group: a label and its control on the first row, an optional box below.
QGroupBox* make_group(QWidget* parent, const QString& title, const QString& caption,
                      QWidget* control, QWidget* below = nullptr) {
    // Adding the control and the box to the group's layout makes the group their parent, although
    // they were created as children of the page. The group then deletes them with itself.
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, 180);
    auto* label = new QLabel(caption, group);
    grid->addWidget(label, 0, 0);
    grid->addWidget(control, 0, 1);
    if (below)
        grid->addWidget(below, 1, 0, 1, 2);
    // The JPEG field is a plain QWidget with the default policy NoFocus, so its label gets no
    // buddy; the colour lists accept focus and become buddies of theirs.
    if (control->focusPolicy() != Qt::NoFocus)
        label->setBuddy(control);
    return group;
}

} // namespace

// Depth 8 gives 2 and depth 24 gives 4. An unlisted depth such as 16 also gives 4, so loading and
// then storing it writes 24.
int depth_to_index(int depth) noexcept {
    for (std::size_t i = 0; i < listed_depths.size(); ++i)
        if (listed_depths[i] == depth)
            return static_cast<int>(i);
    return static_cast<int>(listed_depths.size());
}

int index_to_depth(int index) noexcept {
    // The lower bound matters: -1, the position of a list without selection, would turn into a
    // huge array index after the cast.
    if (index >= 0 && index < static_cast<int>(listed_depths.size()))
        return listed_depths[static_cast<std::size_t>(index)];
    return true_colour;
}

RasterPage::RasterPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                       QWidget* parent)
    : SettingsPage(options, parent) {
    setObjectName("raster_page");
    const QString bits_per_pixel = ui_text(texts, TextKey::BITS_PER_PIXEL, "Bits per pixel");

    bmp_colormode_ = make_colour_list(this, "bmp_colormode");
    tiff_colormode_ = make_colour_list(this, "tiff_colormode");
    png_colormode_ = make_colour_list(this, "png_colormode");

    // Three digits still allow 256 to 999, so the limit alone does not keep the ratio in range;
    // check_range handles the rest.
    jpeg_compression_ = new DigitEdit("0123456789", /*limit=*/3, /*auto_advance=*/true, this);
    jpeg_compression_->setObjectName("jpeg_compression");
    jpeg_compression_->setFixedWidth(jpeg_compression_->fontMetrics().horizontalAdvance("0000") +
                                     16);
    jpeg_up_down_ = new UpDownControl(jpeg_compression_, 0, max_compression, this);
    jpeg_up_down_->setObjectName("jpeg_up_down");
    jpeg_up_down_->setFixedHeight(jpeg_compression_->sizeHint().height());
    // Joins the edit and its up-down control into one widget, because make_group takes a single
    // control for the first row. The focus proxy passes focus given to this container on to the
    // edit.
    auto* compression_field = new QWidget(this);
    auto* field_layout = new QHBoxLayout(compression_field);
    field_layout->setContentsMargins(0, 0, 0, 0);
    field_layout->setSpacing(2);
    field_layout->addWidget(jpeg_compression_);
    field_layout->addWidget(jpeg_up_down_);
    field_layout->addStretch(1);
    compression_field->setFocusProxy(jpeg_compression_);

    jpeg_grayscale_ =
        make_box(this, "jpeg_grayscale", ui_text(texts, TextKey::GRAYSCALE, "Grayscale"));
    tiff_multipage_ =
        make_box(this, "tiff_multipage", ui_text(texts, TextKey::MULTIPAGE, "Multipage"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_group(this, "BMP", bits_per_pixel, bmp_colormode_));
    layout->addWidget(make_group(this, "JPEG",
                                 ui_text(texts, TextKey::COMPRESSION_RATIO, "Compression ratio"),
                                 compression_field, jpeg_grayscale_));
    layout->addWidget(make_group(this, "TIFF", bits_per_pixel, tiff_colormode_, tiff_multipage_));
    layout->addWidget(make_group(this, "PNG", bits_per_pixel, png_colormode_));
    layout->addStretch(1);

    // Links the controls from top to bottom across the four groups. The up-down control is left
    // out of this chain.
    setTabOrder(bmp_colormode_, jpeg_compression_);
    setTabOrder(jpeg_compression_, jpeg_grayscale_);
    setTabOrder(jpeg_grayscale_, tiff_colormode_);
    setTabOrder(tiff_colormode_, tiff_multipage_);
    setTabOrder(tiff_multipage_, png_colormode_);

    // Connected before load, so the check is already in place when the field is first filled.
    connect(jpeg_compression_, &QLineEdit::textChanged, this, &RasterPage::check_range);

    load();
}

void RasterPage::load() {
    bmp_colormode_->setCurrentIndex(depth_to_index(options_.number(Option::BMP_COLORMODE)));
    tiff_colormode_->setCurrentIndex(depth_to_index(options_.number(Option::TIFF_COLORMODE)));
    png_colormode_->setCurrentIndex(depth_to_index(options_.number(Option::PNG_COLORMODE)));
    // Goes through text, as the field holds digits: a stored 75 becomes "75".
    jpeg_compression_->set_digits(QString::number(options_.number(Option::JPEG_COMPRESSION)));
    tiff_multipage_->setChecked(options_.number(Option::TIFF_MULTIPAGE) != 0);
    jpeg_grayscale_->setChecked(options_.number(Option::JPEG_GRAYSCALE) != 0);
}

void RasterPage::store() {
    options_.set_number(Option::BMP_COLORMODE, index_to_depth(bmp_colormode_->currentIndex()));
    options_.set_number(Option::TIFF_COLORMODE, index_to_depth(tiff_colormode_->currentIndex()));
    options_.set_number(Option::PNG_COLORMODE, index_to_depth(png_colormode_->currentIndex()));
    // An empty field is 0; the range check keeps the number at most 255.
    options_.set_number(Option::JPEG_COMPRESSION, jpeg_compression_->text().toInt());
    options_.set_number(Option::TIFF_MULTIPAGE, tiff_multipage_->isChecked() ? 1 : 0);
    options_.set_number(Option::JPEG_GRAYSCALE, jpeg_grayscale_->isChecked() ? 1 : 0);
}

void RasterPage::check_range(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // An empty field does not convert, so it is left alone and the user can clear it to type a new
    // number. Were it corrected here, deleting the last digit would bring up 255.
    if (!ok || (value >= 0 && value <= max_compression))
        return;
    // Typing 300 leaves 255 in the field. Should this replacement send textChanged again, the
    // nested call finds 255 in range and returns, so the correction cannot loop.
    jpeg_compression_->set_digits(QString::number(max_compression));
    jpeg_compression_->beep();
}

} // namespace settings
