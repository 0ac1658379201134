// The target file is replaced only by a complete document: Abort, write failures (a full disk,
// a file-size limit), an unwritable target, a crash and a component destroyed mid-document
// all leave the old file as it was and nothing else behind.

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::Status;
namespace fs = std::filesystem;

// Tries to spoil the writing of a PDF in different ways and checks what is left on disk. The
// fixture puts an older file at the target path, a test then aborts, destroys, crashes or starves
// a document aimed at it, and the folder listing must show the old content with no stray file
// beside it. Cases that would harm the test process itself run in a forked child, which sends its
// findings back as text through a pipe. Other tests cover successful replacement and targets that
// cannot be created.
const std::string old_content = "%PDF-1.3 an older document that must survive\n";

// An image that Flate cannot shrink much: about 360 KB in the file.
const imaging::Bitmap& noisy_image() {
    // Built once on first use and shared by reference. The pixels depend on x and y alone, so they
    // are the same in every run. At 400 * 300 * 3 = 360,000 bytes, one image already exceeds both
    // the 64 KB limit and the 128 KB file system used below.
    static const imaging::Bitmap image = rgb_bitmap(400, 300, [](int x, int y) {
        // The largest sum is about 34 million and fits an int. The shifts that follow work on an
        // unsigned value, where bits pushed out at the top are simply lost.
        std::uint32_t v = static_cast<std::uint32_t>(x * 7919 + y * 104729);
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        return Colour{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16)};
    });
    return image;
}

// Runs `body` in a child process and returns what it reported (or how it died).
std::string in_child(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        // After the body the child leaves through _exit, so it does not run the rest of the test
        // program or destroy the parent's fixture, whose folder both processes see.
        const std::string report = body();
        (void)!::write(pipe_ends[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string report;
    char buffer[256];
    ssize_t n = 0;
    // Reads until end of file, which comes once no process holds the write end; hence the parent
    // closes its own copy first. Reading before waitpid also keeps a child with a long report from
    // blocking on a full pipe.
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only death by signal is turned into a message. The exit code is ignored, so a child that
    // calls _exit itself yields an empty report.
    if (!WIFEXITED(status))
        return "child died with signal " + std::to_string(WTERMSIG(status));
    return report;
}

// Writes a document of a few pages of the noisy image; reports the first failed call and the
// statuses of the calls after it.
std::string write_until_failure(const fs::path& target) {
    auto document = pdf::create_pdf_document();
    std::string first_failure;
    // Keeps the first failure only, since later calls fail as a consequence of it. The status is
    // passed through so that a call can be noted and tested in one expression.
    auto note = [&](const char* call, Status status) {
        if (pdf::failed(status) && first_failure.empty())
            first_failure = std::string(pdf::status_name(status)) + " (" + call + ")";
        return status;
    };
    note("SetFileName", document->SetFileName(target.string()));
    note("BeginDoc", document->BeginDoc());
    for (int page = 0; page < 3 && first_failure.empty(); ++page) {
        if (page > 0)
            note("NewPage", document->NewPage());
        note("SetPageWidth", document->SetPageWidth(400));
        note("SetPageHeight", document->SetPageHeight(300));
        int id = 0;
        // The id is meaningful only after success, so the image is shown only then.
        if (note("AddImageFromBitmap", document->AddImageFromBitmap(noisy_image(), 0, id)) ==
            Status::ok)
            note("ShowImage", document->ShowImage(id, 0, 0, 400, 300, 0));
    }
    // Not passed through note, because it probes the state after the failure. EndDoc is noted, so
    // an error that first appears there still counts as the first failure.
    const Status later = document->NewPage();
    const Status end = note("EndDoc", document->EndDoc());
    const Status abort = document->Abort();
    return first_failure + "; then NewPage: " + pdf::status_name(later) +
           "; EndDoc: " + pdf::status_name(end) + "; Abort: " + pdf::status_name(abort);
}

class FileSafety : public testing::Test {
protected:
    // Does not ask for the PDF tools, so these tests also run on machines without them.
    void SetUp() override {
        target_ = folder_ / "book.pdf";
        write_text(target_, old_content);
    }
    void write_text(const fs::path& file, const std::string& text) {
        testing_support::write_text(file, text);
    }
    // The old file is there as it was, and nothing else.
    void expect_old_file_alone() {
        EXPECT_EQ(read_file(target_), old_content);
        EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"book.pdf"});
    }

    testing_support::TempDir folder_;
    fs::path target_;
};

TEST_F(FileSafety, AbortKeepsTheOlderFileAndTheComponentGoesOn) {
    auto document = pdf::create_pdf_document();
    ASSERT_EQ(document->SetFileName(target_.string()), Status::ok);
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    ASSERT_EQ(document->SetPageWidth(400), Status::ok);
    ASSERT_EQ(document->SetPageHeight(300), Status::ok);
    int id = 0;
    ASSERT_EQ(document->AddImageFromBitmap(noisy_image(), 0, id), Status::ok);
    // By now the document holds a large image and a second page, so Abort has real work to
    // discard.
    ASSERT_EQ(document->NewPage(), Status::ok);
    ASSERT_EQ(document->Abort(), Status::ok);
    expect_old_file_alone();

    // The next document replaces the old file.
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    ASSERT_EQ(document->EndDoc(), Status::ok);
    EXPECT_NE(read_file(target_), old_content);
    EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"book.pdf"});
    // Just this last check needs the tools, so their absence does not skip the test.
    if (readers_available()) {
        EXPECT_TRUE(qpdf_check(target_).clean);
    }
}

TEST_F(FileSafety, ComponentDestroyedMidDocumentKeepsTheOlderFile) {
    auto document = pdf::create_pdf_document();
    ASSERT_EQ(document->SetFileName(target_.string()), Status::ok);
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    ASSERT_EQ(document->SetPageWidth(10), Status::ok);
    ASSERT_EQ(document->SetPageHeight(10), Status::ok);
    ASSERT_EQ(document->NewPage(), Status::ok);
    // Destroys the component with the document still open, without EndDoc or Abort. Its destructor
    // has to do the cleaning up.
    document.reset();
    expect_old_file_alone();
}

TEST_F(FileSafety, EndDocReplacesTheOldFileKeepingItsPermissions) {
    // A file created anew would get its mode from the creating call and the umask, so the unusual
    // 0640 shows whether the old permissions were carried over.
    ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
    ASSERT_EQ(write_image_document(target_, noisy_image(), 0, 72), Status::ok);
    struct stat written {};
    ASSERT_EQ(::stat(target_.c_str(), &written), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"book.pdf"});
}

TEST_F(FileSafety, LinkToTheTargetStaysALink) {
    const fs::path link = folder_ / "link.pdf";
    // The link text is relative and is resolved from the link's own folder, so it points at the
    // old file.
    fs::create_symlink("book.pdf", link);
    ASSERT_EQ(write_image_document(link, noisy_image(), 0, 72), Status::ok);
    // Renaming a new file over the link's path would replace the link itself, so the writer has to
    // follow it to the real target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target_).substr(0, 5), "%PDF-");
    EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"book.pdf", "link.pdf"}));
}

TEST_F(FileSafety, CrashMidDocumentLeavesNoTemporaryFile) {
    // Unnamed temporary files need O_TMPFILE in this folder.
    const int probe = ::open(folder_.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the temporary folder's file system has no O_TMPFILE";
    ::close(probe);
    // Statuses go unchecked here because the child ends before it can report. An unnamed file is
    // released by the kernel when the process ends, which is why no cleanup code is needed.
    const std::string report = in_child([&] {
        auto document = pdf::create_pdf_document();
        document->SetFileName(target_.string());
        document->BeginDoc();
        document->SetPageWidth(400);
        document->SetPageHeight(300);
        int id = 0;
        document->AddImageFromBitmap(noisy_image(), 0, id);
        document->NewPage();
        ::_exit(3); // as a crash: no destructor, no cleanup
        return std::string();
    });
    // Empty means that the child reached its _exit. A failed pipe or a fatal signal would have
    // left a message.
    EXPECT_EQ(report, "");
    expect_old_file_alone();
}

TEST_F(FileSafety, FileSizeLimitFailsTheDocumentAndKeepsTheOlderFile) {
    const std::string report = in_child([&] {
        // Sets the soft and hard limits alike. An unprivileged process cannot raise a hard limit
        // again, so this has to stay in the child.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal kills the process when the limit is hit. Ignored, it lets the
        // write fail with an error that the component can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        return write_until_failure(target_);
    });
    // rfind with position 0 matches at the start only. The size limit is thus expected to be
    // reported under the same status as a full disk.
    EXPECT_EQ(report.rfind("disk full (", 0), 0u) << report;
    EXPECT_NE(report.find("; then NewPage: call out of order; EndDoc: "), std::string::npos)
        << report;
    EXPECT_EQ(report.find("EndDoc: ok"), std::string::npos) << report;
    EXPECT_NE(report.find("Abort: ok"), std::string::npos) << report;
    expect_old_file_alone();
}

TEST_F(FileSafety, FullFileSystemFailsTheDocumentAndKeepsTheOlderFile) {
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    // Needs no child process, because a full file system makes writes fail without a signal.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs privileges)";
    const fs::path target = small / "book.pdf";
    write_text(target, old_content);
    const std::string report = write_until_failure(target);
    // Content and listing are read before unmounting, since both vanish with the tmpfs. The
    // document was already destroyed when write_until_failure returned, so it holds no open file
    // that would keep the mount busy.
    const std::string left = read_file(target);
    const auto entries = folder_entries(small);
    ::umount(small.c_str());
    EXPECT_EQ(report.rfind("disk full (", 0), 0u) << report;
    EXPECT_EQ(report.find("EndDoc: ok"), std::string::npos) << report;
    EXPECT_EQ(left, old_content);
    EXPECT_EQ(entries, std::vector<std::string>{"book.pdf"});
}

struct TargetCase {
    const char* name;
    // A function and not a path, because the temporary folder does not exist yet when the table is
    // built. It may also create the obstacle itself.
    std::function<fs::path(const fs::path& folder)> target;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// None of the rows relies on permission bits, which root would bypass. A missing parent, a folder
// in the target's place, a file used as a folder and /proc refuse the file for root as well.
const TargetCase unwritable_targets[] = {
    {"folder_missing", [](const fs::path& folder) { return folder / "missing" / "book.pdf"; }},
    {"target_is_a_folder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "book.pdf");
         return folder / "book.pdf";
     }},
    {"folder_is_a_file",
     [](const fs::path& folder) {
         testing_support::write_text(folder / "plain", "x");
         return folder / "plain" / "book.pdf";
     }},
    {"system_folder", [](const fs::path&) { return fs::path("/proc/book.pdf"); }},
};

class UnwritableTarget : public testing::TestWithParam<TargetCase> {
protected:
    testing_support::TempDir folder_;
};

TEST_P(UnwritableTarget, BeginDocFailsAndCreatesNothing) {
    const fs::path target = GetParam().target(folder_.path());
    // Taken after target() has run, so that obstacles it created count as part of the starting
    // state.
    const auto before = folder_entries(folder_.path());
    auto document = pdf::create_pdf_document();
    // Accepts the path without complaint. The failure belongs to BeginDoc, which is the first call
    // expected to touch the target.
    ASSERT_EQ(document->SetFileName(target.string()), Status::ok);
    EXPECT_EQ(document->BeginDoc(), Status::cannot_create);
    EXPECT_FALSE(document->last_error().empty());
    // A failed BeginDoc leaves no document open, so page calls are out of order.
    EXPECT_EQ(document->NewPage(), Status::wrong_state);
    EXPECT_EQ(folder_entries(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, UnwritableTarget, testing::ValuesIn(unwritable_targets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
