#include "converter/ui/file_list.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::FileList;

// QAbstractItemModelTester over a list, reporting its findings as test failures. Its checks
// that the row after an inserted or removed block shows what it showed before ("c.next",
// "c.last") do not hold for a position column by design, so those are left out.
class ModelChecker {
public:
    explicit ModelChecker(FileList& list)
        : tester_(&list, QAbstractItemModelTester::FailureReportingMode::Warning) {
        failures().clear();
        previous_ = qInstallMessageHandler(&ModelChecker::record);
    }
    ~ModelChecker() {
        qInstallMessageHandler(previous_);
        for (const std::string& failure : failures())
            ADD_FAILURE() << failure;
    }

private:
    static std::vector<std::string>& failures() {
        static std::vector<std::string> list;
        return list;
    }
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("FAIL!") && !message.contains("c.next") && !message.contains("c.last"))
            failures().push_back(message.toStdString());
    }

    QAbstractItemModelTester tester_;
    QtMessageHandler previous_ = nullptr;
};

std::vector<std::string> names(int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back("/pics/" + std::to_string(i) + ".png");
    return out;
}

std::vector<std::string> numbers_shown(const FileList& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.rowCount(); ++row)
        out.push_back(list.data(list.index(row, FileList::number_column)).toString().toStdString());
    return out;
}

class FileListTest : public testing::Test {
protected:
    FileList list;
    ModelChecker checker{list};
};

TEST_F(FileListTest, ShowsPositionCentredAndFullPath) {
    list.append_path("/pics/a.png");
    list.append_path("/pics/b.png");
    EXPECT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), "#");
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), "File");
    EXPECT_EQ(list.data(list.index(1, 0)).toString(), "2");
    EXPECT_EQ(list.data(list.index(1, 1)).toString(), "/pics/b.png");
    EXPECT_EQ(list.data(list.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

TEST_F(FileListTest, DuplicatesAreExactAndCaseSensitive) {
    EXPECT_TRUE(list.append_path("/pics/Photo.png"));
    EXPECT_FALSE(list.append_path("/pics/Photo.png"));
    EXPECT_TRUE(list.append_path("/pics/photo.png"));
    EXPECT_TRUE(list.append_path("/Pics/Photo.png"));
    EXPECT_EQ(list.size(), 3u);
    // A batch drops what is listed already and repeats inside itself.
    EXPECT_EQ(list.append_paths({"/pics/photo.png", "/pics/new.png", "/pics/new.png"}), 1u);
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/pics/Photo.png", "/pics/photo.png",
                                                      "/Pics/Photo.png", "/pics/new.png"}));
    // A removed path may come again.
    list.remove_rows({0});
    EXPECT_TRUE(list.append_path("/pics/Photo.png"));
}

TEST_F(FileListTest, BatchIsAnnouncedOnce) {
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(list.append_paths(names(1000)), 1000u);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list.rowCount(), 1000);
}

struct MoveCase {
    const char* name;
    int from;
    int to;
    int moved_to;
    std::vector<int> order; // the original 1-based numbers, in the new order
};

class FileListMove : public testing::TestWithParam<MoveCase> {};

TEST_P(FileListMove, FollowsTheDropRules) {
    const MoveCase& c = GetParam();
    FileList list;
    ModelChecker checker(list);
    list.append_paths(names(5));
    EXPECT_EQ(list.move_item(c.from, c.to), c.moved_to);
    std::vector<std::string> want;
    for (const int n : c.order)
        want.push_back("/pics/" + std::to_string(n) + ".png");
    EXPECT_EQ(list.paths(), want);
    EXPECT_EQ(numbers_shown(list), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

const MoveCase move_cases[] = {
    {"ThirdOntoFirst", 2, 0, 0, {3, 1, 2, 4, 5}},   {"FirstOntoThird", 0, 2, 1, {2, 1, 3, 4, 5}},
    {"SecondBelowLast", 1, 5, 4, {1, 3, 4, 5, 2}},  {"LastBelowLast", 4, 5, -1, {1, 2, 3, 4, 5}},
    {"OntoItself", 2, 2, -1, {1, 2, 3, 4, 5}},      {"OntoNextOne", 2, 3, -1, {1, 2, 3, 4, 5}},
    {"FourthOntoSecond", 3, 1, 1, {1, 4, 2, 3, 5}}, {"FromOutside", 7, 0, -1, {1, 2, 3, 4, 5}},
    {"ToOutside", 0, 6, -1, {1, 2, 3, 4, 5}},       {"Negative", -1, 2, -1, {1, 2, 3, 4, 5}},
};
INSTANTIATE_TEST_SUITE_P(Drops, FileListMove, testing::ValuesIn(move_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileListTest, RemovingFromTheMiddleRenumbers) {
    list.append_paths(names(7));
    list.remove_rows({4, 2, 3, 3, 99, -1});
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/pics/1.png", "/pics/2.png", "/pics/6.png",
                                                      "/pics/7.png"}));
    EXPECT_EQ(numbers_shown(list), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(FileListTest, RemovingManyScatteredRows) {
    list.append_paths(names(1000));
    std::vector<int> odd;
    for (int row = 1; row < 1000; row += 2)
        odd.push_back(row);
    list.remove_rows(odd);
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.path(0), "/pics/1.png");
    EXPECT_EQ(list.path(499), "/pics/999.png");
    EXPECT_FALSE(list.contains("/pics/2.png"));
    EXPECT_TRUE(list.append_path("/pics/2.png"));
}

TEST_F(FileListTest, FoldersAreComparedExactly) {
    EXPECT_FALSE(list.has_several_folders());
    list.append_path("/pics/a.png");
    list.append_path("/pics/b.png");
    EXPECT_FALSE(list.has_several_folders());
    list.append_path("/Pics/c.png");
    EXPECT_TRUE(list.has_several_folders());
    list.remove_rows({2});
    EXPECT_FALSE(list.has_several_folders());
    list.append_path("/pics/sub/d.png");
    EXPECT_TRUE(list.has_several_folders());
    list.move_item(2, 0); // the order does not matter, only whether folders differ
    EXPECT_TRUE(list.has_several_folders());
    list.clear();
    EXPECT_FALSE(list.has_several_folders());
    EXPECT_TRUE(list.empty());
}

TEST_F(FileListTest, KeepsBytesThatAreNotUtf8) {
    const std::string name = "/pics/caf\xe9.png";
    EXPECT_TRUE(list.append_path(name));
    EXPECT_EQ(list.path(0), name);
    EXPECT_FALSE(list.data(list.index(0, 1)).toString().isEmpty());
}

} // namespace
