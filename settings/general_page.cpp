/*
 * Shows a group of number properties as drop-down lists and check boxes and writes them back on
 * each user change. A list position is itself the stored number, shifted by 2 for the 1-bit
 * compression, and a check box is stored as 1 or 0. The constructor builds and connects the
 * controls and then calls load; afterwards a user action runs on_user_change, which stores the
 * whole page and emits options_changed.
 */
#include "settings/general_page.hpp"

#include "settings/options_connection.hpp"
#include "settings/ui_text.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace settings {

using lang::TextKey;

namespace {

// The 1-bit compression list starts at CCITT3, whose value is 2.
constexpr int bw_compression_offset = 2;

// The order of the items is part of the stored format, because load and store use positions as
// property values. Inserting or reordering items changes the meaning of values already stored;
// translating a text does not.
QComboBox* make_list(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    return list;
}

} // namespace

GeneralPage::GeneralPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                         bool show_bookmarks, QWidget* parent)
    : SettingsPage(options, parent), show_bookmarks_(show_bookmarks) {
    setObjectName("general_page");
    const auto text = [&texts](TextKey key, const char* english) {
        return ui_text(texts, key, english);
    };

    compression_ =
        make_list(this, "compression", {text(TextKey::DO_NOT_COMPRESS_TITLE, "None"), "Deflate"});
    layout_ = make_list(this, "layout",
                        {text(TextKey::SINGLE_PAGE_TITLE, "Single Page"),
                         text(TextKey::ONE_COLUMN_TITLE, "One Column"),
                         text(TextKey::TWO_COLUMNS_LEFT_TITLE, "Two Columns Left"),
                         text(TextKey::TWO_COLUMNS_RIGHT_TITLE, "Two Columns Right")});
    version_ = make_list(this, "version", {"Acrobat 4.xx", "Acrobat 5.xx"});
    mode_ = make_list(this, "mode",
                      {text(TextKey::USE_NONE_TITLE, "Use none"),
                       text(TextKey::USE_OUTLINES_TITLE, "Use outlines"),
                       text(TextKey::USE_THUMBNAILS_TITLE, "Use thumbnails"),
                       text(TextKey::FULL_SCREEN_TITLE, "Full screen")});
    bw_compression_ = make_list(this, "bw_compression", {"CCITT3", "CCITT3(2D)", "CCITT4"});
    color_compression_ = make_list(this, "color_compression", {"Deflate", "JPEG"});

    url_autodetection_ =
        new QCheckBox(text(TextKey::URL_AUTODETECTION_CAPTION, "URL automatic detection"), this);
    url_autodetection_->setObjectName("url_autodetection");
    use_bookmarks_ = new QCheckBox(text(TextKey::USE_BOOKMARKS, "Use bookmarks"), this);
    use_bookmarks_->setObjectName("use_bookmarks");
    // The box is created, laid out and connected in either case, so the pointer stays valid and
    // the layout and tab order need no special case. Hidden, it takes no room and cannot be
    // clicked.
    if (!show_bookmarks_)
        use_bookmarks_->hide();

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(20);
    // Puts a caption at the given row and its list directly below, so a pair takes two rows.
    // Callers therefore pass rows 0, 2 and 4, which leaves row 6 as a gap and rows 7 and 8 for the
    // check boxes.
    const auto add_pair = [this, grid](int row, int column, const QString& caption,
                                       QComboBox* list) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(list);
        grid->addWidget(label, row, column);
        grid->addWidget(list, row + 1, column);
    };
    add_pair(0, 0, text(TextKey::DOCUMENT_COMPRESSION_CAPTION, "Document compression"),
             compression_);
    add_pair(0, 1, text(TextKey::PAGE_LAYOUT_CAPTION, "Page layout"), layout_);
    add_pair(2, 0, text(TextKey::PDF_VERSION_CAPTION, "PDF version"), version_);
    add_pair(2, 1, text(TextKey::PAGE_MODE_CAPTION, "Page mode"), mode_);
    add_pair(4, 0, text(TextKey::BW_COMPRESSION_CAPTION, "1 bit depth image compression"),
             bw_compression_);
    add_pair(4, 1, text(TextKey::COLOR_COMPRESSION_CAPTION, "Color image compression"),
             color_compression_);
    grid->setRowMinimumHeight(6, 8);
    grid->addWidget(url_autodetection_, 7, 0, 1, 2);
    grid->addWidget(use_bookmarks_, 8, 0, 1, 2);
    grid->setRowStretch(9, 1);

    // Each call places its second control right after its first, so the calls form a chain and
    // have to stay in this sequence. The chain differs from the grid: URL detection comes before
    // the 1-bit compression list.
    setTabOrder(compression_, layout_);
    setTabOrder(layout_, version_);
    setTabOrder(version_, mode_);
    setTabOrder(mode_, url_autodetection_);
    setTabOrder(url_autodetection_, bw_compression_);
    setTabOrder(bw_compression_, use_bookmarks_);
    setTabOrder(use_bookmarks_, color_compression_);

    // activated and clicked are sent for user actions, not for setCurrentIndex or setChecked. That
    // is why load can fill the controls without a guard flag and without storing half-loaded
    // values.
    for (QComboBox* list :
         {compression_, layout_, version_, mode_, bw_compression_, color_compression_})
        connect(list, &QComboBox::activated, this, &GeneralPage::on_user_change);
    connect(url_autodetection_, &QCheckBox::clicked, this, &GeneralPage::on_user_change);
    connect(use_bookmarks_, &QCheckBox::clicked, this, &GeneralPage::on_user_change);

    load();
}

void GeneralPage::load() {
    compression_->setCurrentIndex(options_.number(Option::Compression));
    layout_->setCurrentIndex(options_.number(Option::Layout));
    version_->setCurrentIndex(options_.number(Option::Version));
    mode_->setCurrentIndex(options_.number(Option::Mode));
    // Property value 2 selects position 0 (CCITT3) and 4 selects position 2 (CCITT4). A value of 1
    // gives -1, which clears the selection.
    bw_compression_->setCurrentIndex(options_.number(Option::BWImageCompression) -
                                     bw_compression_offset);
    color_compression_->setCurrentIndex(options_.number(Option::ColorImageCompression));
    url_autodetection_->setChecked(options_.number(Option::URL_Autodetection) != 0);
    if (show_bookmarks_)
        use_bookmarks_->setChecked(options_.number(Option::UseBookmarks) != 0);
}

void GeneralPage::store() {
    options_.set_number(Option::Compression, compression_->currentIndex());
    options_.set_number(Option::Layout, layout_->currentIndex());
    options_.set_number(Option::Version, version_->currentIndex());
    options_.set_number(Option::Mode, mode_->currentIndex());
    // Adds back what load subtracted: position 1 is written as 3. With no selection this writes -1
    // + 2 = 1, not -1 as the other lists do.
    options_.set_number(Option::BWImageCompression,
                        bw_compression_->currentIndex() + bw_compression_offset);
    options_.set_number(Option::ColorImageCompression, color_compression_->currentIndex());
    options_.set_number(Option::URL_Autodetection, url_autodetection_->isChecked() ? 1 : 0);
    if (show_bookmarks_)
        options_.set_number(Option::UseBookmarks, use_bookmarks_->isChecked() ? 1 : 0);
}

void GeneralPage::on_user_change() {
    // The options are up to date before the signal goes out, so a receiver may read them at once.
    store();
    emit options_changed();
}

} // namespace settings
