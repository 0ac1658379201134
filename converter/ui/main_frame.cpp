/*
 * Builds the main window around a single form and routes everything that reaches it. Menu items
 * and shortcuts both end in dispatch_command, which keeps two commands for itself and hands the
 * rest to the form; posted messages arrive through event and are sorted by on_message in the same
 * way. Menu state is not pushed by whoever changes it: idle_pass pulls it from the form, the
 * preferences and the preview flag before the event loop waits. Files from other programs are
 * turned into messages posted to the form. Construction and destruction follow a fixed order,
 * because the form uses the frame's port and preferences for its whole life.
 */
#include "converter/ui/main_frame.hpp"

#include "converter/ui/commands.hpp"
#include "converter/ui/file_list.hpp"
#include "converter/ui/handover.hpp"
#include "converter/ui/handover_server.hpp"
#include "converter/ui/main_form.hpp"
#include "converter/ui/program_info.hpp"
#include "converter/ui/status_info.hpp"
#include "converter/ui/ui_text.hpp"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <memory>

namespace ui {

namespace {

using lang::TextKey;

// One row of the menu table: the command (0 for a separator) and its text key.
struct MenuItem {
    // Zero marks a separator, and both loops over the table test for it before they use the key.
    int command;
    TextKey key;
};

struct MenuTable {
    TextKey title;
    std::vector<MenuItem> items;
};

// Built on the first call and shared afterwards. create_menus fills menus_ in this order and
// retranslate pairs the two by index, so the table must stay the same for the life of the window.
const std::vector<MenuTable>& menu_table() {
    using namespace command;
    // The key is only a filler to complete the pair; a separator's text is not looked up.
    constexpr MenuItem separator{0, TextKey::PROCEED};
    static const std::vector<MenuTable> table = {
        {TextKey::MENU_FILE,
         {{menu_add_files, TextKey::MENU_FILE_ADD_FILES},
          {menu_add_folder, TextKey::MENU_FILE_ADD_FROM_FOLDERS},
          separator,
          {menu_convert, TextKey::MENU_FILE_CONVERT},
          separator,
          {menu_exit, TextKey::MENU_FILE_EXIT}}},
        {TextKey::MENU_EDIT,
         {{menu_move_up, TextKey::MENU_EDIT_MOVE_UP},
          {menu_move_down, TextKey::MENU_EDIT_MOVE_DOWN},
          separator,
          {menu_remove, TextKey::MENU_EDIT_REMOVE},
          {menu_remove_all, TextKey::MENU_EDIT_REMOVE_ALL},
          separator,
          {menu_settings, TextKey::MENU_EDIT_SETTINGS}}},
        {TextKey::MENU_VIEW, {{menu_preview, TextKey::MENU_VIEW_PREVIEW}}},
        {TextKey::MENU_OPTIONS, {{menu_clear_after, TextKey::MENU_OPTIONS_CLEAR_AFTER}}},
        {TextKey::MENU_HELP,
         {{menu_help, TextKey::MENU_HELP_CONTENTS},
          {menu_web_site, TextKey::MENU_HELP_OUR_SITE},
          separator,
          {menu_about, TextKey::MENU_HELP_ABOUT}}},
    };
    return table;
}

// The keyboard table: each key sends its own command number.
struct KeyBinding {
    QKeyCombination key;
    int command;
};

const std::vector<KeyBinding>& key_table() {
    using namespace command;
    static const std::vector<KeyBinding> table = {
        {QKeyCombination(Qt::Key_Insert), key_add_files},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_F), key_add_folder},
        {QKeyCombination(Qt::Key_F5), key_convert},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), key_move_up},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), key_move_down},
        {QKeyCombination(Qt::Key_Delete), key_remove},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), key_remove_all},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_F1), key_settings},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_I), key_preview},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_P), key_settings_ctrl_p},
    };
    return table;
}

// Widths in pixels of panes_[1] to panes_[4]. on_message writes to those indexes directly, so
// removing an entry or changing the order here means changing the message handler too.
constexpr int pane_widths[] = {60, 60, 60, 70};

} // namespace

// port_ has to exist before the body runs, since handle() asks it for the handle that the form
// receives.
MainFrame::MainFrame(lang::LanguageTexts& texts, Preferences preferences, QWidget* parent)
    : QMainWindow(parent), texts_(texts), preferences_(std::move(preferences)),
      port_(std::make_unique<WindowMessageTarget>(*this)) {
    preferences_.read_clear_list();
    setObjectName(QString::fromLatin1(handover::window_class.data(),
                                      static_cast<qsizetype>(handover::window_class.size())));
    setWindowTitle(QString::fromUtf8(program_caption));
    resize(640, 480);

    // The form keeps a reference to the preferences, so it gets the member, not the constructor's
    // parameter, which has been moved from by now.
    form_ = new MainForm(texts_, preferences_, handle(), this);
    setCentralWidget(form_);
    create_menus();
    create_keys();
    create_status_bar();
    // Menus and actions were created with empty texts; this call gives them their first ones, so
    // it must follow create_menus.
    retranslate();
    apply_stored_placement();

    // Shown for 10,000 ms, that is ten seconds. A temporary message hides the "Ready" label
    // meanwhile, while the permanent panes stay visible.
    connect(form_, &MainForm::status_message, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    connect(form_, &MainForm::preview_shown_changed, this,
            [this](bool shown) { preview_shown_ = shown; });
    // The signal reports only changes made after the connection, so the current state is copied
    // once by hand.
    preview_shown_ = form_->preview_shown();
    // Brings the menu items into their right state before the event loop has had a chance to go
    // idle.
    idle_pass();

    // The idle pass runs whenever the event loop is about to wait for more events.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainFrame::idle_pass);
}

// The form is deleted here rather than left to the QWidget base class, which would delete its
// children only after preferences_ and port_ are gone. Clearing form_ makes idle_pass and
// on_message skip it from then on. The port is drained last, while this object is still a
// MainFrame, so that event still reaches on_message and a queued StatusInfo is freed.
MainFrame::~MainFrame() {
    save_placement();
    // The form goes first: it saves the mode and stops a running search.
    delete form_;
    form_ = nullptr;
    preferences_.write_clear_list();
    drain_messages(*this, port_);
}

void MainFrame::create_menus() {
    for (const MenuTable& table : menu_table()) {
        QMenu* menu = menuBar()->addMenu(QString());
        menus_.push_back(menu);
        for (const MenuItem& item : table.items) {
            if (item.command == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString());
            action->setData(item.command);
            // Qt flips the check mark itself on a click. The mark is therefore provisional until
            // idle_pass sets it from the real state; setChecked does not emit triggered, so that
            // correction does not run the command again.
            action->setCheckable(item.command == command::menu_preview ||
                                 item.command == command::menu_clear_after);
            // Menu items carry no shortcut: the keys are the keyboard table's, so a disabled
            // item never swallows its key.
            connect(action, &QAction::triggered, this,
                    [this, number = item.command] { dispatch_command(number); });
            // The command number is the key, so it may appear only once in the menu table: a
            // second item would replace the first here and the first would keep its empty text.
            actions_[item.command] = action;
        }
    }
}

void MainFrame::create_keys() {
    for (const KeyBinding& binding : key_table()) {
        auto* shortcut = new QShortcut(QKeySequence(binding.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, number = binding.command] { dispatch_command(number); });
        keys_[binding.command] = shortcut;
    }
}

// Pane 0 is the stretching label on the left; the fixed-width panes follow from index 1 on the
// right.
void MainFrame::create_status_bar() {
    auto* ready = new QLabel(QStringLiteral("Ready"), this);
    panes_.push_back(ready);
    statusBar()->addWidget(ready, 1);
    for (const int width : pane_widths) {
        auto* pane = new QLabel(this);
        pane->setFixedWidth(width);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panes_.push_back(pane);
        statusBar()->addPermanentWidget(pane);
    }
}

void MainFrame::retranslate() {
    const auto& tables = menu_table();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        menus_[i]->setTitle(ui_text(texts_, tables[i].title));
        for (const MenuItem& item : tables[i].items)
            if (item.command != 0)
                actions_.at(item.command)->setText(ui_text(texts_, item.key));
    }
    form_->retranslate();
}

// Uses find because operator[] would add a null entry for an unknown number.
QAction* MainFrame::menu_action(int command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

QShortcut* MainFrame::key(int command) const {
    const auto found = keys_.find(command);
    return found == keys_.end() ? nullptr : found->second;
}

QLabel* MainFrame::status_pane(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < panes_.size()
               ? panes_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Returns true for the commands handled here; for all others the answer is the form's.
bool MainFrame::dispatch_command(int number) {
    switch (number) {
    case command::menu_exit:
        // Closing is left to the event loop, as a close request would be.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return true;
    case command::menu_clear_after:
        preferences_.set_clear_list(!preferences_.clear_list());
        // Updates the check mark at once instead of at the next idle moment.
        idle_pass();
        return true;
    default:
        return form_->dispatch_command(number);
    }
}

// Runs each time the event loop is about to wait, so it has to stay cheap. The null test covers
// the time in the destructor after the form has gone.
void MainFrame::idle_pass() {
    if (!form_)
        return;
    // Must come first: the form takes in newly arrived paths here, and the emptiness and selection
    // read below should already reflect them.
    form_->idle_pass();

    const bool filled = !form_->file_list().empty();
    const MainForm::Selection selected = form_->selection();
    actions_.at(command::menu_convert)->setEnabled(filled);
    // Moving needs exactly one selected item, removing at least one. With three selected, both
    // move items are disabled and Remove stays enabled.
    actions_.at(command::menu_move_up)->setEnabled(selected.count == 1);
    actions_.at(command::menu_move_down)->setEnabled(selected.count == 1);
    actions_.at(command::menu_remove)->setEnabled(selected.count >= 1);
    actions_.at(command::menu_remove_all)->setEnabled(filled);
    actions_.at(command::menu_preview)->setChecked(preview_shown_);
    actions_.at(command::menu_clear_after)->setChecked(preferences_.clear_list());
}

// ----- placement -----

void MainFrame::apply_stored_placement() {
    // Without a stored placement, a screen or a usable rectangle, the size set in the constructor
    // stays.
    const std::optional<WindowPlacement> stored = preferences_.read_placement();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!stored || !screen)
        return;
    // Only the size of the primary screen is taken; the origin is always (0, 0).
    const QRect whole(QPoint(0, 0), screen->geometry().size());
    if (const std::optional<QRect> rect = usable_rectangle(*stored, whole))
        setGeometry(*rect);
}

void MainFrame::save_placement() {
    // Leaves the placement saved earlier untouched, so the window does not reopen with the bounds
    // of a maximised or minimised one.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QRect rect = normalGeometry();
    if (rect.isEmpty())
        rect = geometry();
    WindowPlacement placement;
    placement.left = rect.left();
    placement.top = rect.top();
    // The right and bottom edges are exclusive: left 100 and width 640 store 740, where
    // QRect::right() would give 739.
    placement.right = rect.left() + rect.width();
    placement.bottom = rect.top() + rect.height();
    preferences_.write_placement(placement);
}

// ----- hand-over -----

bool MainFrame::listen_for_handover() {
    // The server is created and connected once, before it first listens; later calls only try to
    // listen again.
    if (!handover_) {
        handover_ = new HandoverServer(this);
        connect(handover_, &HandoverServer::block_received, this,
                [this](const QByteArray& block) { take_handover_block(block); });
        // The sender keeps the clipboard's data only until it has its answer, so the
        // clipboard is read before the answer goes out.
        connect(handover_, &HandoverServer::trigger_received, this,
                [this] { take_handover_from_clipboard(); });
    }
    return handover_->listen(handover::socket_path());
}

// Returns the number of messages posted, not of entries added to the list, because the form
// handles them later.
int MainFrame::take_handover_block(const QByteArray& block) {
    int posted = 0;
    for (std::string& path : handover::read_block(
             std::string_view(block.constData(), static_cast<std::size_t>(block.size())))) {
        // Each path needs a heap string of its own, since the message carries only a pointer.
        // Ownership passes to the receiver when the post succeeds; if it fails, the string is
        // freed here and not counted.
        auto text = std::make_unique<std::string>(std::move(path));
        if (platform::post_message(form_->handle(), UM_ADD_FILE, 0,
                                   reinterpret_cast<std::intptr_t>(text.get()))) {
            text.release();
            ++posted;
        }
    }
    return posted;
}

int MainFrame::take_handover_from_clipboard() {
    // The clipboard owns this object and may replace it once control returns to the event loop, so
    // it is used at once and not stored.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString format =
        QString::fromLatin1(handover::clipboard_format.data(),
                            static_cast<qsizetype>(handover::clipboard_format.size()));
    if (!data || !data->hasFormat(format))
        return 0;
    return take_handover_block(data->data(format));
}

// ----- messages -----

bool MainFrame::event(QEvent* event) {
    // The type test is what makes the cast below valid.
    if (event->type() == WindowMessageEvent::event_type()) {
        on_message(static_cast<WindowMessageEvent*>(event)->message());
        return true;
    }
    return QMainWindow::event(event);
}

void MainFrame::on_message(const platform::Message& message) {
    switch (message.id) {
    case UM_STATUS_INFO: {
        // Takes over the object before anything else, so it is freed on every way out, including
        // when the form has gone.
        const std::unique_ptr<StatusInfo> info(reinterpret_cast<StatusInfo*>(message.lparam));
        if (!info || !form_)
            return;
        panes_[1]->setText(QStringLiteral("W: ") + QString::number(info->width));
        panes_[2]->setText(QStringLiteral("H: ") + QString::number(info->height));
        panes_[3]->setText(QStringLiteral("BPP: ") + QString::number(info->bits_per_pixel));
        panes_[4]->setText(ui_text(texts_, TextKey::PAGES) + QString::number(info->frames));
        return;
    }
    case UM_CLEAR_STATUS:
        // Starts at 1 to keep the "Ready" label.
        for (std::size_t i = 1; i < panes_.size(); ++i)
            panes_[i]->clear();
        return;
    case UM_PREVIEW_SHOWN:
        preview_shown_ = message.wparam != 0;
        return;
    case UM_HANDOVER_FILES:
        if (form_)
            take_handover_from_clipboard();
        return;
    default:
        // Everything else is the form's.
        if (form_) {
            // sendEvent delivers before it returns and does not take ownership, so an event on the
            // stack is enough. Any object carried in lparam becomes the form's concern.
            WindowMessageEvent forwarded(message);
            QCoreApplication::sendEvent(form_, &forwarded);
        }
        return;
    }
}

} // namespace ui
