/*
 * Checks the about box's texts, link, icon and default button, then runs it modally and ends it by
 * OK, Escape and the close box in turn. Each way is a function handed to one parameterised test,
 * which queues it on a timer because exec() blocks until the box ends.
 */
#include "converter/ui/about_box.hpp"
#include "converter/ui/program_info.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(AboutBox, ShowsNameVersionIconAndLink) {
    ui::AboutBox box(QStringLiteral("About program"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About program"));
    EXPECT_EQ(box.version_label().text(), QStringLiteral("Folionic 1.31"));
    EXPECT_TRUE(box.link_label().text().contains(QString::fromLatin1(ui::web_site_address)));
    EXPECT_TRUE(box.link_label().text().contains(QStringLiteral("<a href=")));
    EXPECT_FALSE(box.windowIcon().isNull());
    EXPECT_TRUE(box.ok_button().isDefault());
}

struct EndCase {
    const char* name;
    std::function<void(ui::AboutBox&)> end;
};

class AboutBoxEnds : public testing::TestWithParam<EndCase> {};

TEST_P(AboutBoxEnds, Modally) {
    ui::AboutBox box(QStringLiteral("About program"));
    // A zero delay fires once exec() runs its event loop.
    QTimer::singleShot(0, &box, [&box] { GetParam().end(box); });
    QTimer::singleShot(5000, &box, [&box] { box.done(99); }); // a box that did not end
    // exec() returns the code given to done(), so 99 can only come from the timeout.
    EXPECT_NE(box.exec(), 99);
}

const EndCase end_cases[] = {
    {"Ok", [](ui::AboutBox& b) { QTest::mouseClick(&b.ok_button(), Qt::LeftButton); }},
    {"Escape", [](ui::AboutBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
    {"CloseBox", [](ui::AboutBox& b) { b.close(); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxEnds, testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
