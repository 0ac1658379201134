/*
 * Drives a live main window through command numbers, key presses, radio clicks, drops and direct
 * form calls, and compares what its widgets then show with fixed expectations. The tests open the
 * window through the shared fixture, fill and select the list with its helpers, act, and read the
 * list, form and menus back. Where a state is brought up to date in idle time or by a posted
 * message, an idle pass, settle or event loop must run before the check. Message boxes are modal,
 * so their answers are queued on a ModalDriver before the call that opens them. The language tests
 * at the end install a language file before opening the window and take their expected texts from
 * it.
 */
#include "converter/ui/commands.hpp"
#include "converter/ui/status_info.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>

namespace {

using namespace ui::command;
using ui_testing::WindowTest;

// Adds nothing to the fixture. GoogleTest names a suite after its class, so this gives these tests
// their own suite name while WindowLanguage below builds on the same base.
class MainWindow : public WindowTest {};

TEST_F(MainWindow, CaptionMenusAndStatusBar) {
    ui::MainFrame& window = open_window();
    EXPECT_EQ(window.windowTitle(), "Folionic 1.31");
    // Fatal, because the loop below indexes five menus and would read past the end of a shorter
    // list.
    ASSERT_EQ(window.menus().size(), 5u);
    const char* titles[] = {"File", "Edit", "View", "Options", "Help"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(window.menus()[i]->title(), titles[i]);

    struct Item {
        int command;
        const char* text;
    };
    // The texts are compared character by character, including the runs of spaces before the key
    // names and the blank after "About". The key names are part of the label here, not a shortcut
    // set on the action.
    const Item items[] = {
        {menu_add_files, "Add file(s)...                Ins"},
        {menu_add_folder, "Add from folder(s)...   Ctrl+F"},
        {menu_convert, "Convert to PDF...        F5"},
        {menu_exit, "Exit"},
        {menu_move_up, "Move up            Ctrl+PageUp"},
        {menu_move_down, "Move down       Ctrl+PageDown"},
        {menu_remove, "Remove file(s)   Del"},
        {menu_remove_all, "Remove all        Ctrl+Del"},
        {menu_settings, "Preferences      Ctrl+P"},
        {menu_preview, "Image preview Ctrl + I"},
        {menu_clear_after, "Clear list after PDF generation"},
        {menu_help, "Index   F1"},
        {menu_web_site, "Visit our web-site"},
        {menu_about, "About "},
    };
    for (const Item& item : items) {
        QAction* action = window.menu_action(item.command);
        ASSERT_NE(action, nullptr) << item.command;
        EXPECT_EQ(action->text().toStdString(), item.text);
        EXPECT_TRUE(action->shortcut().isEmpty()) << "the keys belong to the keyboard table";
    }
    // Separators stand where the table puts them: File has 4 items and 2 separators.
    EXPECT_EQ(window.menus()[0]->actions().size(), 6);
    // actions() counts separators along with items, so index 2 is the third entry of the menu.
    EXPECT_TRUE(window.menus()[0]->actions()[2]->isSeparator());
    EXPECT_TRUE(window.menus()[4]->actions()[2]->isSeparator());

    EXPECT_EQ(window.status_pane(0)->text(), "Ready");
    const int widths[] = {60, 60, 60, 70};
    // Pane 0 holds the message text and is not measured. The four widths belong to panes 1 to 4,
    // hence i + 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.status_pane(i + 1)->width(), widths[i]);
}

TEST_F(MainWindow, FormLayoutFollowsTheWindow) {
    ui::MainFrame& window = open_window();
    window.resize(700, 500);
    show_active();
    ui::MainForm& f = form();
    // QRect::right() is x + width - 1, so the edge check adds 1 to get the true end. With a form
    // 700 wide, the column must end at 693.
    const int w = f.width();
    QPushButton* add = f.button(button_add_file);
    ASSERT_NE(add, nullptr);
    // The column hugs the right edge and never clips a label.
    EXPECT_EQ(add->geometry().right() + 1, w - 7);
    for (const int control :
         {button_add_file, button_add_folder, button_remove_file, button_remove_all, button_move_up,
          button_move_down, button_create_pdf}) {
        QPushButton* b = f.button(control);
        // The width has two lower bounds: 98 pixels, and whatever the label needs. A label that
        // needs 120 makes 120 the least width. The shared x below shows that the buttons also line
        // up on the left.
        EXPECT_GE(b->width(), std::max(98, b->sizeHint().width()));
        EXPECT_EQ(b->x(), add->x());
    }
    EXPECT_TRUE(f.button(button_create_pdf)->font().bold());
    EXPECT_EQ(add->y(), 2);
    // Separators between the groups, in order down the column.
    EXPECT_LT(f.button(button_add_folder)->geometry().bottom(), f.separator(0)->y());
    // bottom() is the last pixel row inside a widget, so neighbours that just touch pass and
    // overlapping ones fail: a bottom of 49 is fine for a y of 50, but not for one of 49.
    EXPECT_LT(f.separator(0)->geometry().bottom(), f.button(button_remove_file)->y());
    EXPECT_LT(f.separator(1)->geometry().bottom(), f.button(button_move_up)->y());
    EXPECT_LT(f.separator(2)->geometry().bottom(), f.radio(0)->y());
    EXPECT_LT(f.radio(2)->geometry().bottom(), f.button(button_create_pdf)->y());
    // The splitter fills the rest, list above, preview below (shown at start).
    EXPECT_EQ(f.splitter()->x(), 0);
    EXPECT_LT(f.splitter()->geometry().right(), add->x());
    EXPECT_EQ(f.splitter()->height(), f.height());
    EXPECT_TRUE(f.preview_shown());
    // The check mark in the menu is read only after an idle pass, while the form's own preview
    // state above is read directly.
    window.idle_pass();
    EXPECT_TRUE(window.menu_action(menu_preview)->isChecked());

    // Resizing a window that is already shown must move the column along with the right edge.
    // Pending events are served first, so that the geometry read below is the new one.
    window.resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(add->geometry().right() + 1, f.width() - 7);
    // The "File" column fills the list beside the 30-pixel "#".
    auto* view = f.list_view();
    // The number column stays at 30 and the file column takes the remainder: a viewport 500 wide
    // leaves it 470. The sum is checked against the viewport, not the whole view, which may also
    // hold a frame and a scroll bar.
    EXPECT_EQ(view->columnWidth(0), 30);
    EXPECT_EQ(view->columnWidth(0) + view->columnWidth(1), view->viewport()->width());
}

TEST_F(MainWindow, KeysReachTheirOperationsWhateverTheMenuSays) {
    open_window();
    show_active();
    frame().idle_pass();
    // These are preconditions. The test proves that a key works while its menu item is disabled,
    // which it could not show if the items were enabled. A shortcut on a disabled QAction would
    // not fire, so the keys need a path of their own.
    ASSERT_FALSE(frame().menu_action(menu_convert)->isEnabled());
    ASSERT_FALSE(frame().menu_action(menu_move_up)->isEnabled());

    // Counts the dispatches per key press: none means that the key was lost, two that it was
    // handled twice.
    QSignalSpy dispatched(&form(), &ui::MainForm::command_dispatched);
    QWidget* focus = form().list_view();
    focus->setFocus();
    // The expected number tells which path a key took. F1 appears twice and differs only in its
    // modifier: with Ctrl it gives the settings command, alone it gives the help command.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;
    } keys[] = {
        {Qt::Key_F1, Qt::ControlModifier, key_settings},
        {Qt::Key_P, Qt::ControlModifier, key_settings_ctrl_p},
        {Qt::Key_PageUp, Qt::ControlModifier, key_move_up},
        {Qt::Key_PageDown, Qt::ControlModifier, key_move_down},
        {Qt::Key_Delete, Qt::NoModifier, key_remove},
        {Qt::Key_F1, Qt::NoModifier, menu_help},   // through the form's key filter
        {Qt::Key_F5, Qt::NoModifier, key_convert}, // last: its warning takes the focus
    };
    // F5 on the empty list warns, whatever the menu says.
    ui_testing::ModalDriver driver;
    // The answer must be queued before F5 is sent. The box runs its modal loop inside keyClick,
    // which returns only after the box has been closed.
    ui_testing::ShownMessage warning;
    driver.expect(ui_testing::answer_message(warning, QMessageBox::Ok));
    for (const auto& k : keys) {
        // Emptied for each key, so that the count starts at zero and front() is the signal of this
        // key and not of an earlier one.
        dispatched.clear();
        QTest::keyClick(focus, k.key, k.modifiers);
        ASSERT_EQ(dispatched.count(), 1) << "key for command " << k.command;
        EXPECT_EQ(dispatched.front().front().toInt(), k.command);
    }
    EXPECT_EQ(warning.caption, "Warning");
    EXPECT_EQ(warning.text, "No files to convert");
    EXPECT_EQ(warning.icon, QMessageBox::Critical);
    // Ctrl+I toggles the preview (the window is active again after the warning).
    show_active();
    focus->setFocus();
    // The preview starts shown, so one toggle must hide it. The form reports the change at once;
    // the menu's check mark is read after the idle pass.
    QTest::keyClick(focus, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(form().preview_shown());
    EXPECT_FALSE(form().preview_widget()->isVisible());
    QCoreApplication::processEvents();
    frame().idle_pass();
    EXPECT_FALSE(frame().menu_action(menu_preview)->isChecked());
}

// One operation can have up to three numbers, for its menu item, its button and its key. The lists
// below go through them separately, because a number missing from the dispatch would fail only for
// that one way in.
TEST_F(MainWindow, EveryCommandNumberHasItsOperation) {
    open_window();
    // Commands whose operations open no window, each reaching the form's dispatch.
    for (const int number :
         {menu_move_up, button_move_up, key_move_up, menu_move_down, button_move_down,
          key_move_down, menu_remove, button_remove_file, key_remove, menu_remove_all,
          button_remove_all, key_remove_all, menu_settings, key_settings, menu_web_site, menu_help,
          menu_preview, key_preview})
        EXPECT_TRUE(frame().dispatch_command(number)) << number;
    // Those that open a window: the empty list's warning, the about box.
    ui_testing::ModalDriver driver;
    // Sized up front, so that the references handed to the driver stay valid; growing the vector
    // later would move its elements. The expectations are queued in the order in which the loop
    // opens the windows: three warnings, then the about box.
    std::vector<ui_testing::ShownMessage> warnings(3);
    for (auto& warning : warnings)
        driver.expect(ui_testing::answer_message(warning, QMessageBox::Ok));
    std::string about;
    // The title is read before the dialog is accepted. Accepting ends its modal loop, without
    // which dispatch_command would not return.
    driver.expect([&about](QWidget* window) {
        about = window->windowTitle().toStdString();
        qobject_cast<QDialog*>(window)->accept();
    });
    for (const int number : {menu_convert, button_create_pdf, key_convert, menu_about})
        EXPECT_TRUE(frame().dispatch_command(number)) << number;
    for (const auto& warning : warnings)
        EXPECT_EQ(warning.text, "No files to convert");
    EXPECT_EQ(about, "About program");
    // An unknown number must return false. This is what gives the true results above their
    // meaning.
    EXPECT_FALSE(frame().dispatch_command(40019 + 1000));
    // The frame's own: the clear-list option flips.
    EXPECT_FALSE(frame().preferences().clear_list());
    // Unlike the checks that need an idle pass, both the preference and the check mark are read
    // directly after the dispatch.
    EXPECT_TRUE(frame().dispatch_command(menu_clear_after));
    EXPECT_TRUE(frame().preferences().clear_list());
    EXPECT_TRUE(frame().menu_action(menu_clear_after)->isChecked());
}

TEST_F(MainWindow, ExitClosesTheWindow) {
    open_window();
    show_active();
    EXPECT_TRUE(frame().dispatch_command(menu_exit));
    // The window may still be visible when dispatch_command returns, so the check is repeated
    // while events are served.
    QTRY_VERIFY(!frame().isVisible());
}

// The mode equals the index of the checked radio button. Two files allow mode 1; with only one
// left, the form must fall back to mode 0 by itself and disable the choice it has just left.
TEST_F(MainWindow, OneFileForcesAllInOne) {
    open_window();
    add({"/pics/a.png", "/pics/b.png"});
    form().radio(1)->click();
    frame().idle_pass();
    EXPECT_EQ(form().mode(), 1);
    EXPECT_TRUE(form().radio(1)->isChecked());

    select({1});
    form().remove_selected();
    frame().idle_pass();
    EXPECT_EQ(form().mode(), 0);
    EXPECT_TRUE(form().radio(0)->isChecked());
    EXPECT_FALSE(form().radio(1)->isChecked());
    EXPECT_FALSE(form().radio(1)->isEnabled());
    EXPECT_TRUE(form().radio(0)->isEnabled());
}

// Folder names are compared with their letter case, so /pics and /Pics count as two. Unlike mode 1
// with a single file, mode 2 is kept when its condition no longer holds: the button is disabled
// but stays checked.
TEST_F(MainWindow, PerDirectoryNeedsTwoFoldersButKeepsItsCheck) {
    open_window();
    add({"/pics/a.png", "/Pics/b.png"});
    EXPECT_TRUE(form().radio(2)->isEnabled()) << "folders differ in letter case";
    form().radio(2)->click();
    frame().idle_pass();
    EXPECT_EQ(form().mode(), 2);

    // Removes /Pics/b.png. With c.png added, both remaining files lie in /pics, so there are two
    // files but only one folder.
    select({1});
    form().remove_selected();
    add({"/pics/c.png"});
    // One folder: disabled, yet still the chosen mode.
    EXPECT_FALSE(form().radio(2)->isEnabled());
    EXPECT_TRUE(form().radio(2)->isChecked());
    EXPECT_EQ(form().mode(), 2);
    EXPECT_FALSE(form().radio(0)->isChecked());

    // Choosing another mode must also release the check of the disabled button, or two buttons
    // would appear chosen.
    form().radio(1)->click();
    frame().idle_pass();
    EXPECT_EQ(form().mode(), 1);
    EXPECT_FALSE(form().radio(2)->isChecked());
    // Clicking the checked radio button again keeps it checked.
    form().radio(1)->click();
    frame().idle_pass();
    EXPECT_TRUE(form().radio(1)->isChecked());
}

TEST_F(MainWindow, EnablingRulesOfButtonsAndMenu) {
    open_window();
    frame().idle_pass();
    auto enabled = [this](int control) { return form().button(control)->isEnabled(); };
    auto menu = [this](int command) { return frame().menu_action(command)->isEnabled(); };
    EXPECT_TRUE(enabled(button_add_file));
    EXPECT_TRUE(enabled(button_add_folder));
    EXPECT_FALSE(enabled(button_remove_all));
    EXPECT_FALSE(enabled(button_create_pdf));
    EXPECT_FALSE(form().radio(0)->isEnabled());
    EXPECT_FALSE(menu(menu_convert));
    EXPECT_FALSE(menu(menu_remove_all));
    EXPECT_TRUE(menu(menu_add_files));
    EXPECT_TRUE(menu(menu_settings));

    // Files without a selection: whatever works on the whole list is enabled, whatever needs a
    // selected row is not.
    add({"/pics/1.png", "/pics/2.png", "/pics/3.png"});
    EXPECT_TRUE(enabled(button_create_pdf));
    EXPECT_TRUE(enabled(button_remove_all));
    EXPECT_FALSE(enabled(button_remove_file));
    EXPECT_FALSE(menu(menu_remove));
    EXPECT_TRUE(menu(menu_convert));

    select({0});
    // The buttons look at the position as well as the count. At row 0 there is nothing above, so
    // moving up is off as a button but still on in the menu.
    EXPECT_FALSE(enabled(button_move_up));
    EXPECT_TRUE(enabled(button_move_down));
    EXPECT_TRUE(menu(menu_move_up)) << "the menu item only asks for one selected item";
    EXPECT_TRUE(menu(menu_move_down));
    EXPECT_TRUE(menu(menu_remove));

    select({2});
    EXPECT_TRUE(enabled(button_move_up));
    EXPECT_FALSE(enabled(button_move_down));

    // Two selected rows rule out moving, in the buttons and the menu alike, but not removing.
    select({0, 2});
    EXPECT_FALSE(enabled(button_move_up));
    EXPECT_FALSE(enabled(button_move_down));
    EXPECT_FALSE(menu(menu_move_up));
    EXPECT_TRUE(enabled(button_remove_file));
}

TEST_F(MainWindow, MoveUpAndDownStopAtTheEnds) {
    open_window();
    add({"/pics/1.png", "/pics/2.png", "/pics/3.png"});
    select({0});
    // Row 0 has nothing above it, so the call must leave the list as it is.
    form().move_up();
    EXPECT_EQ(list().path(0), "/pics/1.png");
    form().move_down();
    EXPECT_EQ(list().paths(),
              (std::vector<std::string>{"/pics/2.png", "/pics/1.png", "/pics/3.png"}));
    // The selection and the current row go along with the moved file, here from row 0 to row 1.
    // That is why repeated calls carry the same file on without selecting it again.
    EXPECT_EQ(form().selected_rows(), std::vector<int>{1});
    EXPECT_EQ(form().list_view()->currentIndex().row(), 1);
    form().move_down();
    EXPECT_EQ(form().selected_rows(), std::vector<int>{2});
    // The file is already in the last row, so this call changes nothing.
    form().move_down();
    EXPECT_EQ(list().path(2), "/pics/1.png");
    form().move_up();
    EXPECT_EQ(list().path(1), "/pics/1.png");
    EXPECT_EQ(form().selected_rows(), std::vector<int>{1});
    // Two selected: nothing moves.
    select({0, 1});
    form().move_up();
    form().move_down();
    EXPECT_EQ(list().paths(),
              (std::vector<std::string>{"/pics/2.png", "/pics/1.png", "/pics/3.png"}));
}

TEST_F(MainWindow, RemovingThreeFromTheMiddle) {
    open_window();
    add({"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png", "/p/5.png", "/p/6.png", "/p/7.png"});
    // Rows 2, 3 and 4 are 3.png, 4.png and 5.png. Removal must allow for rows shifting: taking 2,
    // 3 and 4 one after another from the shrinking list would remove 3.png, 5.png and 7.png
    // instead.
    select({2, 3, 4});
    form().remove_selected();
    frame().idle_pass();
    EXPECT_EQ(list().paths(),
              (std::vector<std::string>{"/p/1.png", "/p/2.png", "/p/6.png", "/p/7.png"}));
    EXPECT_TRUE(form().selected_rows().empty());
    EXPECT_EQ(form().selection().count, 0);
    // Column 0 shows the row number counted from one and must close the gap: 6.png now stands at
    // row 2 and reads "3".
    EXPECT_EQ(list().data(list().index(2, 0)).toString(), "3");
    EXPECT_FALSE(form().button(button_remove_file)->isEnabled());
    // Nothing selected: nothing happens.
    form().remove_selected();
    EXPECT_EQ(list().size(), 4u);
}

TEST_F(MainWindow, RemoveAllAsksFirst) {
    open_window();
    {
        ui_testing::ModalDriver driver; // an empty list asks nothing
        form().remove_all();
    }
    add({"/p/1.png", "/p/2.png"});
    ui_testing::ShownMessage shown;
    {
        // Each question gets a driver of its own, and the block ends that driver before the list
        // is checked.
        ui_testing::ModalDriver driver;
        driver.expect(ui_testing::answer_message(shown, QMessageBox::Cancel));
        form().remove_all();
    }
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(shown.caption, "Question");
    EXPECT_EQ(shown.text, "Are you sure to clear list ?");
    EXPECT_EQ(shown.icon, QMessageBox::Question);
    // Cancel is the default, so pressing Enter without reading keeps the list.
    EXPECT_EQ(shown.default_button, QMessageBox::Cancel);
    {
        ui_testing::ModalDriver driver;
        driver.expect(ui_testing::answer_message(shown, QMessageBox::Ok));
        form().remove_all();
    }
    EXPECT_TRUE(list().empty());
}

TEST_F(MainWindow, ClearingEmptiesThePicturePanes) {
    open_window();
    add({"/p/1.png"});
    // The StatusInfo travels as a plain integer in the message and is not deleted here, so
    // ownership goes with the message. Its fields are width, height, pages and depth, while the
    // panes show the depth before the pages: 3 ends up in pane 4 and 24 in pane 3.
    platform::post_message(frame().handle(), ui::UM_STATUS_INFO, 0,
                           reinterpret_cast<std::intptr_t>(new ui::StatusInfo{640, 480, 3, 24}));
    settle();
    EXPECT_EQ(frame().status_pane(1)->text(), "W: 640");
    EXPECT_EQ(frame().status_pane(2)->text(), "H: 480");
    EXPECT_EQ(frame().status_pane(3)->text(), "BPP: 24");
    EXPECT_EQ(frame().status_pane(4)->text(), "Pages: 3");
    // clear_list empties the list without a question, so no driver is needed, unlike remove_all.
    form().clear_list();
    settle();
    for (int pane = 1; pane <= 4; ++pane)
        EXPECT_TRUE(frame().status_pane(pane)->text().isEmpty());
}

TEST_F(MainWindow, IdlePassRunsWhenTheEventLoopWaits) {
    open_window();
    show_active();
    // The path is appended directly and the button read at once, to show that appending alone does
    // not enable it.
    form().append_path("/p/1.png");
    EXPECT_FALSE(form().button(button_create_pdf)->isEnabled());
    // A real event loop runs here instead of a call to idle_pass(), because the test is about the
    // pass coming by itself once the loop has nothing to do. The timer ends the loop after 50 ms.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(form().button(button_create_pdf)->isEnabled());
    EXPECT_TRUE(frame().menu_action(menu_convert)->isEnabled());
}

TEST_F(MainWindow, DroppedFilesAreFilteredAndMovesFollowTheDropRow) {
    open_window();
    frame().resize(700, 500);
    show_active();
    const std::string a = file("a.png");
    const std::string gif = file("b.gif");
    const std::string upper = file("C.JPG");
    // A folder whose name ends like a picture's: the extension alone must not let an entry in.
    std::filesystem::create_directories(files_folder() / "folder.png");
    // The byte E9 followed by a dot is not valid UTF-8. The path has to come through the drop as
    // raw bytes, since a detour through text would change it.
    const std::string odd = file("caf\xe9.tif");
    const std::string broken = file("two\nlines.png");
    // Encodes every byte that is not allowed in a URI but keeps the slashes. The line break in the
    // last name becomes %0A, so it cannot be taken for the end of an entry in the list below.
    const auto uri = [](const std::string& path) {
        return "file://" + QByteArray(path.data(), static_cast<qsizetype>(path.size()))
                               .toPercentEncoding("/")
                               .toStdString();
    };
    // Three of these entries must get through: the .png, the upper-case .JPG and the name with the
    // odd byte. The others each fail for a different reason: the file type, a comment line,
    // another scheme, another host, a folder, a line break in the name and a file that does not
    // exist.
    const std::string uri_list = uri(a) + "\r\n" + uri(gif) + "\r\n# comment\r\n" +
                                 "http://example.org" + a + "\r\n" + "file://elsewhere" + a +
                                 "\r\n" + uri((files_folder() / "folder.png").string()) + "\r\n" +
                                 uri(upper) + "\r\n" + uri(odd) + "\r\n" + uri(broken) + "\r\n" +
                                 uri((files_folder() / "missing.png").string()) + "\r\n";

    // Both events below only point to this object, so it must live until they have been handled;
    // it is deleted after the checks.
    auto* data = new QMimeData;
    data->setData("text/uri-list", QByteArray::fromStdString(uri_list));
    QWidget* viewport = form().list_view()->viewport();
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // The application sends a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QCoreApplication::sendEvent(viewport, &drop);
    settle();
    // The accepted files keep the order they had in the drop. The name with the line break is left
    // out too, but the status bar reports it.
    EXPECT_EQ(list().paths(), (std::vector<std::string>{a, upper, odd}));
    EXPECT_NE(frame().statusBar()->currentMessage().indexOf("line break"), -1);
    delete data;

    // Moves: rows dragged inside the list land where the drop row says.
    list().clear();
    add({"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png", "/p/5.png"});
    auto* view = form().list_view();
    const QRect first = view->visualRect(list().index(0, 1));
    EXPECT_EQ(view->drop_row(first.topLeft() + QPoint(2, 1)), 0);
    const QRect third = view->visualRect(list().index(2, 1));
    EXPECT_EQ(view->drop_row(third.topLeft() + QPoint(2, 1)), 2);
    // A point below the last row gives the row count, 5, which means the end of the list. The
    // window height set at the start leaves empty space under the five rows.
    EXPECT_EQ(view->drop_row(QPoint(5, viewport->height() - 2)), 5);

    // Qt signals are public functions, so the move is requested directly and no mouse drag has to
    // be imitated. Row 2 goes before row 0, which puts 3.png in front.
    emit view->move_requested(2, view->drop_row(first.topLeft() + QPoint(2, 1)));
    settle();
    EXPECT_EQ(list().paths(), (std::vector<std::string>{"/p/3.png", "/p/1.png", "/p/2.png",
                                                        "/p/4.png", "/p/5.png"}));
    // The drop row is counted while the moved row is still in place. Moving row 0 to 5 therefore
    // ends at index 4, the last one.
    emit view->move_requested(0, view->drop_row(QPoint(5, viewport->height() - 2)));
    settle();
    EXPECT_EQ(list().path(4), "/p/3.png");
}

} // namespace

namespace {

struct LanguageCase {
    // Name of the file in the Lang folder; the part before the dot also names the test.
    const char* file;
};

// WithParamInterface is used because WindowTest already brings in testing::Test; TestWithParam
// would add a second one.
class WindowLanguage : public ui_testing::WindowTest,
                       public testing::WithParamInterface<LanguageCase> {
protected:
    // Puts a shipped language file into the program folder and records it as the one in use.
    void use_language() {
        const std::filesystem::path shipped =
            std::filesystem::path(FOLIONIC_BIN_DIR) / "Lang" / GetParam().file;
        if (!std::filesystem::exists(shipped))
            GTEST_SKIP() << shipped << " is missing; build the language files first";
        std::filesystem::create_directories(folder() / "program" / "Lang");
        std::filesystem::copy_file(shipped, folder() / "program" / "Lang" / GetParam().file);
        // Reads the installed file to learn the name under which the language lists itself.
        // Lang.ini records that name, not the file name, and the check for exactly one entry makes
        // front() valid.
        const lang::LanguageTexts probe(folder() / "program");
        ASSERT_EQ(probe.language_files().size(), 1u);
        testing_support::write_text(folder() / "program" / "Lang.ini",
                                    "[Language used]\nName=" + probe.language_files().front().name +
                                        "\n");
    }
};

TEST_P(WindowLanguage, EveryTextComesFromTheLanguageAndFits) {
    // Must come before open_window, so that the file and Lang.ini are in place when the window is
    // built.
    use_language();
    // GTEST_SKIP returns only from the helper in which it stands, so the test has to leave by
    // itself.
    if (IsSkipped())
        return;
    ui::MainFrame& window = open_window();
    // Reads the same folder independently of the window. The expected texts come from here, so the
    // test contains no translated words and serves each language file alike.
    const lang::LanguageTexts texts(folder() / "program");
    ASSERT_TRUE(texts.in_use());
    const auto text = [&texts](lang::TextKey key) {
        return QString::fromStdString(texts.text(key));
    };
    using lang::TextKey;
    EXPECT_EQ(window.menus()[0]->title(), text(TextKey::MENU_FILE));
    EXPECT_EQ(window.menus()[4]->title(), text(TextKey::MENU_HELP));
    EXPECT_EQ(window.menu_action(menu_add_files)->text(), text(TextKey::MENU_FILE_ADD_FILES));
    EXPECT_EQ(window.menu_action(menu_about)->text(), text(TextKey::MENU_HELP_ABOUT));
    EXPECT_EQ(form().button(button_add_folder)->text(), text(TextKey::BTN_ADD_FROM_FOLDER));
    EXPECT_EQ(form().button(button_create_pdf)->text(), text(TextKey::BTN_CREATE_PDF));
    EXPECT_EQ(form().radio(2)->text(), text(TextKey::BTN_PDF_PER_DIRECTORY));
    EXPECT_EQ(window.windowTitle(), "Folionic 1.31");

    // No label is cut: every control of the column is at least as wide as its text needs.
    window.resize(640, 480);
    show_active();
    // findChildren also descends into nested widgets, so buttons that are not direct children of
    // the form are passed over.
    for (QWidget* control : form().findChildren<QAbstractButton*>()) {
        if (control->parentWidget() != &form())
            continue;
        EXPECT_GE(control->width(), control->sizeHint().width())
            << control->property("control").toInt();
    }

    add({"/p/1.png"});
    ui_testing::ShownMessage shown;
    {
        ui_testing::ModalDriver driver;
        // Cancel suffices, since only the wording of the question matters here.
        driver.expect(ui_testing::answer_message(shown, QMessageBox::Cancel));
        form().remove_all();
    }
    EXPECT_EQ(QString::fromStdString(shown.caption), text(TextKey::QUESTION));
    EXPECT_EQ(QString::fromStdString(shown.text), text(TextKey::CLEAR_LIST_QUESTION));
}

const LanguageCase language_cases[] = {{"German.nls"}, {"Russian.nls"}};
INSTANTIATE_TEST_SUITE_P(Shipped, WindowLanguage, testing::ValuesIn(language_cases),
                         [](const auto& info) {
                             // GoogleTest does not allow a dot in a test name, so "German.nls"
                             // becomes "German".
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
