/*
 * Drives the main window through the ways files get into its list: a folder search, the folder
 * browser's choice, and paths handed over by another process through a socket or the clipboard.
 * Tests marked `Adding` need open_window() before they touch the form or the list, and they let
 * the event loop run before reading results, since these arrive as messages. The block format used
 * by the hand-over is also tested by itself, without a window.
 */
#include "converter/ui/folder_browser.hpp"
#include "converter/ui/folder_search.hpp"
#include "converter/ui/handover.hpp"
#include "converter/ui/handover_server.hpp"
#include "converter/ui/searching_dialog.hpp"
#include "window_fixture.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

using ui_testing::WindowTest;
namespace handover = ui::handover;

class Adding : public WindowTest {
protected:
    // photos/a.png, photos/b.JPG, photos/notes.txt, photos/sub/c.tif, photos/sub/deeper/d.emf
    std::string make_tree() {
        file("photos/a.png");
        file("photos/b.JPG");
        file("photos/notes.txt");
        file("photos/sub/c.tif");
        file("photos/sub/deeper/d.emf");
        return (files_folder() / "photos").string();
    }

    void wait_for_search_end() {
        // Runs the event loop while it waits, so the search's messages are handled meanwhile.
        // After ten seconds it records a failure and leaves this helper only; the calling test
        // goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!form().search_running(), 10000);
        settle();
    }

    std::set<std::string> listed() {
        // A set drops order and duplicates, for tests where the order of the walk is not fixed or
        // where its size is compared with the list's.
        const auto paths = list().paths();
        return {paths.begin(), paths.end()};
    }
};

TEST_F(Adding, FolderSearchWithoutSubfolders) {
    open_window();
    const std::string photos = make_tree();
    form().search_folder(photos, false);
    ASSERT_TRUE(form().searching_dialog());
    EXPECT_EQ(form().searching_dialog()->windowTitle(), "Folionic 1.31");
    EXPECT_EQ(form().searching_dialog()->label()->text(), "Searching for files...");
    EXPECT_EQ(form().searching_dialog()->cancel_button()->text(), "Cancel");
    wait_for_search_end();
    // b.JPG is found despite its capitals, notes.txt is left out for its type, and nothing below
    // sub is entered.
    EXPECT_EQ(list().paths(), (std::vector<std::string>{photos + "/a.png", photos + "/b.JPG"}));
    QTRY_VERIFY(!form().searching_dialog());
}

TEST_F(Adding, FolderSearchWithSubfoldersAddsOnlyNewFiles) {
    open_window();
    const std::string photos = make_tree();
    // Listed before the search, so c.tif must keep its first place and not appear again. The
    // folder is then given with a trailing slash, which must not show up as a double slash, or the
    // path would no longer match the listed one.
    form().append_path(photos + "/sub/c.tif");
    form().search_folder(photos + "/", true);
    wait_for_search_end();
    EXPECT_EQ(list().paths(),
              (std::vector<std::string>{photos + "/sub/c.tif", photos + "/a.png", photos + "/b.JPG",
                                        photos + "/sub/deeper/d.emf"}));
}

TEST_F(Adding, FolderSearchSurvivesALinkLoopAndOddNames) {
    open_window();
    const std::string photos = make_tree();
    // The link leads from photos/sub back to photos, so a walk that followed it without end would
    // never finish.
    std::filesystem::create_directory_symlink(photos, photos + "/sub/loop");
    // The byte E9 on its own is not valid UTF-8. The path has to come back byte for byte, so it
    // must not pass through a conversion that replaces such bytes.
    file("photos/caf\xe9.png");
    file("photos/two\nlines.png");
    form().search_folder(photos, true);
    wait_for_search_end();
    const auto found = listed();
    EXPECT_TRUE(found.count(photos + "/caf\xe9.png"));
    EXPECT_FALSE(found.count(photos + "/two\nlines.png"));
    // The skipped name is not dropped silently: the status bar has to mention the line break.
    EXPECT_NE(frame().statusBar()->currentMessage().indexOf("line break"), -1);
    // One pass through the link is tolerated; a second one means the loop was followed.
    for (const std::string& path : found)
        EXPECT_EQ(path.find("/loop/loop/"), std::string::npos) << path;
}

TEST_F(Adding, CancelKeepsWhatWasFound) {
    open_window();
    // Enough folders that the walk is still going when the first files arrive.
    for (int folder = 0; folder < 150; ++folder)
        for (int n = 0; n < 20; ++n)
            file("many/f" + std::to_string(folder) + "/" + std::to_string(n) + ".png");
    form().search_folder((files_folder() / "many").string(), true);
    // Also ends when the search is over, so a fast disk that finishes before the wait sees any
    // file does not make the test fail.
    QTRY_VERIFY_WITH_TIMEOUT(list().size() > 0 || !form().search_running(), 10000);
    const std::size_t before_cancel = list().size();
    // The dialog may already be gone if the search ended by itself.
    if (form().searching_dialog())
        form().searching_dialog()->cancel_button()->click();
    wait_for_search_end();
    // Files found before the cancel may still be on their way, so the list can grow but must not
    // shrink. The upper limit is the whole tree: 150 folders of 20 files make 3000.
    EXPECT_GE(list().size(), before_cancel);
    EXPECT_GT(list().size(), 0u);
    EXPECT_LE(list().size(), 3000u);
    // Whatever was kept is a real file of the tree, once.
    const auto found = listed();
    // The set holds each path once, so equal sizes prove that the list has no duplicates.
    EXPECT_EQ(found.size(), list().size());
    for (const std::string& path : found)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    // A later search is not disturbed by the cancelled one.
    form().clear_list();
    form().search_folder((files_folder() / "many" / "f3").string(), false);
    wait_for_search_end();
    // Exactly the 20 files of f3: a late result of the cancelled search would raise the count.
    EXPECT_EQ(list().size(), 20u);
}

TEST_F(Adding, SearchOfAMissingFolderEndsEmpty) {
    open_window();
    form().search_folder((files_folder() / "nowhere").string(), true);
    wait_for_search_end();
    EXPECT_TRUE(list().empty());
}

TEST(FolderSearchRoot, PatternPerChoice) {
    EXPECT_EQ(ui::FolderSearch::root_pattern("/pics", false), "/pics/*.*");
    EXPECT_EQ(ui::FolderSearch::root_pattern("/pics/", true), "/pics/**");
    EXPECT_EQ(ui::FolderSearch::root_pattern("/", false), "/*.*");
}

TEST_F(Adding, FolderBrowserOffersTheSubfolderChoice) {
    open_window();
    // The first round leaves the box checked, so the second one shows that a new browser does not
    // take over the earlier choice.
    for (int round = 0; round < 2; ++round) {
        ui::FolderBrowser browser;
        EXPECT_EQ(browser.windowTitle(), "Browse for source folder");
        ASSERT_NE(browser.include_check(), nullptr);
        EXPECT_EQ(browser.include_check()->text(), "Include subfolders");
        EXPECT_FALSE(browser.include_check()->isChecked()) << "unchecked every time";
        EXPECT_EQ(browser.include_check()->toolTip(),
                  "Check this to include files from all subfolders to convert");
        EXPECT_EQ(browser.include_check()->whatsThis(), browser.include_check()->toolTip());
        EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
        browser.include_check()->setChecked(true);
        EXPECT_TRUE(browser.include_subfolders());
    }
}

// ----- hand-over -----

struct BlockCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string block;
    std::vector<std::string> want;
};

// The eight bytes before the records: the count, then the record size, each as four bytes with the
// lowest first. A size of 260 is 0x104 and becomes 04 01 00 00.
std::string header(std::uint32_t count, std::uint32_t size) {
    std::string out;
    for (const std::uint32_t value : {count, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

class HandoverBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(HandoverBlock, ReadsWhatIsThere) {
    EXPECT_EQ(handover::read_block(GetParam().block), GetParam().want);
}

// The explicit lengths keep the NULs that would otherwise end the literals. In TwoRecords each
// path of 6 bytes is filled up with NULs to 8, giving 16. MoreRecordsClaimedThanPresent has 7
// bytes for records of 4: the first gives "/ab", the remaining 3 are no full record and are
// ignored, whatever the count claims. A record with no NUL is used to its full width.
const BlockCase block_cases[] = {
    {"NoRecords", header(0, 260), {}},
    {"TwoRecords", header(2, 8) + std::string("/a.png\0\0/b.tif\0\0", 16), {"/a.png", "/b.tif"}},
    {"ShortHeader", std::string("\1\0\0", 3), {}},
    {"RecordSizeZero", header(5, 0) + "abc", {}},
    {"MoreRecordsClaimedThanPresent", header(1000000, 4) + std::string("/ab\0/cd", 7), {"/ab"}},
    {"NoNulInRecord", header(1, 4) + "/abc", {"/abc"}},
    {"EmptyRecordSkipped", header(2, 4) + std::string("\0\0\0\0/ab\0", 8), {"/ab"}},
    {"HugeRecordSize", header(1, 0xFFFFFFFF) + "/a.png", {}},
};
INSTANTIATE_TEST_SUITE_P(Blocks, HandoverBlock, testing::ValuesIn(block_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandoverBlockMaking, RoundTripsAndLeavesOutWhatCannotBeListed) {
    const std::vector<std::string> paths = {"/a.png", "/longer/name.tif", "/caf\xe9.jpg"};
    EXPECT_EQ(handover::read_block(handover::make_block(paths)), paths);
    // The middle path has a NUL inside and would be cut to "/b" when read, so it is left out like
    // the empty one.
    const std::string block = handover::make_block({"/a.png", std::string("/b\0c", 4), ""});
    EXPECT_EQ(handover::read_block(block), std::vector<std::string>{"/a.png"});
    // 8 bytes of header and one record of 7: the six characters of "/a.png" and a NUL.
    EXPECT_EQ(block.size(), 8u + 7u);
}

TEST_F(Adding, HandoverBlockWithNoneOrListedPaths) {
    open_window();
    const std::string a = "/pics/a.png";
    form().append_path(a);
    // An empty block is valid: it is taken without an error and leaves the list alone.
    EXPECT_EQ(frame().take_handover_block(QByteArray::fromStdString(handover::make_block({}))), 0);
    settle();
    EXPECT_EQ(list().size(), 1u);
    // Not filtered by type; a listed path is skipped.
    frame().take_handover_block(
        QByteArray::fromStdString(handover::make_block({a, "/pics/notes.txt", "/pics/b.png"})));
    settle();
    EXPECT_EQ(list().paths(), (std::vector<std::string>{a, "/pics/notes.txt", "/pics/b.png"}));
}

TEST_F(Adding, HandoverThroughTheSocket) {
    open_window();
    const std::string socket = (folder() / "runtime" / "QuorvelMainFrame").string();
    // listen_for_handover gets no path, so this stops the test unless the default one lies in the
    // test's own folder.
    ASSERT_EQ(handover::socket_path(), socket);
    ASSERT_TRUE(frame().listen_for_handover());

    // A second window finds the socket taken.
    ui::HandoverServer second;
    EXPECT_FALSE(second.listen(socket));

    const auto send = [&](std::string request) {
        // -1 means that the sender has not returned yet; 0 and 1 are its result.
        std::atomic<int> result{-1};
        // The request goes out on a second thread because the window answers from this thread's
        // event loop. Sent from here, it would wait for an answer that this thread could not give.
        std::thread sender([&] { result = handover::send_request(request, socket) ? 1 : 0; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
        // The thread uses `result` and `request` by reference, so it must end before this function
        // returns.
        sender.join();
        settle();
        return result.load() == 1;
    };

    // The block travels with the request.
    EXPECT_TRUE(send(handover::make_request(handover::make_block({"/x/1.png", "/x/2.png"}))));
    EXPECT_EQ(list().paths(), (std::vector<std::string>{"/x/1.png", "/x/2.png"}));

    // The bare request reads the clipboard, which keeps its contents.
    auto* data = new QMimeData;
    data->setData("QuorvelGetFiles", QByteArray::fromStdString(handover::make_block({"/x/3.png"})));
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(send(handover::make_request({})));
    EXPECT_EQ(list().size(), 3u);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("QuorvelGetFiles"));

    // Without the format on the clipboard nothing is added.
    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(send(handover::make_request({})));
    EXPECT_EQ(list().size(), 3u);

    // A request of another kind gets no answer and adds nothing.
    std::string wrong = handover::make_request(handover::make_block({"/x/9.png"}));
    // Changing the first byte alone makes the request one of another kind; the block behind it
    // stays valid, so only the kind can be the reason for the refusal.
    wrong[0] = 'X';
    EXPECT_FALSE(send(wrong));
    EXPECT_EQ(list().size(), 3u);
}

TEST_F(Adding, ArgumentsAreHandedOverOnlyWhenTheyAreFilesAndAWindowRuns) {
    const std::string a = file("a.png");
    const std::string socket = (folder() / "runtime" / "QuorvelMainFrame").string();
    // Kept as named strings because the argument vectors hold plain pointers into them.
    std::string program = "folionic", switch_ = "-o", missing = a + ".gone";
    std::string folder_name = files_folder().string();
    std::vector<char*> files_only = {program.data(), const_cast<char*>(a.c_str())};
    // No window: the command line goes its usual way.
    EXPECT_FALSE(handover::hand_over_arguments(2, files_only.data(), socket));

    open_window();
    ASSERT_TRUE(frame().listen_for_handover());
    // The file in this list exists, so the switch alone must keep the whole command line from
    // being handed over.
    std::vector<char*> with_switch = {program.data(), switch_.data(), const_cast<char*>(a.c_str())};
    std::vector<char*> with_missing = {program.data(), missing.data()};
    std::vector<char*> with_folder = {program.data(), folder_name.data()};
    const auto try_hand_over = [&](std::vector<char*>& argv) {
        std::atomic<int> result{-1};
        std::thread sender([&] {
            result =
                handover::hand_over_arguments(static_cast<int>(argv.size()), argv.data(), socket)
                    ? 1
                    : 0;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
        sender.join();
        settle();
        return result.load() == 1;
    };
    EXPECT_FALSE(try_hand_over(with_switch));
    EXPECT_FALSE(try_hand_over(with_missing));
    EXPECT_FALSE(try_hand_over(with_folder));
    // A refused command line must not leave part of itself in the list.
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(try_hand_over(files_only));
    EXPECT_EQ(list().paths(), std::vector<std::string>{a});
}

} // namespace
