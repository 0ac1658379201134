#include "converter/engine/progress_window_controller.hpp"
#include "converter/ui/gui_progress_window.hpp"
#include "converter/ui/progress_window.hpp"
#include "converter/ui/text_progress_bar.hpp"
#include "converter/ui/window_messages.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct CountingSink final : engine::CancelSink {
    std::atomic<int> cancels{0};
    void on_progress_cancel() override { ++cancels; }
};

ui::ProgressWindow* shown_progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ui::ProgressWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Keeps the GUI thread serving events until `done` holds (at most ten seconds).
bool serve_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A session's side of the hand-shake, as the conversion worker does it, run on a thread of
// its own while the test's GUI thread serves the window.
class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override {
        controller = std::make_unique<engine::ProgressWindowController>(
            owner_handle(), "Converting to PDF format", "Processing file(s)", started, closed,
            ui::gui_progress_window_factory());
        controller->set_cancel_sink(sink);
        controller->set_visible_event(visible);
    }
    void TearDown() override {
        if (worker.joinable())
            worker.join();
        controller.reset();
    }
    virtual platform::WindowHandle owner_handle() { return platform::no_window; }

    // On the worker thread: start the controller and wait until the window was drawn.
    void open_on_worker() {
        worker = std::thread([this] {
            controller->start();
            started.wait();
            controller->show();
            visible.wait();
            opened = true;
        });
        ASSERT_TRUE(serve_until([&] { return opened.load(); }));
        worker.join();
    }
    void close_on_worker() {
        worker = std::thread([this] {
            controller->close();
            closed.wait();
            controller->stop();
            finished = true;
        });
        ASSERT_TRUE(serve_until([&] { return finished.load(); }));
        worker.join();
    }

    platform::AutoResetEvent started, closed, visible;
    CountingSink sink;
    std::unique_ptr<engine::ProgressWindowController> controller;
    std::thread worker;
    std::atomic<bool> opened{false}, finished{false};
};

TEST_F(ProgressWindowTest, OpensDrawsPositionsAndCloses) {
    open_on_worker();
    ui::ProgressWindow* window = shown_progress_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Folionic 1.31"));
    EXPECT_EQ(window->findChild<QLabel*>()->text(), QStringLiteral("Processing file(s)"));
    EXPECT_EQ(window->cancel_button().text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->bar().shown_text(), QStringLiteral("0%"));

    for (std::uint32_t percent : {25u, 50u, 75u})
        controller->set_percent(percent);
    // Positions may be merged (only the latest counts), never reordered.
    ASSERT_TRUE(serve_until([&] { return window->bar().position() == 75; }));
    EXPECT_EQ(window->bar().shown_text(), QStringLiteral("75%"));

    QPointer<ui::ProgressWindow> gone = window;
    close_on_worker();
    QTest::qWait(10); // the window deletes itself from the event loop
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(sink.cancels.load(), 0);
}

struct CancelCase {
    const char* name;
    std::function<void(ui::ProgressWindow&)> press;
};

class ProgressWindowCancel : public ProgressWindowTest,
                             public testing::WithParamInterface<CancelCase> {};

TEST_P(ProgressWindowCancel, TellsTheSessionAndCloses) {
    open_on_worker();
    ui::ProgressWindow* window = shown_progress_window();
    ASSERT_NE(window, nullptr);
    QPointer<ui::ProgressWindow> gone = window;
    GetParam().press(*window);
    EXPECT_EQ(sink.cancels.load(), 1);
    QTest::qWait(10);
    EXPECT_TRUE(gone.isNull());
    // Positions for a window that has gone go nowhere; the later close still completes.
    controller->set_percent(90);
    close_on_worker();
    EXPECT_EQ(sink.cancels.load(), 1);
}

const CancelCase cancel_cases[] = {
    {"Button",
     [](ui::ProgressWindow& w) { QTest::mouseClick(&w.cancel_button(), Qt::LeftButton); }},
    {"Escape", [](ui::ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"CloseBox", [](ui::ProgressWindow& w) { w.close(); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, ProgressWindowCancel, testing::ValuesIn(cancel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that owns the progress window: a registered message target on the GUI thread.
class OwnedProgressWindow : public ProgressWindowTest {
protected:
    platform::WindowHandle owner_handle() override {
        owner.resize(400, 300);
        owner.show();
        owner_target = std::make_unique<ui::WindowMessageTarget>(owner);
        return owner_target->handle();
    }
    QWidget owner;
    std::unique_ptr<ui::WindowMessageTarget> owner_target;
};

TEST_F(OwnedProgressWindow, IsModalToItsOwner) {
    open_on_worker();
    ui::ProgressWindow* window = shown_progress_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    close_on_worker();
}

TEST_F(ProgressWindowTest, CloseBeforeTheWindowCouldOpenEndsAtOnce) {
    // The controller asks for the window and its end while the GUI thread is busy: the
    // worker must neither wait for ever nor leave a window behind.
    worker = std::thread([this] {
        controller->start();
        started.wait();
        controller->show();
        controller->close();
        closed.wait();
        controller->stop();
        finished = true;
    });
    ASSERT_TRUE(serve_until([&] { return finished.load(); }));
    worker.join();
    QTest::qWait(10);
    EXPECT_EQ(shown_progress_window(), nullptr);
}

} // namespace
