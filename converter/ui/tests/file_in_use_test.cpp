#include "converter/ui/file_in_use.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Another process that holds `path` open until it is killed.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls in the child.
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char ok = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 'n';
        if (::read(ready[0], &ok, 1) == 1)
            opened_ = ok == 'y';
        ::close(ready[0]);
    }
    ~Holder() { stop(); }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    bool opened_ = false;
};

TEST(FileInUse, HeldByAnotherProcessUntilItLetsGo) {
    testing_support::TempDir dir;
    const std::string pdf = (dir / "book.pdf").string();
    testing_support::write_text(pdf, "%PDF-1.4\n");
    EXPECT_FALSE(ui::file_in_use(pdf));

    Holder viewer(pdf);
    ASSERT_TRUE(viewer.opened());
    EXPECT_TRUE(ui::file_in_use(pdf));
    // Another name for the same file is the same file.
    std::filesystem::create_hard_link(pdf, dir / "link.pdf");
    EXPECT_TRUE(ui::file_in_use((dir / "link.pdf").string()));

    viewer.stop();
    EXPECT_FALSE(ui::file_in_use(pdf));
}

TEST(FileInUse, NotInUse) {
    testing_support::TempDir dir;
    const std::string pdf = (dir / "book.pdf").string();
    testing_support::write_text(pdf, "%PDF-1.4\n");
    // This process itself does not count.
    const int own = ::open(pdf.c_str(), O_RDONLY);
    EXPECT_FALSE(ui::file_in_use(pdf));
    ::close(own);
    EXPECT_FALSE(ui::file_in_use((dir / "missing.pdf").string()));
    EXPECT_FALSE(ui::file_in_use(dir.path().string()));
    EXPECT_FALSE(ui::file_in_use(""));
}

} // namespace
