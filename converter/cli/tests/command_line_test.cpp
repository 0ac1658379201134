/*
 * Runs the command-line parser on sample argument lists and compares the record it fills with the
 * expected one. A table of cases drives one parameterized test: the fixture builds a small file
 * tree, the body parses a row's arguments against that folder, and the row states the result, the
 * files in order, the mode, the output path and the bookmark switch. Separate tests cover what the
 * table has no column for: the remaining fields, the caller's argv and the count of skipped
 * inputs. They pass a working directory too, so the expected paths do not depend on where the test
 * program was started.
 */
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

constexpr ParseResult convert = ParseResult::convert;
constexpr ParseResult refused = ParseResult::refused;
constexpr ParseResult done = ParseResult::done;

// One row of the table, filled as an aggregate, so the order of the members is the order of the
// values in each row.
struct ParseCase {
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    ParseResult result;
    std::vector<std::string> files; // relative to the working folder
    // This member and the ones after it have defaults, so rows that expect a refusal or an
    // answered --help stop after their empty file list.
    OutputMode mode = all_in_one;
    const char* output = ""; // relative to the working folder, unless absolute
    bool bookmarks = false;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages; without it a failing case would show up as a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest makes a new fixture object for each case, so each row works on a tree of its own.
class ParseCommandLine : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override {
        // The names are chosen for the cases: p10 beside p2 tells numeric from plain text order,
        // old.pdf is a file while folder.pdf is a folder, and notes.txt is an existing file that
        // cannot serve as an output folder.
        make_tree(dir.path(), {"a.jpg", "b.jpg", "notes.txt", "photos/p1.jpg", "photos/p10.jpg",
                               "photos/p2.jpg", "photos/sub/s.tif", "photos/Zed/z.png", "old.pdf",
                               "folder.pdf/keep.txt"});
        // The lines end in CRLF and b.jpg stands before a.jpg, so the expected "b.jpg, a.jpg"
        // shows that the carriage return is dropped and that the list's own order is kept.
        write_text(dir / "list.txt", "b.jpg\r\na.jpg\r\n");
    }
    TempDir dir;
};

TEST_P(ParseCommandLine, FillsTheRecordInCommandLineOrder) {
    const ParseCase& c = GetParam();
    Arguments arguments(c.arguments);
    // The parser requires an empty record, so each case starts with a new one.
    CommandLineOptions options;
    testing::internal::CaptureStdout(); // what --help and --version print
    EXPECT_EQ(parse_command_line(arguments.argc(), arguments.argv(), options, dir.path().string()),
              c.result);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Compares two truth values: text on standard output is required for done and forbidden for
    // convert and refused, whose messages belong elsewhere.
    EXPECT_EQ(printed.empty(), c.result != done) << printed;
    // This branch takes the done rows as well as the refused ones.
    if (c.result != convert) {
        // A refused command line leaves the record as it was made.
        EXPECT_TRUE(options.files.empty());
        EXPECT_TRUE(options.output.empty());
        EXPECT_EQ(options.mode, all_in_one);
        EXPECT_FALSE(options.bookmarks);
        return;
    }
    // Compares whole vectors, so a wrong order, a missing file or an extra duplicate fails the
    // case.
    EXPECT_EQ(options.files, under(dir.path(), c.files));
    EXPECT_EQ(options.mode, c.mode);
    const std::string output = c.output;
    // A relative expectation such as "sub/book.pdf" gets the temporary folder in front;
    // "/srv/out.pdf" is compared as it stands. A trailing slash, as in "new.pdf/", must survive.
    EXPECT_EQ(options.output,
              output.starts_with("/") ? output : dir.path().string() + "/" + output);
    EXPECT_EQ(options.bookmarks, c.bookmarks);
}

// The order a recursive search of photos must give: numbers by value, so p2 comes before p10; a
// folder's own files before its subfolders; and sub before Zed, which a plain byte order would
// reverse. It must stay above the table, whose rows copy it while they are initialized.
const std::vector<std::string> photos_recursive = {
    "photos/p1.jpg", "photos/p2.jpg", "photos/p10.jpg", "photos/sub/s.tif", "photos/Zed/z.png"};

// Appends the lists one after another and keeps duplicates, so a row can place a search result
// between single files.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const ParseCase parse_cases[] = {
    {"three_arguments", {"-o", "out.pdf", "a.jpg"}, convert, {"a.jpg"}, all_in_one, "out.pdf"},
    {"joined_output_is_enough", {"-oout.pdf", "a.jpg"}, convert, {"a.jpg"}, all_in_one, "out.pdf"},
    {"one_argument", {"a.jpg"}, refused, {}},
    {"absolute_output_stays",
     {"-o", "/srv/out.pdf", "a.jpg"},
     convert,
     {"a.jpg"},
     all_in_one,
     "/srv/out.pdf"},
    {"output_dot_components_go",
     {"-o", "./sub/./book.pdf", "a.jpg"},
     convert,
     {"a.jpg"},
     all_in_one,
     "sub/book.pdf"},
    {"output_standard_output", {"-o", "-", "a.jpg"}, refused, {}},
    {"output_empty", {"-o", "", "a.jpg"}, refused, {}},
    {"per_image_into_a_pdf_name", {"-e", "-o", "name.pdf", "a.jpg"}, refused, {}},
    {"per_image_into_a_pdf_name_in_capitals", {"-e", "-o", "NAME.PDF", "a.jpg"}, refused, {}},
    {"per_folder_into_an_existing_file", {"-d", "-o", "notes.txt", "a.jpg"}, refused, {}},
    {"per_image_into_an_existing_pdf", {"-e", "-o", "old.pdf", "a.jpg"}, refused, {}},
    {"per_image_into_a_folder_named_pdf",
     {"-e", "-o", "folder.pdf", "a.jpg"},
     convert,
     {"a.jpg"},
     one_per_file,
     "folder.pdf"},
    {"per_image_into_a_new_pdf_named_folder",
     {"-e", "-o", "new.pdf/", "a.jpg"},
     convert,
     {"a.jpg"},
     one_per_file,
     "new.pdf/"},
    {"prefix_climbing_out", {"-e", "-o", "out", "-p", "../x_", "a.jpg"}, refused, {}},
    {"prefix_into_a_folder", {"-o", "out.pdf", "-p", "sub/x_", "a.jpg"}, refused, {}},
    {"prefix_parent", {"-e", "-o", "out", "-p", "..", "a.jpg"}, refused, {}},
    {"prefix_with_dots",
     {"-e", "-o", "out", "-p", "..x_", "a.jpg"},
     convert,
     {"a.jpg"},
     one_per_file,
     "out"},
    {"upper_case_short_forms",
     {"-O", "out", "-B", "-E", "a.jpg"},
     convert,
     {"a.jpg"},
     one_per_file,
     "out",
     true},
    {"upper_case_directory_mode",
     {"-D", "-O", "out", "a.jpg"},
     convert,
     {"a.jpg"},
     one_per_dir,
     "out"},
    {"output_twice", {"-o", "x", "-o", "y", "a.jpg"}, refused, {}},
    {"switch_twice", {"-b", "-B", "-o", "x", "a.jpg"}, refused, {}},
    {"short_help", {"-?", "-o", "x", "a.jpg"}, done, {}},
    {"long_help", {"--help", "-o", "x", "a.jpg"}, done, {}},
    {"help_alone", {"--help"}, done, {}},
    {"help_beside_an_unknown_switch", {"--frobnicate", "--help"}, done, {}},
    {"version", {"--version"}, done, {}},
    {"unknown_switch", {"-x", "-o", "x", "a.jpg"}, refused, {}},
    {"unknown_long_switch", {"--frobnicate", "-o", "x", "a.jpg"}, refused, {}},
    {"missing_value", {"a.jpg", "b.jpg", "-r"}, refused, {}},
    {"opposite_switches_before_output", {"-d", "-e", "a.jpg"}, refused, {}},
    {"output_missing", {"-b", "a.jpg", "b.jpg"}, refused, {}},
    {"files_and_search_in_typed_order",
     {"a.jpg", "-r", "photos", "b.jpg", "-o", "out"},
     convert,
     joined({{"a.jpg"}, photos_recursive, {"b.jpg"}}),
     all_in_one,
     "out"},
    {"switches_anywhere",
     {"b.jpg", "-o", "out", "-b", "a.jpg", "-d"},
     convert,
     {"b.jpg", "a.jpg"},
     one_per_dir,
     "out",
     true},
    {"duplicate_input_once_at_first_place",
     {"a.jpg", "b.jpg", "a.jpg", "-o", "out"},
     convert,
     {"a.jpg", "b.jpg"},
     all_in_one,
     "out"},
    {"duplicates_keep_the_order_typed_not_sorted",
     {"b.jpg", "photos/p10.jpg", "b.jpg", "a.jpg", "photos/p10.jpg", "a.jpg", "-o", "out"},
     convert,
     {"b.jpg", "photos/p10.jpg", "a.jpg"},
     all_in_one,
     "out"},
    // Four values of -r and -@ among seven arguments: the parser has room for each.
    {"every_argument_a_switch_value",
     {"-@list.txt", "-r", "photos/sub", "--from=list.txt", "-Rphotos/Zed", "-o", "out"},
     convert,
     {"b.jpg", "a.jpg", "photos/sub/s.tif", "b.jpg", "a.jpg", "photos/Zed/z.png"},
     all_in_one,
     "out"},
    {"input_and_recurse_value_searches_only",
     {"photos", "a.jpg", "-r", "photos", "-o", "out"},
     convert,
     joined({photos_recursive, {"a.jpg"}}),
     all_in_one,
     "out"},
    {"list_tag_replaces_the_others",
     {"list.txt", "-r", "list.txt", "-@", "list.txt", "-o", "out"},
     convert,
     {"b.jpg", "a.jpg"},
     all_in_one,
     "out"},
    {"long_list_switch",
     {"--from", "list.txt", "-o", "out"},
     convert,
     {"b.jpg", "a.jpg"},
     all_in_one,
     "out"},
    {"joined_recurse_value_counts_where_it_stands",
     {"a.jpg", "-rphotos", "b.jpg", "-o", "out"},
     convert,
     joined({{"a.jpg"}, photos_recursive, {"b.jpg"}}),
     all_in_one,
     "out"},
    {"joined_long_values",
     {"--from=list.txt", "--recurse=photos", "--output=out"},
     convert,
     joined({{"b.jpg", "a.jpg"}, photos_recursive}),
     all_in_one,
     "out"},
    {"joined_value_in_a_cluster",
     {"a.jpg", "-b@list.txt", "-o", "out"},
     convert,
     {"a.jpg", "b.jpg", "a.jpg"},
     all_in_one,
     "out",
     true},
    {"abbreviated_long_names",
     {"--rec", "photos", "--boolm", "--out=o"},
     convert,
     photos_recursive,
     all_in_one,
     "o",
     true},
    {"value_of_output_is_no_input",
     {"-o", "a.jpg", "b.jpg"},
     convert,
     {"b.jpg"},
     all_in_one,
     "a.jpg"},
    {"after_double_dash_everything_is_input",
     {"-o", "out", "--", "-b.jpg"},
     convert,
     {"-b.jpg"},
     all_in_one,
     "out"},
    {"nothing_to_convert_still_accepted",
     {"-b", "-o", "out.pdf"},
     convert,
     {},
     all_in_one,
     "out.pdf",
     true},
    {"texts_stay_texts",
     {"-o", "o", "$(touch pwned).jpg", "a;b.jpg", "with space.jpg", "qu\"ote.jpg",
      "\xC3\xBCnicode.png", "new\nline.jpg"},
     convert,
     {"$(touch pwned).jpg", "a;b.jpg", "with space.jpg", "qu\"ote.jpg", "\xC3\xBCnicode.png"},
     all_in_one,
     "o"},
};

// The last argument names each test after its row instead of its index, so one case can be picked
// with a filter and inserting a row renames no other.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine, testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the fields the table leaves out. Values with a space must arrive whole, and the working
// directory is only a text here, put in front of the relative output and input.
TEST(ParseCommandLineFields, CopiesEveryValue) {
    Arguments arguments(
        {"-p", "pre_", "-s", "Office scans", "-a", "-w", "-b", "-e", "-o", "out dir", "a.jpg"});
    CommandLineOptions options;
    // Stops the test on a refusal, since the checks below would then only compare an empty record.
    ASSERT_EQ(parse_command_line(arguments.argc(), arguments.argv(), options, "/home/user/scans"),
              ParseResult::convert);
    EXPECT_EQ(options.prefix, "pre_");
    EXPECT_EQ(options.profile, "Office scans");
    EXPECT_TRUE(options.open_result);
    EXPECT_TRUE(options.progress_window);
    EXPECT_TRUE(options.bookmarks);
    EXPECT_EQ(options.mode, one_per_file);
    EXPECT_EQ(options.output, "/home/user/scans/out dir");
    EXPECT_EQ(options.files, std::vector<std::string>{"/home/user/scans/a.jpg"});
}

// Switches and inputs are mixed on purpose: a parser that moves inputs behind the switches, as GNU
// getopt does by default, would change this argv.
TEST(ParseCommandLineFields, LeavesTheCallersVectorAsItWas) {
    Arguments arguments({"a.jpg", "-o", "out", "b.jpg", "-b"});
    // Copies the texts and not just the pointers, so both a reordered argv and a string edited in
    // place would be noticed.
    std::vector<std::string> before(arguments.argv(), arguments.argv() + arguments.argc());
    CommandLineOptions options;
    ASSERT_EQ(parse_command_line(arguments.argc(), arguments.argv(), options, "/home/user/scans"),
              ParseResult::convert);
    EXPECT_EQ(std::vector<std::string>(arguments.argv(), arguments.argv() + arguments.argc()),
              before);
}

// Skipped inputs do not refuse the command line: the result stays convert with the one usable
// file. The count matters later, because run_unattended turns any value above zero into
// exit_not_all_converted even when the conversion itself succeeds.
TEST(ParseCommandLineFields, CountsInputsSkippedWithAReason) {
    TempDir dir;
    make_tree(dir.path(), {"a.jpg"});
    Arguments arguments(
        {"-o", "out.pdf", "new\nline.jpg", "-@", "missing.txt", "a.jpg", "notes.txt"});
    CommandLineOptions options;
    ASSERT_EQ(parse_command_line(arguments.argc(), arguments.argv(), options, dir.path().string()),
              ParseResult::convert);
    EXPECT_EQ(options.files, std::vector<std::string>{(dir / "a.jpg").string()});
    // The line break and the unreadable list; a file of another type is no image to skip.
    EXPECT_EQ(options.skipped_inputs, 2u);
}

} // namespace
