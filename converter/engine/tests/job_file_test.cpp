/*
 * Tests the ini file that carries a list of image paths: writing it, reading it back, and the
 * number and text rules of the ini reader. The first part calls the plain writer and reader
 * functions, with a table of accepted and refused texts. The second part covers JobFile, which
 * makes a uniquely named file in a given folder and removes it when the object goes or a signal
 * ends the process, and which also clears old files of ended processes; those tests look at what
 * is left in a temporary folder.
 */
#include "converter/engine/ini_file.hpp"
#include "converter/engine/job_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

std::vector<std::string> numbered_paths(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/img/p" + std::to_string(i) + ".png");
    return paths;
}

TEST(JobFile, WritesEntriesInOrder) {
    TempDir dir;
    ASSERT_TRUE(write_job_file(dir / "tmp.ini", {"/a b/x.jpg", "rel.png"}));
    EXPECT_EQ(read_text(dir / "tmp.ini"), "[Device]\nDeviceName=X2Pdf\n"
                                          "[Document]\nName=Untitled\nResolution=300\n"
                                          "Orientation=1\nPaperSize=9\nPaperLength=2970\n"
                                          "PaperWidth=2100\n"
                                          "[Pages]\nCount=2\nFile0=/a b/x.jpg\nFile1=rel.png\n");
}

TEST(JobFile, RoundTrips) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
    };
    // 611 characters in all, well past the 299 that IniFile::read_text returns by default, so a
    // reader that kept that default would cut this path.
    const std::string long_path = "/" + std::string(600, 'p') + "/image.tif";
    const Case cases[] = {
        {"empty", {}},
        {"eleven", numbered_paths(11)},
        {"long_path_kept_whole", {long_path}},
        {"odd_characters", {"/x/a;b$(c)'d\"e.jpg", "/x/Grüße ü.png", "/x/=eq=.bmp"}},
        {"ten_thousand", numbered_paths(10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(write_job_file(dir / "tmp.ini", c.files));
        const auto job = read_job_file(dir / "tmp.ini");
        ASSERT_TRUE(job);
        EXPECT_EQ(job->files, c.files);
        EXPECT_EQ(job->page_count, static_cast<long>(c.files.size()));
        EXPECT_EQ(job->device_name, "X2Pdf");
    }
}

TEST(JobFile, KeysFromElevenPathsAreNumberedWithoutZeros) {
    TempDir dir;
    ASSERT_TRUE(write_job_file(dir / "tmp.ini", numbered_paths(11)));
    const std::string text = read_text(dir / "tmp.ini");
    EXPECT_NE(text.find("File10=/img/p10.png\n"), std::string::npos);
    EXPECT_EQ(text.find("File01"), std::string::npos);
}

// A second, shorter list does not clear the file: File0 is replaced and the count drops from 3 to
// 1, while File2 stays as a leftover. Readers must therefore go by Count and not by the keys they
// find.
TEST(JobFile, WriterUpdatesExistingFileKeys) {
    TempDir dir;
    ASSERT_TRUE(write_job_file(dir / "tmp.ini", numbered_paths(3)));
    ASSERT_TRUE(write_job_file(dir / "tmp.ini", {"/new.png"}));
    const auto job = read_job_file(dir / "tmp.ini");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->files, std::vector<std::string>{"/new.png"});
    EXPECT_NE(read_text(dir / "tmp.ini").find("File2=/img/p2.png"), std::string::npos);
}

TEST(JobFile, UnwritableTargetReportsFailure) {
    TempDir dir;
    EXPECT_FALSE(write_job_file(dir / "missing" / "tmp.ini", {"/a.png"}));
    std::filesystem::create_directory(dir / "isdir");
    EXPECT_FALSE(write_job_file(dir / "isdir", {"/a.png"}));
    EXPECT_FALSE(write_job_file("", {"/a.png"}));
}

// Ends inside [Document], so the paper lines that a row appends still belong to that section.
const char* const good_head = "[Device]\nDeviceName=X2Pdf\n[Document]\nName=U\n";

struct ReadCase {
    const char* name;
    std::string text;
    bool nt_family;
    bool accepted;
    std::vector<std::string> files;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class JobRead : public testing::TestWithParam<ReadCase> {};

TEST_P(JobRead, AcceptsOrRefuses) {
    const ReadCase& c = GetParam();
    TempDir dir;
    write_text(dir / "tmp.ini", c.text);
    const auto job = read_job_file(dir / "tmp.ini", c.nt_family);
    ASSERT_EQ(job.has_value(), c.accepted);
    if (job) {
        EXPECT_EQ(job->files, c.files);
    }
}

// Has to stay above nt_paper, which is built from it: these objects are initialised in the order
// of their definitions.
const std::string paper = "Resolution=300\nOrientation=1\nPaperSize=9\n";
const std::string nt_paper = paper + "PaperLength=2970\nPaperWidth=2100\n";

// What the rows pin down: Count must be there, and the keys File0 to Count - 1 must exist and hold
// text, so Count=2 with File0 alone is refused, while Count=-4 passes as a list of no pages.
// Resolution may be a word such as abc but not blank, and the value 123456 is refused. PaperLength
// and PaperWidth are required when nt_family is true and may both be missing when it is false.
INSTANTIATE_TEST_SUITE_P(
    Rules, JobRead,
    testing::Values(
        ReadCase{"complete",
                 good_head + nt_paper + "[Pages]\nCount=1\nFile0=/a.png\n",
                 true,
                 true,
                 {"/a.png"}},
        ReadCase{"count_larger_than_keys",
                 good_head + nt_paper + "[Pages]\nCount=2\nFile0=/a.png\n",
                 true,
                 false,
                 {}},
        ReadCase{
            "empty_page_key", good_head + nt_paper + "[Pages]\nCount=1\nFile0=\n", true, false, {}},
        ReadCase{"resolution_not_numeric",
                 good_head + std::string("Resolution=abc\nOrientation=1\nPaperSize=9\n"
                                         "PaperLength=1\nPaperWidth=1\n[Pages]\nCount=0\n"),
                 true,
                 true,
                 {}},
        ReadCase{"resolution_empty",
                 good_head + std::string("Resolution=\nOrientation=1\nPaperSize=9\n"
                                         "PaperLength=1\nPaperWidth=1\n[Pages]\nCount=0\n"),
                 true,
                 false,
                 {}},
        ReadCase{"resolution_is_marker",
                 good_head + std::string("Resolution=123456\nOrientation=1\nPaperSize=9\n"
                                         "PaperLength=1\nPaperWidth=1\n[Pages]\nCount=0\n"),
                 true,
                 false,
                 {}},
        ReadCase{"no_device", "[Document]\n" + nt_paper + "[Pages]\nCount=0\n", true, false, {}},
        ReadCase{"no_count", good_head + nt_paper, true, false, {}},
        ReadCase{"negative_count", good_head + nt_paper + "[Pages]\nCount=-4\n", true, true, {}},
        ReadCase{"huge_count_no_keys",
                 good_head + nt_paper + "[Pages]\nCount=2147483647\n",
                 true,
                 false,
                 {}},
        ReadCase{"paper_missing_nt", good_head + paper + "[Pages]\nCount=0\n", true, false, {}},
        ReadCase{"paper_missing_other_family",
                 good_head + paper + "[Pages]\nCount=0\n",
                 false,
                 true,
                 {}},
        ReadCase{"missing_file", "", true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, NumbersAndTexts) {
    TempDir dir;
    write_text(dir / "f.ini", "[S]\nn1=  -42xyz\nn2=+7\nn3=abc\nn4=99999999999999999999999\n"
                              "t=" +
                                  std::string(400, 'x') + "\n");
    const IniFile ini(dir / "f.ini");
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // the blanks and the xyz around -42 do no harm.
    EXPECT_EQ(ini.read_number("S", "n1", 5), -42);
    EXPECT_EQ(ini.read_number("S", "n2", 5), 7);
    // The default is for a missing key; a key whose text is no number gives 0, and one too large
    // for a long stops at LONG_MAX.
    EXPECT_EQ(ini.read_number("S", "n3", 5), 0);
    EXPECT_EQ(ini.read_number("S", "n4", 5), LONG_MAX);
    EXPECT_EQ(ini.read_number("S", "absent", 5), 5);
    // Without a limit argument the 400 characters are cut to 299; no_limit returns them whole.
    EXPECT_EQ(ini.read_text("S", "t").size(), 299u);
    EXPECT_EQ(ini.read_text("S", "t", {}, IniFile::no_limit).size(), 400u);
    EXPECT_EQ(ini.read_text("S", "absent", "dflt"), "dflt");
    const IniFile none("");
    EXPECT_EQ(none.read_text("S", "t", "dflt"), "");
    EXPECT_EQ(none.read_number("S", "n1", 9), 9);
}

// --- The owned job file of one conversion ---------------------------------------------------

std::vector<std::filesystem::path> entries_of(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

TEST(OwnedJobFile, EachHasItsOwnFileAndRemovesIt) {
    TempDir dir;
    std::string first_path;
    {
        const JobFile first({"/a/1.png", "/a/2.png"}, dir.path());
        const JobFile second({"/b/1.png"}, dir.path());
        first_path = first.path();
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(std::filesystem::path(first.path()).parent_path(), dir.path());
        EXPECT_EQ(std::filesystem::path(first.path()).extension(), ".ini");
        // The process id in the name is what lets a later job file tell whether the owner of a
        // leftover is still alive.
        EXPECT_NE(first.path().find("folionic-" + std::to_string(::getpid()) + "-"),
                  std::string::npos);
        const auto one = read_job_file(first.path());
        const auto two = read_job_file(second.path());
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->files, (std::vector<std::string>{"/a/1.png", "/a/2.png"}));
        EXPECT_EQ(two->files, std::vector<std::string>{"/b/1.png"});
        // Private to the user: the list names the user's files.
        struct stat status {};
        ASSERT_EQ(::stat(first.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(first_path));
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

// A list longer than the pieces the file is written in: every entry arrives in order, whole,
// and the file reads as the one the general writer makes of the same list.
TEST(OwnedJobFile, LongListIsWrittenWhole) {
    TempDir dir;
    std::vector<std::string> files;
    // Entries take about 50 bytes with their keys, so the 3000 of them make some 150 kB.
    for (int i = 0; i < 3000; ++i)
        files.push_back("/photos/a rather long folder name/" + std::to_string(i) + ".jpg");
    const JobFile job(files, dir.path());
    const auto read = read_job_file(job.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files, files);
    ASSERT_TRUE(write_job_file(dir / "general.ini", files));
    EXPECT_EQ(read_text(job.path()), read_text(dir / "general.ini"));
}

TEST(OwnedJobFile, UnwritableFolderSaysWhyAndLeavesNothing) {
    TempDir dir;
    try {
        const JobFile job({"/a.png"}, dir / "missing");
        ADD_FAILURE() << "made " << job.path();
    } catch (const JobFileError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("Cannot write the job file in " + (dir / "missing").string()),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("No such file or directory"), std::string::npos) << what;
    }
    // The missing folder was not created on the way, and no partial file was left beside it.
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(OwnedJobFile, AbandonedFilesOfEndedProcessesGoOthersStay) {
    TempDir dir;
    // A process that has ended, for the name of a file it left behind.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    // The waitpid that follows must stay ahead of the job file: until it is reaped, an ended child
    // keeps its pid as a zombie and would still look like a living process to kill(pid, 0).
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        std::string file;
        bool old;
        bool stays;
    };
    // A file goes when three things hold together: the name carries a pid, that process has ended,
    // and the file is old. Each of the other rows breaks one of them: a fresh file, the living
    // parent process, a name without a pid.
    const Case cases[] = {
        {"old_of_ended_process", "folionic-" + std::to_string(ended) + "-abcdef.ini", true, false},
        {"fresh_of_ended_process", "folionic-" + std::to_string(ended) + "-ghijkl.ini", false,
         true},
        {"old_of_living_process", "folionic-" + std::to_string(::getppid()) + "-mnopqr.ini", true,
         true},
        {"old_other_file", "folionic-notes.ini", true, true},
    };
    for (const Case& c : cases) {
        write_text(dir / c.file, "[Pages]\nCount=0\n");
        // Set after the write, which would otherwise bring the time back to now.
        if (c.old)
            std::filesystem::last_write_time(dir / c.file, old_time);
    }
    { const JobFile job({"/a.png"}, dir.path()); }
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / c.file), c.stays) << c.name;
}

// A process ended by a signal while it holds a job file leaves none behind, and still ends
// through that signal.
TEST(OwnedJobFile, SignalThatEndsTheProcessRemovesItsFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        // The child writes one byte into this pipe once both job files exist, so the signal cannot
        // arrive before there is something to remove.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            const JobFile first({"/a.png"}, dir.path());
            const JobFile second({"/b.png"}, dir.path());
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(2);
            // pause returns after a handled signal, so the loop keeps the child from running on
            // into the parent's half of the test.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own write end, so if the child dies without writing, read
        // returns 0 and the test fails instead of waiting forever.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(entries_of(dir.path()).size(), 2u);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // True when the signal itself killed the child. A handler that cleaned up and then called
        // _exit would give WIFEXITED instead, and the parent could not see what ended the process.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        // A process killed by a signal runs no destructors, so the files must have been removed
        // while the signal was being handled.
        EXPECT_TRUE(entries_of(dir.path()).empty());
    }
}

} // namespace
