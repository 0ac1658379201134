/*
 * Runs the whole Convert command on real pictures: dialogs are answered by handlers queued
 * beforehand, the conversion runs while the event loop turns, and the PDF files are then examined
 * with qpdf and pdfinfo. The fixture gives the command its file list, mode and clear option
 * through callbacks into its own members. A test therefore sets those members, queues its answers
 * in the order the dialogs will come, and only then starts the conversion.
 */
#include "converter/ui/convert_command.hpp"
#include "converter/ui/progress_window.hpp"
#include "converter/ui/text_progress_bar.hpp"
#include "dialog_answers.hpp"
#include "lang/language_texts.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>

namespace {

namespace fs = std::filesystem;
using ui_testing::DialogAnswers;

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

// Every sample picture: seven pages in three folders.
std::vector<std::string> sample_files() {
    // Five files give seven pages, so a file can hold more than one. The two covers differ only in
    // their extension, which gives the mode with one document per picture a clash of names to
    // settle.
    return {(samples / "photos/cover.jpg").string(), (samples / "photos/cover.png").string(),
            (samples / "photos/palette.bmp").string(), (samples / "scans/scan.tif").string(),
            (samples / "drawing.emf").string()};
}

bool pdf_is_valid(const fs::path& file) {
    QProcess check;
    check.start(QStringLiteral("qpdf"),
                {QStringLiteral("--check"), QString::fromStdString(file.string())});
    // waitForFinished is also false when qpdf could not be started, so a missing tool counts as an
    // invalid file. qpdf exits with a code other than 0 for warnings too, so a merely repairable
    // file fails.
    return check.waitForFinished(30000) && check.exitStatus() == QProcess::NormalExit &&
           check.exitCode() == 0;
}

int pdf_pages(const fs::path& file) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(file.string())});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    // No such line, as when pdfinfo failed or is missing; no expected page count matches -1.
    return -1;
}

// The desktop's Convert command on a plain form, with the real options server registered into
// a registry of its own and a program directory of its own.
class ConvertCommandTest : public testing::Test {
protected:
    // Members are initialised in the order of their declaration, so `config_` must stay above
    // `config_env_`, which needs its path.
    ConvertCommandTest() : config_env_("XDG_CONFIG_HOME", config_.path().string()) {}
    // A conversion makes the program directory current; it goes with the test.
    ~ConvertCommandTest() override {
        // The form with an error code does not throw, which a destructor must not do. It runs
        // before the members go, so the process has left the program directory when that is
        // removed.
        std::error_code ignored;
        fs::current_path(start_directory_, ignored);
    }

    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so `command` is never used
        // while it is null.
        if (!fs::exists(samples / "drawing.emf"))
            GTEST_SKIP() << "samples/ is missing (scripts/make-samples.sh makes it)";
        const std::string bin = FOLIONIC_BIN_DIR;
        // The quotes keep a build path with spaces in one piece for the shell.
        const std::string registration =
            "'" + bin + "/regsvr' '" + bin + "/libtallowray.so' >/dev/null 2>&1";
        // The child process inherits XDG_CONFIG_HOME from `config_env_`, so the registration lands
        // in the test's own folder and not in the user's.
        ASSERT_EQ(std::system(registration.c_str()), 0) << "could not register the options server";
        list = sample_files();
        form.resize(500, 400);
        form.show();
        ui::ConvertCommand::Host host;
        // The callbacks read the members when they are called, so a test may still change `list`,
        // `mode` or `clear_after` after SetUp.
        host.files = [this] { return list; };
        host.mode = [this] { return mode; };
        host.clear_list_after = [this] { return clear_after; };
        host.clear_list = [this] { list.clear(); };
        // The trailing slash is added here because a path from TempDir is used without one.
        host.program_directory = program_.path().string() + "/";
        command = std::make_unique<ui::ConvertCommand>(form, texts, host);
    }

    // Runs the command and waits until the conversion has been handled.
    bool convert_and_wait() {
        QSignalSpy finished(command.get(), &ui::ConvertCommand::conversion_finished);
        // The dialogs open from within this call, so their answers must be queued before it.
        command->convert();
        // Runs the event loop until the signal comes; false after two minutes.
        return finished.wait(120000);
    }

    void answer_save(const fs::path& target) {
        // The target is captured by value, as the handler runs long after this function has
        // returned.
        answers.then<QFileDialog>([target](QFileDialog& dialog) {
            EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("pdf"));
            EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("PDF(*.pdf)")});
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            dialog.selectFile(QString::fromStdString(target.string()));
            static_cast<QDialog&>(dialog).accept(); // QFileDialog's own, through its base
        });
    }
    void answer_folder(const fs::path& folder) {
        answers.then<QFileDialog>([folder](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Browse for destination folder:"));
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            // The dialog first goes to the parent and then selects the folder in it, so that the
            // folder itself is the choice.
            dialog.setDirectory(QString::fromStdString(folder.parent_path().string()));
            dialog.selectFile(QString::fromStdString(folder.string()));
            static_cast<QDialog&>(dialog).accept(); // QFileDialog's own, through its base
        });
    }

    const fs::path start_directory_ = fs::current_path();
    testing_support::TempDir config_;
    testing_support::ScopedEnv config_env_;
    testing_support::TempDir program_;
    testing_support::TempDir out;
    lang::LanguageTexts texts{program_.path()};
    std::vector<std::string> list;
    int mode = 0;
    bool clear_after = false;
    DialogAnswers answers;
    QWidget form;
    // Declared last and so destroyed first, while the form, the texts and the list that it refers
    // to still exist.
    std::unique_ptr<ui::ConvertCommand> command;
};

TEST_F(ConvertCommandTest, EmptyListIsWarnedAbout) {
    list.clear();
    answers.then_box(QMessageBox::Ok);
    QSignalSpy started(command.get(), &ui::ConvertCommand::conversion_started);
    command->convert();
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("No files to convert"));
    EXPECT_EQ(answers.boxes()[0].icon, QMessageBox::Critical);
    // The warning comes from within convert(), so nothing needs to be waited for, and no
    // conversion may have started.
    EXPECT_EQ(started.count(), 0);
}

TEST_F(ConvertCommandTest, OneDocumentIsWrittenAndOffered) {
    const fs::path target = out / "book.pdf";
    answer_save(target);
    answers.then_box(QMessageBox::No);
    ASSERT_TRUE(convert_and_wait());
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("Question"));
    EXPECT_EQ(answers.boxes()[0].text,
              QStringLiteral("Do you want to open generated PDF document ?"));
    EXPECT_EQ(answers.boxes()[0].icon, QMessageBox::Question);
    EXPECT_TRUE(pdf_is_valid(target));
    EXPECT_EQ(pdf_pages(target), 7);
    // With `clear_after` off the list survives a successful conversion.
    EXPECT_EQ(list.size(), 5u);
    // Once the conversion has been handled, neither its job file nor its session may be left.
    EXPECT_FALSE(fs::exists(command->job_path()));
    EXPECT_EQ(command->session(), nullptr);
}

TEST_F(ConvertCommandTest, SaveDialogCancelledDoesNothing) {
    answers.then<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QSignalSpy started(command.get(), &ui::ConvertCommand::conversion_started);
    command->convert();
    EXPECT_EQ(started.count(), 0);
    // Cancelling must come before the job is written, not just before it is started.
    EXPECT_FALSE(fs::exists(command->job_path()));
}

struct FolderCase {
    const char* name;
    int mode;
    std::size_t documents;
};

// Takes the fixture from ConvertCommandTest and only the parameter from testing, since two bases
// derived from testing::Test would clash.
class ConvertToFolder : public ConvertCommandTest,
                        public testing::WithParamInterface<FolderCase> {};

TEST_P(ConvertToFolder, AsksWithTheFolderText) {
    mode = GetParam().mode;
    const fs::path folder = out / "pdfs";
    fs::create_directory(folder);
    answer_folder(folder);
    answers.then_box(QMessageBox::No);
    ASSERT_TRUE(convert_and_wait());
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].text,
              QStringLiteral("Do you want to open folder with generated PDF documents ?"));
    EXPECT_TRUE(command->several_documents());
    // Counts what is really in the folder, so a document overwritten by another of the same name
    // shows up as one too few: without separate names for the two covers, PerImage would give 4
    // and not 5.
    std::size_t documents = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".pdf");
        EXPECT_TRUE(pdf_is_valid(entry.path())) << entry.path();
        ++documents;
    }
    EXPECT_EQ(documents, GetParam().documents);
}

const FolderCase folder_cases[] = {
    {"PerImage", 1, 5},     // cover.jpg and cover.png each get a document of their own
    {"PerDirectory", 2, 3}, // photos, scans, and the samples folder itself

};

INSTANTIATE_TEST_SUITE_P(Modes, ConvertToFolder, testing::ValuesIn(folder_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCommandTest, ClearListOptionEmptiesTheListBeforeTheQuestion) {
    clear_after = true;
    answer_save(out / "book.pdf");
    // The list never holds 99 files here, so this value would mean that the question was not
    // asked.
    std::size_t listed_at_question = 99;
    answers.then<QMessageBox>([&](QMessageBox& box) {
        // Read while the question is still open; checking after the conversion would not show
        // which of the two came first.
        listed_at_question = list.size();
        box.button(QMessageBox::No)->click();
    });
    ASSERT_TRUE(convert_and_wait());
    EXPECT_EQ(listed_at_question, 0u);
}

TEST_F(ConvertCommandTest, CancelKeepsTheListAsksNothingAndKeepsTheDocuments) {
    mode = 1;
    const fs::path folder = out / "pdfs";
    fs::create_directory(folder);
    answer_folder(folder);
    answers.then<ui::ProgressWindow>(
        [](ui::ProgressWindow& window) { window.cancel_button().click(); });
    // convert_and_wait cannot be used here, because after a cancel the finished signal is expected
    // to stay away and the wait would run into its limit.
    QSignalSpy finished(command.get(), &ui::ConvertCommand::conversion_finished);
    command->convert();
    ASSERT_NE(command->session(), nullptr);
    // 12000 turns of 10 ms allow about two minutes, and each turn serves the event loop that the
    // progress window needs.
    for (int i = 0; i < 12000 && command->session()->is_running(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(command->session()->is_running());
    // Gives a signal or a question that comes after the end of the run a chance to appear, so that
    // the checks for their absence mean something.
    QTest::qWait(50);
    EXPECT_TRUE(command->session()->progress_dismissed());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(answers.boxes().empty());
    EXPECT_EQ(list.size(), 5u);
    // Cancel only dismisses the window and the conversion runs to its end, so the documents must
    // be complete. Four names stand for five pictures, as the second cover's document has a name
    // that is not checked here.
    for (const char* name : {"cover.pdf", "palette.pdf", "scan.pdf", "drawing.pdf"})
        EXPECT_TRUE(pdf_is_valid(folder / name)) << name;
}

TEST_F(ConvertCommandTest, FailuresAreNamedInAMessage) {
    const fs::path gone = out / "gone.png";
    testing_support::write_text(gone, "listed, then it went");
    list = {(samples / "photos/cover.png").string(), gone.string()};
    fs::remove(gone);
    answer_save(out / "book.pdf");
    // Answers are used in order: first the message about the failed file, then the question about
    // opening the document.
    answers.then_box(QMessageBox::Ok);
    answers.then_box(QMessageBox::No);
    ASSERT_TRUE(convert_and_wait());
    ASSERT_EQ(answers.boxes().size(), 2u);
    EXPECT_EQ(answers.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(answers.boxes()[0].text.contains(QString::fromStdString(gone.string())));
    // The missing picture adds no page and does not stop the rest: only cover.png is in the
    // document.
    EXPECT_EQ(pdf_pages(out / "book.pdf"), 1);
}

TEST_F(ConvertCommandTest, GuiThreadKeepsServingWhileTwoHundredPagesAreWritten) {
    // Two hundred pictures; while they are converted the GUI thread's timer keeps firing and
    // the progress window keeps moving.
    list.clear();
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < 200; ++i) {
        // The hue runs from 0 to 199, so each picture differs from the others.
        picture.fill(QColor::fromHsv(i, 200, 200));
        const fs::path file = out / ("page" + std::to_string(i) + ".png");
        picture.save(QString::fromStdString(file.string()), "PNG");
        list.push_back(file.string());
    }
    answer_save(out / "book.pdf");
    answers.then_box(QMessageBox::No);
    int ticks = 0;
    int highest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        // The progress window is looked for both among the top-level widgets and below the form.
        // Finding it twice does no harm, since only the highest position is kept.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<ui::ProgressWindow*>(widget))
                highest = std::max(highest, window->bar().position());
        const auto w = form.findChildren<ui::ProgressWindow*>();
        for (auto* window : w)
            highest = std::max(highest, window->bar().position());
    });
    QSignalSpy started(command.get(), &ui::ConvertCommand::conversion_started);
    // The timer starts with the conversion, so time spent in the save dialog does not count as
    // ticks.
    QObject::connect(command.get(), &ui::ConvertCommand::conversion_started,
                     [&] { tick.start(1); });
    ASSERT_TRUE(convert_and_wait());
    tick.stop();
    // Ticks need a running event loop: a conversion that held up this thread would leave the count
    // near zero. A position above 0 shows that progress messages reached the bar too.
    EXPECT_GT(ticks, 1);
    EXPECT_GT(highest, 0);
    EXPECT_EQ(pdf_pages(out / "book.pdf"), 200);
}

// Sets the process's locale (C and C++) for its lifetime; unset when the locale is missing.
class ProcessLocale {
public:
    // With a null name setlocale only reports the current locale. The text it returns may be
    // overwritten by the next call, so it is copied into a string first.
    explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        // std::locale throws for an unknown name, so it is only built after setlocale has accepted
        // that name.
        if (ok_)
            std::locale::global(std::locale(name));
    }
    ~ProcessLocale() {
        std::setlocale(LC_ALL, old_.c_str());
        std::locale::global(std::locale::classic());
    }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

TEST_F(ConvertCommandTest, GermanLocaleWritesTheSameBytes) {
    // Gives both runs the same time, as a creation time in the document would otherwise make the
    // bytes differ.
    testing_support::ScopedEnv fixed_date("SOURCE_DATE_EPOCH", "1700000000");
    std::string german;
    {
        // Lives in a block of its own, so the German locale ends before the second run sets "C".
        ProcessLocale locale("de_DE.UTF-8");
        if (!locale.ok())
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh)";
        fs::create_directory(out / "de");
        // Both runs write a book.pdf, each in its own folder, so the file name cannot cause a
        // difference.
        answer_save(out / "de" / "book.pdf");
        answers.then_box(QMessageBox::No);
        ASSERT_TRUE(convert_and_wait());
        german = testing_support::read_text(out / "de" / "book.pdf");
    }
    {
        ProcessLocale locale("C");
        fs::create_directory(out / "c");
        answer_save(out / "c" / "book.pdf");
        answers.then_box(QMessageBox::No);
        ASSERT_TRUE(convert_and_wait());
    }
    // Two empty files would compare equal and prove nothing.
    ASSERT_FALSE(german.empty());
    // Compared whole: a number written in the user's locale ("144,5") differs in one byte.
    EXPECT_TRUE(german == testing_support::read_text(out / "c" / "book.pdf"));
}

} // namespace
