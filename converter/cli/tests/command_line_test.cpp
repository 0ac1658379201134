#include "converter/cli/command_line.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace cli;
using cli_testing::Arguments;
using cli_testing::make_tree;
using cli_testing::under;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    std::vector<std::string> files; // relative to the working folder
    OutputMode mode = all_in_one;
    const char* output = "";
    bool bookmarks = false;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseCommandLine : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override {
        make_tree(dir.path(), {"a.jpg", "b.jpg", "notes.txt", "photos/p1.jpg", "photos/p10.jpg",
                               "photos/p2.jpg", "photos/sub/s.tif", "photos/Zed/z.png"});
        write_text(dir / "list.txt", "b.jpg\r\na.jpg\r\n");
    }
    TempDir dir;
};

TEST_P(ParseCommandLine, FillsTheRecordInCommandLineOrder) {
    const ParseCase& c = GetParam();
    Arguments arguments(c.arguments);
    CommandLineOptions options;
    EXPECT_EQ(parse_command_line(arguments.argc(), arguments.argv(), options, dir.path().string()),
              c.accepted);
    if (!c.accepted) {
        // A refused command line leaves the record as it was made.
        EXPECT_TRUE(options.files.empty());
        EXPECT_TRUE(options.output.empty());
        EXPECT_EQ(options.mode, all_in_one);
        EXPECT_FALSE(options.bookmarks);
        return;
    }
    EXPECT_EQ(options.files, under(dir.path(), c.files));
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.bookmarks, c.bookmarks);
}

const std::vector<std::string> photos_recursive = {
    "photos/p1.jpg", "photos/p2.jpg", "photos/p10.jpg", "photos/sub/s.tif", "photos/Zed/z.png"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const ParseCase parse_cases[] = {
    {"three_arguments", {"-o", "out.pdf", "a.jpg"}, true, {"a.jpg"}, all_in_one, "out.pdf"},
    {"joined_output_makes_only_two", {"-oout.pdf", "a.jpg"}, false, {}},
    {"one_argument", {"a.jpg"}, false, {}},
    {"upper_case_short_forms",
     {"-O", "out", "-B", "-E", "a.jpg"},
     true,
     {"a.jpg"},
     one_per_file,
     "out",
     true},
    {"upper_case_directory_mode",
     {"-D", "-O", "out", "a.jpg"},
     true,
     {"a.jpg"},
     one_per_dir,
     "out"},
    {"output_twice", {"-o", "x", "-o", "y", "a.jpg"}, false, {}},
    {"switch_twice", {"-b", "-B", "-o", "x", "a.jpg"}, false, {}},
    {"short_help_is_unknown", {"-?", "-o", "x", "a.jpg"}, false, {}},
    {"long_help", {"--help", "-o", "x", "a.jpg"}, false, {}},
    {"unknown_switch", {"-x", "-o", "x", "a.jpg"}, false, {}},
    {"missing_value", {"a.jpg", "b.jpg", "-r"}, false, {}},
    {"opposite_switches_before_output", {"-d", "-e", "a.jpg"}, false, {}},
    {"output_missing", {"-b", "a.jpg", "b.jpg"}, false, {}},
    {"files_and_search_in_typed_order",
     {"a.jpg", "-r", "photos", "b.jpg", "-o", "out"},
     true,
     joined({{"a.jpg"}, photos_recursive, {"b.jpg"}}),
     all_in_one,
     "out"},
    {"switches_anywhere",
     {"b.jpg", "-o", "out", "-b", "a.jpg", "-d"},
     true,
     {"b.jpg", "a.jpg"},
     one_per_dir,
     "out",
     true},
    {"duplicate_input_once_at_first_place",
     {"a.jpg", "b.jpg", "a.jpg", "-o", "out"},
     true,
     {"a.jpg", "b.jpg"},
     all_in_one,
     "out"},
    {"input_and_recurse_value_searches_only",
     {"photos", "a.jpg", "-r", "photos", "-o", "out"},
     true,
     joined({photos_recursive, {"a.jpg"}}),
     all_in_one,
     "out"},
    {"list_tag_replaces_the_others",
     {"list.txt", "-r", "list.txt", "-@", "list.txt", "-o", "out"},
     true,
     {"b.jpg", "a.jpg"},
     all_in_one,
     "out"},
    {"long_list_switch",
     {"--from", "list.txt", "-o", "out"},
     true,
     {"b.jpg", "a.jpg"},
     all_in_one,
     "out"},
    {"joined_recurse_value_counts_where_it_stands",
     {"a.jpg", "-rphotos", "b.jpg", "-o", "out"},
     true,
     joined({{"a.jpg"}, photos_recursive, {"b.jpg"}}),
     all_in_one,
     "out"},
    {"joined_long_values",
     {"--from=list.txt", "--recurse=photos", "--output=out"},
     true,
     joined({{"b.jpg", "a.jpg"}, photos_recursive}),
     all_in_one,
     "out"},
    {"joined_value_in_a_cluster",
     {"a.jpg", "-b@list.txt", "-o", "out"},
     true,
     {"a.jpg", "b.jpg", "a.jpg"},
     all_in_one,
     "out",
     true},
    {"abbreviated_long_names",
     {"--rec", "photos", "--boolm", "--out=o"},
     true,
     photos_recursive,
     all_in_one,
     "o",
     true},
    {"value_of_output_is_no_input", {"-o", "a.jpg", "b.jpg"}, true, {"b.jpg"}, all_in_one, "a.jpg"},
    {"after_double_dash_everything_is_input",
     {"-o", "out", "--", "-b.jpg"},
     true,
     {"-b.jpg"},
     all_in_one,
     "out"},
    {"nothing_to_convert_still_accepted",
     {"-b", "-o", "out.pdf"},
     true,
     {},
     all_in_one,
     "out.pdf",
     true},
    {"texts_stay_texts",
     {"-o", "o", "$(touch pwned).jpg", "a;b.jpg", "with space.jpg", "qu\"ote.jpg",
      "\xC3\xBCnicode.png", "new\nline.jpg"},
     true,
     {"$(touch pwned).jpg", "a;b.jpg", "with space.jpg", "qu\"ote.jpg", "\xC3\xBCnicode.png"},
     all_in_one,
     "o"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine, testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCommandLineFields, CopiesEveryValue) {
    Arguments arguments(
        {"-p", "pre_", "-s", "Office scans", "-a", "-w", "-b", "-e", "-o", "out dir", "a.jpg"});
    CommandLineOptions options;
    ASSERT_TRUE(
        parse_command_line(arguments.argc(), arguments.argv(), options, "/home/user/scans"));
    EXPECT_EQ(options.prefix, "pre_");
    EXPECT_EQ(options.profile, "Office scans");
    EXPECT_TRUE(options.open_result);
    EXPECT_TRUE(options.progress_window);
    EXPECT_TRUE(options.bookmarks);
    EXPECT_EQ(options.mode, one_per_file);
    EXPECT_EQ(options.output, "out dir");
    EXPECT_EQ(options.files, std::vector<std::string>{"/home/user/scans/a.jpg"});
}

TEST(ParseCommandLineFields, LeavesTheCallersVectorAsItWas) {
    Arguments arguments({"a.jpg", "-o", "out", "b.jpg", "-b"});
    std::vector<std::string> before(arguments.argv(), arguments.argv() + arguments.argc());
    CommandLineOptions options;
    ASSERT_TRUE(
        parse_command_line(arguments.argc(), arguments.argv(), options, "/home/user/scans"));
    EXPECT_EQ(std::vector<std::string>(arguments.argv(), arguments.argv() + arguments.argc()),
              before);
}

} // namespace
