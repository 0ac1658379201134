/*
 * Runs the contents of the main window: a file list above a preview, and beside them a column of
 * buttons. Commands from buttons, menus and keys meet in one table of member functions, while
 * drops, drag moves and folder searches arrive as posted messages. Paths from messages are
 * collected in pending_ and added to the list in batches, so the commands that change or convert
 * the list flush them first. The selection is summed up in a cached value that selection and list
 * signals mark as stale, and idle_pass brings the controls in line with it.
 */
#include "converter/ui/main_form.hpp"

#include "converter/engine/intake/image_types.hpp"
#include "converter/engine/log_file.hpp"
#include "converter/ui/about_box.hpp"
#include "converter/ui/commands.hpp"
#include "converter/ui/convert_command.hpp"
#include "converter/ui/file_list.hpp"
#include "converter/ui/file_list_view.hpp"
#include "converter/ui/folder_browser.hpp"
#include "converter/ui/folder_search.hpp"
#include "converter/ui/picture_loader.hpp"
#include "converter/ui/preferences.hpp"
#include "converter/ui/preview_pane.hpp"
#include "converter/ui/searching_dialog.hpp"
#include "converter/ui/settings_launch.hpp"
#include "converter/ui/status_info.hpp"
#include "converter/ui/ui_text.hpp"
#include "platform/paths.hpp"
#include "platform/shell_open.hpp"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>

#include <algorithm>
#include <sys/stat.h>

namespace ui {

namespace {

using lang::TextKey;

// Layout of the button column (pixels): where each control starts, its least height, and the
// column's least width, its gap to the right edge and the room left of it.
constexpr int column_width = 98;
constexpr int column_right_gap = 7;
constexpr int column_left_gap = 5;
constexpr int button_height = 24;
constexpr int radio_height = 17;
constexpr int separator_height = 2;

// Paths are queued and put into the list at the latest after this many or this long.
constexpr std::size_t pending_limit = 4096;
// The time is looked at only when another path arrives; idle_pass and the end of a search pick up
// what is left.
constexpr qint64 pending_milliseconds = 100;

// A path as it may stand in a message: control characters would break the line.
std::string printable(std::string_view path) {
    // Bytes from 0x80 up stay, so UTF-8 names remain readable. A name of a, line feed, b becomes
    // a?b.
    std::string out(path);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

bool holds_line_break(std::string_view path) {
    // The length 3 is needed because the literal starts with a NUL: without it the set would be
    // empty and nothing would be found.
    return path.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

QString open_file_filter() {
    // Each description as the dialog shows it, then the patterns the dialog matches (in both
    // letter cases: the file system tells them apart).
    struct Filter {
        const char* description;
        const char* patterns;
    };
    static constexpr Filter filters[] = {
        {"All supported types", "*.bmp *.png *.tif *.tiff *.emf *.jpg *.jpeg"},
        {"TIFF(*.tif,*.tiff)", "*.tif *.tiff"},
        {"JPEG(*jpg,*jpeg)", "*.jpg *.jpeg"},
        {"Windows Bitmaps(*.BMP)", "*.bmp"},
        {"PNG(*.PNG)", "*.png"},
        {"Enhanced metafile(*.emf)", "*.emf"},
    };
    QStringList parts;
    for (const Filter& filter : filters) {
        const QString patterns = QString::fromLatin1(filter.patterns);
        // The bitmap patterns, for example, end up as (*.bmp *.BMP) after the description.
        parts << QStringLiteral("%1 (%2 %3)")
                     .arg(QString::fromLatin1(filter.description), patterns, patterns.toUpper());
    }
    return parts.join(QStringLiteral(";;"));
}

} // namespace

// The target is destroyed first, then the messages already queued for the receiver are delivered
// at once. Qt would otherwise discard them together with the receiver, and its handler could not
// take over the memory they point to.
void drain_messages(QObject& receiver, std::unique_ptr<WindowMessageTarget>& target) {
    target.reset();
    QCoreApplication::sendPostedEvents(&receiver, WindowMessageEvent::event_type());
}

MainForm::MainForm(lang::LanguageTexts& texts, Preferences& preferences,
                   platform::WindowHandle frame, QWidget* parent)
    : QWidget(parent), texts_(texts), preferences_(preferences), frame_(frame),
      port_(std::make_unique<WindowMessageTarget>(*this)),
      program_directory_(platform::program_directory()) {
    // The order matters: build creates the widgets that the later steps use, and the preview pane
    // then takes the place of build's placeholder. retranslate comes after both, since it sets the
    // button labels and the pane's notice.
    build();
    preview_pane_ = new PreviewPane;
    set_preview_widget(preview_pane_);
    set_preview_target(preview_pane_->handle());
    connect(this, &MainForm::selection_changed, this, &MainForm::on_selection_changed);
    connect(this, &MainForm::item_clicked, this, &MainForm::preview_row);
    connect(this, &MainForm::idle, this, &MainForm::show_notice_when_idle);
    make_convert_command();
    retranslate();
    mode_ = preferences_.read_mode();
    toggle_preview(); // the window starts with the preview shown
    // Installed on the application, so that eventFilter sees F1 whichever widget has the focus.
    qApp->installEventFilter(this);
}

MainForm::~MainForm() {
    qApp->removeEventFilter(this);
    preferences_.write_mode(mode_);
    if (searching_dialog_)
        searching_dialog_->finish();
    // The search was given a reference to *port_, so it has to go before drain_messages destroys
    // the port.
    search_.reset();
    // Paths still queued for this form are freed, not added.
    closing_ = true;
    // This has to run inside this destructor: until its body ends, event still resolves to
    // MainForm's override, so queued messages reach on_message, which takes over their strings and
    // frees them.
    drain_messages(*this, port_);
}

// Creates the child widgets and connects them. No Qt layout is used for the column; lay_out sets
// the positions by hand.
void MainForm::build() {
    list_ = new FileList(this);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    view_ = new FileListView(splitter_);
    view_->setModel(list_);
    // An empty, hidden placeholder that holds index 1 of the splitter until set_preview_widget
    // replaces it.
    preview_ = new QWidget(splitter_);
    preview_->hide();
    splitter_->addWidget(view_);
    splitter_->addWidget(preview_);

    // Each button sends its control number as its command.
    const auto make_button = [this](int control) {
        auto* button = new QPushButton(this);
        // button() finds a button again by this property.
        button->setProperty("control", control);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, control] { dispatch_command(control); });
        return button;
    };
    add_file_ = make_button(command::button_add_file);
    add_folder_ = make_button(command::button_add_folder);
    remove_file_ = make_button(command::button_remove_file);
    remove_all_ = make_button(command::button_remove_all);
    move_up_ = make_button(command::button_move_up);
    move_down_ = make_button(command::button_move_down);
    create_pdf_ = make_button(command::button_create_pdf);
    QFont bold = create_pdf_->font();
    bold.setWeight(QFont::Bold);
    create_pdf_->setFont(bold);

    for (int i = 0; i < 3; ++i) {
        auto* separator = new QFrame(this);
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        separators_[static_cast<std::size_t>(i)] = separator;
    }
    for (int mode = 0; mode < 3; ++mode) {
        auto* radio = new QRadioButton(this);
        // The idle pass keeps exactly one checked (or none for an unknown mode).
        radio->setAutoExclusive(false);
        // clicked comes from the user alone, not from setChecked, so idle_pass can set the radios
        // without writing mode_ back. A click on the radio already chosen unchecks it, and the
        // next idle_pass checks it again.
        connect(radio, &QRadioButton::clicked, this, [this, mode] { mode_ = mode; });
        radios_[static_cast<std::size_t>(mode)] = radio;
    }

    // The tab order follows the column from the top, after the list.
    QWidget::setTabOrder(view_, add_file_);
    QWidget* previous = add_file_;
    for (QWidget* next : std::initializer_list<QWidget*>{add_folder_, remove_file_, remove_all_,
                                                         move_up_, move_down_, radios_[0],
                                                         radios_[1], radios_[2], create_pdf_}) {
        // One call links just two widgets, so previous carries the chain down the column.
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    // setModel above created this selection model, and setting another model would create a new
    // one without this connection. The cache is marked stale even in quiet times, when no signal
    // goes out; otherwise selection() would return an old count.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        selection_dirty_ = true;
        if (!selection_notifications_quiet())
            emit selection_changed();
    });
    // Changes to the rows can shift a selected row without a selectionChanged: when row 0 is
    // removed, a selected row 3 becomes row 2, and the cached single_row would be wrong.
    const auto mark_dirty = [this] { selection_dirty_ = true; };
    connect(list_, &QAbstractItemModel::rowsInserted, this, mark_dirty);
    connect(list_, &QAbstractItemModel::rowsRemoved, this, mark_dirty);
    connect(list_, &QAbstractItemModel::rowsMoved, this, mark_dirty);
    connect(list_, &QAbstractItemModel::modelReset, this, mark_dirty);
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit item_clicked(index.row());
    });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && static_cast<std::size_t>(index.row()) < list_->size())
            platform::shell_open(list_->path(static_cast<std::size_t>(index.row())));
    });
    // The move is posted to this form, so the list changes from on_message after the view's own
    // handler has returned, not in the middle of it.
    connect(view_, &FileListView::move_requested, this, [this](int from, int to) {
        platform::post_message(handle(), UM_MOVE_ITEM, static_cast<std::uintptr_t>(from), to);
    });
    connect(view_, &FileListView::files_dropped, this, &MainForm::on_files_dropped);
}

void MainForm::retranslate() {
    add_file_->setText(ui_text(texts_, TextKey::BTN_ADD_FILE));
    add_folder_->setText(ui_text(texts_, TextKey::BTN_ADD_FROM_FOLDER));
    remove_file_->setText(ui_text(texts_, TextKey::BTN_REMOVE_FILE));
    remove_all_->setText(ui_text(texts_, TextKey::BTN_REMOVE_ALL));
    move_up_->setText(ui_text(texts_, TextKey::BTN_MOVE_UP));
    move_down_->setText(ui_text(texts_, TextKey::BTN_MOVE_DOWN));
    radios_[0]->setText(ui_text(texts_, TextKey::BTN_ALL_TO_ONE));
    radios_[1]->setText(ui_text(texts_, TextKey::BTN_PDF_PER_IMAGE));
    radios_[2]->setText(ui_text(texts_, TextKey::BTN_PDF_PER_DIRECTORY));
    create_pdf_->setText(ui_text(texts_, TextKey::BTN_CREATE_PDF));
    if (preview_pane_)
        preview_pane_->set_notice(ui_text(texts_, TextKey::NO_PICTURE_MSG));
    // New labels may need more or less room than the old ones, so the column is measured again.
    lay_out();
}

// Takes the button_ numbers only; the menu_ and key_ numbers of the same operation give nullptr.
QPushButton* MainForm::button(int control) const {
    for (QPushButton* b :
         {add_file_, add_folder_, remove_file_, remove_all_, move_up_, move_down_, create_pdf_})
        if (b->property("control").toInt() == control)
            return b;
    return nullptr;
}

QRadioButton* MainForm::radio(int mode) const {
    return mode >= 0 && mode < 3 ? radios_[static_cast<std::size_t>(mode)] : nullptr;
}

QFrame* MainForm::separator(int index) const {
    return index >= 0 && index < 3 ? separators_[static_cast<std::size_t>(index)] : nullptr;
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

void MainForm::lay_out() {
    // The column keeps its classic measures unless a text (a translation, a large font) needs
    // more room; then it grows, never clipping a label.
    int width = column_width;
    int push_height = button_height;
    int check_height = radio_height;
    for (QPushButton* b :
         {add_file_, add_folder_, remove_file_, remove_all_, move_up_, move_down_, create_pdf_}) {
        width = std::max(width, b->sizeHint().width());
        push_height = std::max(push_height, b->sizeHint().height());
    }
    for (QRadioButton* r : radios_) {
        width = std::max(width, r->sizeHint().width());
        check_height = std::max(check_height, r->sizeHint().height());
    }
    // With a form 800 wide and the least column width, x is 800 - 7 - 98 = 695 and the splitter
    // gets 690. In a form narrower than the column, x stays at 0 and the splitter's width becomes
    // 0.
    const int x = std::max(0, this->width() - column_right_gap - width);
    int y = 2;
    // Each call moves y on for the next one, so the order of the calls is the order on screen. At
    // the least heights the first button starts at 2, the second at 29, the separator at 56 and
    // the remove button at 60.
    const auto place = [&](QWidget* widget, int height, int gap) {
        widget->setGeometry(x, y, width, height);
        y += height + gap;
    };
    place(add_file_, push_height, 3);
    place(add_folder_, push_height, 3);
    place(separators_[0], separator_height, 2);
    place(remove_file_, push_height, 3);
    place(remove_all_, push_height, 3);
    place(separators_[1], separator_height, 2);
    place(move_up_, push_height, 3);
    place(move_down_, push_height, 3);
    place(separators_[2], separator_height, 2);
    place(radios_[0], check_height, 3);
    place(radios_[1], check_height, 3);
    place(radios_[2], check_height, 3);
    place(create_pdf_, push_height, 3);

    splitter_->setGeometry(0, 0, std::max(0, x - column_left_gap), height());
}

// Takes over the widget and deletes the one shown before, so pointers to the old one must not be
// used afterwards. Null or the present widget changes nothing.
void MainForm::set_preview_widget(QWidget* widget) {
    if (!widget || widget == preview_)
        return;
    // Read before the swap and set again after it, so that the user's division between list and
    // preview survives.
    const QList<int> sizes = splitter_->sizes();
    widget->setVisible(preview_shown_);
    splitter_->replaceWidget(1, widget);
    // replaceWidget leaves the old widget without a parent, so nobody else would delete it.
    delete preview_;
    preview_ = widget;
    splitter_->setSizes(sizes);
}

// ----- selection and idle pass -----

namespace {

// The selected rows as sorted, disjoint runs of first and last row. Read from the selection's
// ranges, whose number is small for what a user selects; Qt's own row listing tests every row
// against every range, which grows with the square of a scattered selection.
std::vector<std::pair<int, int>> selected_runs(const QItemSelection& selection) {
    std::vector<std::pair<int, int>> runs;
    runs.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            runs.emplace_back(range.top(), range.bottom());
    // Sorting by first row lets one pass join the runs, as a run can then only touch or overlap
    // the last merged one.
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    // The runs (0,2), (3,3), (5,7) become (0,3), (5,7): 3 is at most 2 + 1 and joins, 5 is above 3
    // + 1 and starts a new run. The maximum keeps the longer end when a run lies inside the one
    // before, such as (2,4) in (0,9).
    for (const auto& run : runs) {
        if (!merged.empty() && run.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

} // namespace

// Counts again only after selection_dirty_ was set, so it is cheap enough for every idle pass.
// Whatever changes the selection or the rows without a signal has to set the flag itself.
MainForm::Selection MainForm::selection() {
    if (selection_dirty_) {
        const auto runs = selected_runs(view_->selectionModel()->selection());
        // The runs are disjoint, so no row counts twice: (0,3) and (5,7) give 4 + 3 = 7.
        selection_.count = 0;
        for (const auto& [first, last] : runs)
            selection_.count += last - first + 1;
        // A count of 1 means there is exactly one run, so front() exists; in the other cases the
        // row is -1.
        selection_.single_row = selection_.count == 1 ? runs.front().first : -1;
        selection_dirty_ = false;
    }
    return selection_;
}

// Returns the rows in ascending order without duplicates. The cache holds just a count and one
// row, so the runs are read afresh here.
std::vector<int> MainForm::selected_rows() const {
    std::vector<int> rows;
    for (const auto& [first, last] : selected_runs(view_->selectionModel()->selection()))
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
    return rows;
}

// quiet_ is set while remove_selected and clear_list change the rows. During those and during a
// drag, selection_changed is held back, so no file is probed or previewed for a passing state.
bool MainForm::selection_notifications_quiet() const noexcept {
    return quiet_ || view_->is_dragging();
}

void MainForm::idle_pass() {
    // Comes first, so that the count, the selection and the button states below include the paths
    // still waiting.
    flush_pending();

    const int count = static_cast<int>(list_->size());
    // This changes mode_ itself, so the choice stays at all-in-one when more files are added
    // later, and the destructor writes that value to the preferences.
    if (count == 1)
        mode_ = mode_all_in_one;
    for (int mode = 0; mode < 3; ++mode)
        radios_[static_cast<std::size_t>(mode)]->setChecked(mode == mode_);

    // With three files and row 0 selected, move up is off because 0 is not above 0, and move down
    // is on because 0 is below 2. With two rows selected both are off.
    const Selection selected = selection();
    remove_file_->setEnabled(selected.count >= 1);
    remove_all_->setEnabled(count > 0);
    move_up_->setEnabled(selected.count == 1 && selected.single_row > 0);
    move_down_->setEnabled(selected.count == 1 && selected.single_row < count - 1);
    radios_[0]->setEnabled(count > 0);
    radios_[1]->setEnabled(count >= 2);
    radios_[2]->setEnabled(list_->has_several_folders());
    create_pdf_->setEnabled(count > 0);
    // Sent last, so that slots such as show_notice_when_idle find the list flushed and the
    // controls up to date.
    emit idle();
}

// ----- commands -----

bool MainForm::dispatch_command(int number) {
    // The result says whether the number is known, not whether the operation succeeded; a caller
    // can treat an unknown number in another way.
    void (MainForm::*operation)() = operation_of(number);
    if (!operation)
        return false;
    // Sent before the operation runs, as some operations hold a dialog open until the user
    // answers.
    emit command_dispatched(number);
    (this->*operation)();
    return true;
}

// Returns a pointer to a member function without running it, or nullptr for an unknown number. A
// new command needs a case here, or dispatch_command ignores it.
void (MainForm::*MainForm::operation_of(int number))() {
    using namespace command;
    switch (number) {
    case menu_add_files:
    case button_add_file:
    case key_add_files:
        return &MainForm::add_files;
    case menu_add_folder:
    case button_add_folder:
    case key_add_folder:
        return &MainForm::add_folder;
    case menu_convert:
    case button_create_pdf:
    case key_convert:
        return &MainForm::convert;
    case menu_move_up:
    case button_move_up:
    case key_move_up:
        return &MainForm::move_up;
    case menu_move_down:
    case button_move_down:
    case key_move_down:
        return &MainForm::move_down;
    case menu_remove:
    case button_remove_file:
    case key_remove:
        return &MainForm::remove_selected;
    case menu_remove_all:
    case button_remove_all:
    case key_remove_all:
        return &MainForm::remove_all;
    case menu_settings:
    case key_settings:
    case key_settings_ctrl_p:
        return &MainForm::open_settings;
    case menu_about:
        return &MainForm::show_about;
    case menu_web_site:
        return &MainForm::visit_web_site;
    case menu_preview:
    case key_preview:
        return &MainForm::toggle_preview;
    case menu_help:
        return &MainForm::show_help;
    default:
        return nullptr;
    }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    // F1 anywhere in the main window (not in a modal window) asks for the help.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key press also passes through here on its way to Qt's window object, which is not a
        // widget; the null test on the cast leaves that one alone, so the help is asked for once.
        // F1 with a modifier goes on as usual.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && widget &&
            widget->window() == window() && !QApplication::activeModalWidget()) {
            dispatch_command(command::menu_help);
            // The key is used up here and does not reach the focused widget.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ----- the conversion side -----

void MainForm::make_convert_command() {
    // The program directory is fixed when the command is built, which is why set_program_directory
    // builds it anew. The mode, the files and the clear-list setting are read through callbacks,
    // so they are current at each call.
    delete convert_command_;
    ConvertCommand::Host host;
    host.files = [this] {
        // Files that were announced but still wait in pending_ belong to the conversion too.
        flush_pending();
        return list_->paths();
    };
    host.mode = [this] { return mode_; };
    host.clear_list_after = [this] { return preferences_.clear_list(); };
    host.clear_list = [this] { clear_list(); };
    host.program_directory = program_directory_;
    convert_command_ = new ConvertCommand(*this, texts_, std::move(host));
}

void MainForm::set_program_directory(std::string directory) {
    program_directory_ = std::move(directory);
    make_convert_command();
}

void MainForm::convert() { convert_command_->convert(); }

void MainForm::open_settings() {
    // The settings manager's dialog stays above this window (its X11 id).
    open_settings_manager(program_directory_, static_cast<std::uint64_t>(window()->winId()));
}

void MainForm::show_help() { show_help_file(); }

// The ui:: prefix picks the free function; without it this member would call itself without end.
void MainForm::visit_web_site() { ui::visit_web_site(); }

void MainForm::show_about() {
    // There is no active window while another program has the focus; the form's own window then
    // serves as the owner.
    QWidget* owner = QApplication::activeWindow();
    show_about_box(ui_text(texts_, TextKey::ABOUT_DLG_CAPTION), owner ? owner : window());
}

void MainForm::on_selection_changed() {
    // The item whose selection changed: the current one when it is selected.
    const QModelIndex current = view_->selectionModel()->currentIndex();
    // After Ctrl+click takes a row out of the selection, that row is still current but no longer
    // selected. If one other row remains selected, that one is shown; with several left, row stays
    // -1 and nothing changes.
    int row = -1;
    if (current.isValid() && view_->selectionModel()->isRowSelected(current.row()))
        row = current.row();
    else if (const Selection selected = selection(); selected.count == 1)
        row = selected.single_row;
    if (row < 0 || static_cast<std::size_t>(row) >= list_->size())
        return;
    const std::string& path = list_->path(static_cast<std::size_t>(row));
    // The header alone: the status panes never wait for a picture to be decoded. A file that
    // cannot be read leaves them as they were.
    const std::optional<PictureFacts> facts = probe_picture(path);
    if (facts) {
        auto info = std::make_unique<StatusInfo>();
        info->width = facts->width;
        info->height = facts->height;
        info->frames = std::max(facts->frames, 1);
        info->bits_per_pixel = facts->bits_per_pixel;
        // The pointer travels inside the message, so ownership passes on only when posting worked.
        // Otherwise info keeps the object and frees it here.
        if (platform::post_message(frame_, UM_STATUS_INFO, 0,
                                   reinterpret_cast<std::intptr_t>(info.get())))
            info.release(); // the frame frees it
    }
    // Runs even when the header could not be read, so the preview still follows the selection.
    preview_row(row);
}

// Does nothing while the preview is hidden; toggle_preview catches up when it is shown again.
void MainForm::preview_row(int row) {
    if (!preview_shown_ || row < 0 || static_cast<std::size_t>(row) >= list_->size())
        return;
    preview_pane_->show_picture(list_->path(static_cast<std::size_t>(row)));
    // The pane has a picture again, so the next empty selection has to clear it once more.
    notice_shown_ = false;
}

void MainForm::show_notice_when_idle() {
    // With nothing selected the pane is emptied once; it then shows its notice.
    if (!preview_shown_ || selection().count != 0 || notice_shown_)
        return;
    preview_pane_->clear();
    notice_shown_ = true;
}

// The flag is flipped first, since preview_row below returns at once while it is false.
void MainForm::toggle_preview() {
    preview_shown_ = !preview_shown_;
    preview_->setVisible(preview_shown_);
    if (preview_shown_) {
        // In the constructor the splitter may not have its real height yet. QSplitter shares out
        // the space in proportion to the sizes, so even 1 and 1 mean two halves, while two zeros
        // would give it no proportion.
        const int half = std::max(1, splitter_->height() / 2);
        splitter_->setSizes({half, half});
        const Selection selected = selection();
        // A selection made while the preview was hidden has not been shown yet.
        if (selected.count == 1) {
            view_->scrollTo(list_->index(selected.single_row, FileList::file_column));
            preview_row(selected.single_row);
        }
    }
    platform::post_message(frame_, UM_PREVIEW_SHOWN, preview_shown_ ? 1 : 0);
    emit preview_shown_changed(preview_shown_);
}

// ----- the list -----

bool MainForm::append_path(std::string path) {
    // Paths queued earlier go in first, so this one keeps its place after them.
    flush_pending();
    if (path.empty())
        return false;
    if (holds_line_break(path)) {
        const std::string message =
            "Skipped a file whose name holds a line break: " + printable(path);
        // The message goes to the log as well as to the status line, with the control characters
        // replaced so that it stays on one line.
        engine::log_line(message);
        emit status_message(QString::fromUtf8(message));
        return false;
    }
    return list_->append_path(std::move(path));
}

// Used for paths that arrive as messages, possibly thousands from one search. Collecting them
// saves a list update for each path; append_path is the direct way, with a result.
void MainForm::queue_path(std::string path) {
    if (path.empty())
        return;
    if (holds_line_break(path)) {
        const std::string message =
            "Skipped a file whose name holds a line break: " + printable(path);
        engine::log_line(message);
        emit status_message(QString::fromUtf8(message));
        return;
    }
    // The clock starts with the first path of a batch, not with each path, so a steady stream
    // cannot put off the flush.
    if (pending_.empty())
        pending_since_ = QDateTime::currentMSecsSinceEpoch();
    pending_.push_back(std::move(path));
    // The 4096th path flushes at once; so does a path that comes 100 ms or more after the first of
    // its batch, which keeps the list growing visibly during a long search.
    if (pending_.size() >= pending_limit ||
        QDateTime::currentMSecsSinceEpoch() - pending_since_ >= pending_milliseconds)
        flush_pending();
}

void MainForm::flush_pending() {
    if (pending_.empty())
        return;
    std::vector<std::string> batch;
    // Emptied before the list is changed, so that a call back into this method from the list's
    // signals finds nothing to add twice.
    batch.swap(pending_);
    list_->append_paths(std::move(batch));
}

void MainForm::remove_selected() {
    flush_pending();
    // Read before the selection model is reset below, which empties the selection.
    std::vector<int> rows = selected_rows();
    if (rows.empty())
        return;
    // Keeps row removal from sending selection_changed while the list is half changed.
    quiet_ = true;
    // Cleared without signals: telling the view about thousands of scattered deselected rows
    // would cost far more than the removal; the view is redrawn once instead.
    view_->selectionModel()->reset();
    list_->remove_rows(std::move(rows));
    view_->viewport()->update();
    quiet_ = false;
    // reset sends no selectionChanged, so the cache is marked stale by hand.
    selection_dirty_ = true;
}

void MainForm::remove_all() {
    flush_pending();
    if (list_->empty())
        return;
    QMessageBox box(QMessageBox::Question, ui_text(texts_, TextKey::QUESTION),
                    ui_text(texts_, TextKey::CLEAR_LIST_QUESTION),
                    QMessageBox::Ok | QMessageBox::Cancel, window());
    // Enter alone then keeps the list.
    box.setDefaultButton(QMessageBox::Cancel);
    // The box runs an event loop, so a search can deliver more paths while it is open; clear_list
    // drops those as well.
    if (box.exec() == QMessageBox::Ok)
        clear_list();
}

// Clears without asking: remove_all has put the question before, and the conversion calls this
// through its host.
void MainForm::clear_list() {
    // Waiting paths are dropped, not flushed, or they would turn up in the emptied list at the
    // next idle pass.
    pending_.clear();
    quiet_ = true;
    view_->selectionModel()->reset();
    list_->clear();
    view_->viewport()->update();
    quiet_ = false;
    selection_dirty_ = true;
    platform::post_message(frame_, UM_CLEAR_STATUS);
    if (preview_shown_)
        platform::post_message(preview_target_, UM_PREVIEW_CLEAR);
}

void MainForm::select_only(int row) {
    const QModelIndex index = list_->index(row, FileList::file_column);
    // Sets the current row together with the selection, so on_selection_changed picks this row and
    // the arrow keys go on from it.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    view_->scrollTo(index);
}

void MainForm::move_up() {
    flush_pending();
    const Selection selected = selection();
    if (selected.count != 1 || selected.single_row <= 0)
        return;
    // An entry at row 3 is dropped on row 2. The selection then follows the entry to the row that
    // move_item returns, so repeated commands keep moving the same file; a negative result leaves
    // the selection as it is.
    const int moved = list_->move_item(selected.single_row, selected.single_row - 1);
    if (moved >= 0)
        select_only(moved);
}

void MainForm::move_down() {
    flush_pending();
    const Selection selected = selection();
    const int count = static_cast<int>(list_->size());
    // The last row has nothing below it. For the row before it the target below equals count, one
    // past the end: with 5 rows, row 3 is dropped on 5.
    if (selected.count != 1 || selected.single_row < 0 || selected.single_row >= count - 1)
        return;
    // Dropping on the row after the next one puts the entry just below its neighbour.
    const int moved = list_->move_item(selected.single_row, selected.single_row + 2);
    if (moved >= 0)
        select_only(moved);
}

// Carries out a drag that arrived as UM_MOVE_ITEM, with the rows as the view gave them.
void MainForm::move_item(int from, int to) {
    flush_pending();
    list_->move_item(from, to);
}

void MainForm::on_files_dropped(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Folders, things that cannot be looked at and other types are skipped.
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is skipped like the folder itself.
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // Goes by the name alone; the file is not opened here.
        if (!intake::has_image_extension(path))
            continue;
        // The message can carry only a number, so the path goes on the heap and its address is
        // sent. on_message takes it over; if posting fails, text still owns it and frees it.
        auto text = std::make_unique<std::string>(path);
        if (platform::post_message(handle(), UM_ADD_FILE, 0,
                                   reinterpret_cast<std::intptr_t>(text.get())))
            text.release();
    }
}

// ----- adding files and folders -----

void MainForm::add_files() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, QString(), QString(), open_file_filter(), nullptr, QFileDialog::ReadOnly);
    // A cancelled dialog gives an empty list, so nothing is added.
    for (const QString& name : chosen) {
        // Turns Qt's text back into the bytes the file system uses, which is the form the list
        // keeps.
        const QByteArray path = QFile::encodeName(name);
        append_path(std::string(path.constData(), static_cast<std::size_t>(path.size())));
    }
}

void MainForm::add_folder() {
    FolderBrowser browser(window());
    if (browser.exec() != QDialog::Accepted)
        return;
    const std::string folder = browser.chosen_folder();
    if (!folder.empty())
        search_folder(folder, browser.include_subfolders());
}

// Stays true after Cancel until UM_SEARCH_DONE has come in, because the walk may still be
// stopping.
bool MainForm::search_running() const noexcept { return search_ != nullptr; }

SearchingDialog* MainForm::searching_dialog() const { return searching_dialog_.data(); }

void MainForm::search_folder(const std::string& folder, bool include_subfolders) {
    // One search at a time: an earlier one is dropped with its dialog before the new one starts.
    finish_search();
    // Each search gets a number of its own, starting at 1, so that a late UM_SEARCH_DONE from a
    // dropped search does not end the new one.
    static std::uintptr_t next_id = 0;
    search_ = std::make_unique<FolderSearch>(folder, include_subfolders, *port_, ++next_id);
    searching_dialog_ = new SearchingDialog(
        texts_, handle(), QApplication::activeWindow() ? QApplication::activeWindow() : window());
    // The dialog deletes itself when closed, so the form does not delete it and tests
    // searching_dialog_ before use.
    searching_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    searching_dialog_->show();
}

// Either part may be missing already, so this can be called when no search runs.
void MainForm::finish_search() {
    search_.reset();
    if (searching_dialog_)
        searching_dialog_->finish();
    searching_dialog_.clear();
}

void MainForm::on_search_done(std::uintptr_t search_id) {
    if (!search_ || search_->id() != search_id)
        return; // an earlier search, already discarded
    // The last batch may be below both limits; it goes into the list before the dialog is taken
    // away.
    flush_pending();
    finish_search();
}

void MainForm::on_search_cancelled() {
    // The walk is asked to stop; the window does not wait for it. Paths posted before now
    // are kept; UM_SEARCH_DONE ends the search.
    if (search_)
        search_->cancel();
    // Forgotten here, so that finish_search does not finish it a second time when UM_SEARCH_DONE
    // arrives.
    searching_dialog_.clear(); // it closes itself
}

// ----- messages -----

bool MainForm::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::event_type()) {
        // The type test makes this cast valid, and returning true tells Qt that the event is dealt
        // with.
        on_message(static_cast<WindowMessageEvent*>(event)->message());
        return true;
    }
    return QWidget::event(event);
}

void MainForm::on_message(const platform::Message& message) {
    switch (message.id) {
    case UM_ADD_FILE: {
        // Ownership is taken before anything else, so the string is freed on every way out, also
        // when the form is closing and the path is not queued.
        std::unique_ptr<std::string> path(reinterpret_cast<std::string*>(message.lparam));
        // A search's relay lets through only what was found before Cancel, so whatever
        // arrives is kept, unless the form is closing.
        if (path && !closing_)
            queue_path(std::move(*path));
        return;
    }
    case UM_SEARCH_DONE:
        // wparam holds the number that search_folder gave the search.
        on_search_done(message.wparam);
        return;
    case UM_SEARCH_CANCELLED:
        on_search_cancelled();
        return;
    case UM_MOVE_ITEM:
        // The counterpart of the post in build: wparam is the row that moves, lparam the row it is
        // dropped on.
        move_item(static_cast<int>(message.wparam), static_cast<int>(message.lparam));
        return;
    default:
        return;
    }
}

} // namespace ui
