/*
 * Runs conversions from a job file to the finished documents, then looks at what the session kept:
 * percentages, frames, problems and reports. Options come from small sources with set values,
 * except where the lack of a server is the point, and a message queue plays the front end. A
 * session is started, waited for through done_event and stopped before its results are read. The
 * last test converts the same inputs with different numbers of page threads and holds each result
 * against a run on one thread.
 */
#include "converter/engine/conversion_session.hpp"
#include "converter/engine/job_file.hpp"
#include "metafile/tests/record_writer.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

using namespace engine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

// Writes a 24-bit BMP of width × 1 grey pixels (no resolution: 72 dpi pages).
void write_strip_bmp(const fs::path& file, int width) {
    // A BMP row is padded to a multiple of 4 bytes: 333 pixels take 999 bytes and so a stride of
    // 1000, which makes a file of 1054 bytes with the headers.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride);
    std::string b(size, '\0');
    // Low byte first, as BMP wants it: 1054 (0x41E) is stored as 1E 04 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, 1);
    // Planes and bits per pixel are 16-bit fields. Their high bytes are already zero, as are the
    // fields not set here, such as compression and resolution.
    b[26] = 1;
    b[28] = 24;
    for (int x = 0; x < width * 3; ++x)
        b[54 + x] = static_cast<char>(0x80);
    testing_support::write_text(file, b);
}

// The values of a fresh profile, without an options server behind them.
class FixedOptions final : public OptionsSource {
public:
    ConversionOptions read_profile(const std::string&) override { return {}; }
};

// Gives a factory and not a source, so that the session makes and owns its own.
OptionsSourceFactory fixed_options() {
    return [] { return std::make_unique<FixedOptions>(); };
}

// Given values, without an options server behind them.
class GivenOptions final : public OptionsSource {
public:
    explicit GivenOptions(ConversionOptions options) : options_(std::move(options)) {}
    ConversionOptions read_profile(const std::string&) override { return options_; }

private:
    ConversionOptions options_;
};

// A program folder of its own with a private registry, where no options server is registered.
class SessionTest : public testing::Test {
protected:
    // Must be set before a session is made, so that the lookup of an options server sees this
    // folder and not the user's own settings.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1); }

    // Writes the job file for `files` and gives settings that convert it into out.pdf.
    SessionSettings job_for(const std::vector<std::string>& files,
                            platform::WindowHandle window = 0) {
        // Tests that convert several times use the same job name, so the earlier file is removed
        // first and no old list can remain.
        const fs::path job = dir_ / "tmp.ini";
        fs::remove(job);
        // An EXPECT, because ASSERT can be used only in functions that return void.
        EXPECT_TRUE(write_job_file(job, files));
        SessionSettings settings;
        settings.job_path = job.string();
        settings.front_end_window = window;
        settings.working_directory = dir_.path().string();
        settings.output = (dir_ / "out.pdf").string();
        return settings;
    }

    // For tests that do not look at progress: the window factory is empty and show_progress keeps
    // its default.
    std::unique_ptr<ConversionSession> make_session(const std::vector<std::string>& files,
                                                    platform::WindowHandle window = 0) {
        return std::make_unique<ConversionSession>(job_for(files, window), ProgressWindowFactory{},
                                                   fixed_options());
    }

    // Call this before reading results: it waits for the end and then stops the session. A failed
    // ASSERT leaves only this function, so the calling test still goes on.
    static void run_to_end(ConversionSession& session) {
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.done_event.wait_for(60s));
        session.stop();
    }

    testing_support::TempDir dir_;
};

// A window that records the percentages posted to it; optionally cancels at once.
class Window final : public ProgressWindow, private platform::MessageTarget {
public:
    Window(ProgressWindowSetup setup, bool cancel) : setup_(std::move(setup)), cancel_(cancel) {}
    ~Window() override { end(); }
    void open() override {
        handle_ = platform::register_message_target(*this);
        setup_.visible_event->set();
        // The cancel comes from inside open, after visible is set, so the window is dismissed
        // before it can show a percentage.
        if (cancel_) {
            setup_.cancel_sink->on_progress_cancel();
            end();
        }
    }
    platform::WindowHandle handle() const override { return handle_; }
    void end() override {
        // A cancelled window reaches end again from its destructor; the exchange keeps it from
        // being unregistered twice.
        if (!ended_.exchange(true))
            platform::unregister_message_target(handle_);
    }
    bool has_ended() const override { return ended_.load(); }

private:
    // Messages are accepted and dropped. The tests take the percentages from the session's
    // percentages_sent.
    bool accept(const platform::Message&) override { return true; }
    ProgressWindowSetup setup_;
    bool cancel_;
    platform::WindowHandle handle_ = 0;
    std::atomic<bool> ended_{false};
};

// The factory captures this object, so it must be declared before the session that uses it. The
// count is atomic because a window may be made on another thread than the test's.
struct Windows {
    std::atomic<int> made{0};
    std::atomic<Window*> last{nullptr};
    ProgressWindowFactory factory(bool cancel) {
        return [this, cancel](const ProgressWindowSetup& setup) {
            ++made;
            auto window = std::make_unique<Window>(setup, cancel);
            last = window.get();
            return window;
        };
    }
};

TEST_F(SessionTest, PercentagesFollowThePixelsDone) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<std::uint32_t> sent;
    };
    // Each strip is one pixel high, so its width is its pixel count: 50 of 200 gives 25. With 1
    // and 2 of 1000 done the value truncates to 0 and nothing is sent before 100.
    const Case cases[] = {
        {"thirds", {333, 333, 334}, {33, 66, 100}},
        {"four_equal", {50, 50, 50, 50}, {25, 50, 75, 100}},
        {"equal_truncated_sent_once", {1, 1, 998}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const fs::path file = dir_ / ("strip" + std::to_string(i) + ".bmp");
            write_strip_bmp(file, c.widths[i]);
            files.push_back(file.string());
        }
        Windows windows;
        SessionSettings settings = job_for(files);
        settings.show_progress = true;
        auto session =
            std::make_unique<ConversionSession>(settings, windows.factory(false), fixed_options());
        run_to_end(*session);
        EXPECT_EQ(session->percentages_sent(), c.sent);
        EXPECT_TRUE(session->problems().empty());
        // One window serves the whole job, however many files it has.
        EXPECT_EQ(windows.made.load(), 1);
    }
}

TEST_F(SessionTest, MissingOptionsServerEndsInOrder) {
    platform::MessageQueue front_end;
    Windows windows;
    SessionSettings settings =
        job_for({(samples / "photos/cover.jpg").string()}, front_end.handle());
    settings.show_progress = true;
    // No options factory is given, so the session looks for a server itself and finds none in the
    // private registry.
    auto session = std::make_unique<ConversionSession>(settings, windows.factory(false));
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(session->done_event.wait_for(60s));
    session->stop();
    EXPECT_EQ(session->exit_code(), ConversionSession::result_no_options_server);
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
    // The window is made even though the run fails for want of options.
    EXPECT_EQ(windows.made.load(), 1);
    ASSERT_FALSE(session->problems().empty());
    EXPECT_NE(session->problems().front().find("options server"), std::string::npos);
    // The session is stopped by now, so a message would already be in the queue: a run without
    // options does not report itself finished.
    EXPECT_EQ(front_end.try_next(), std::nullopt);
}

TEST_F(SessionTest, DismissedWindowStillWritesEverythingButTellsNoOne) {
    platform::MessageQueue front_end;
    Windows windows;
    SessionSettings settings =
        job_for({(samples / "scans/scan.tif").string(), (samples / "photos/cover.jpg").string()},
                front_end.handle());
    settings.mode = OutputMode::one_per_file;
    // In this mode the output is a folder and each document takes its input's name, scan.tif
    // becoming out/scan.pdf. The folder is not made here, so the session has to create it.
    settings.output = (dir_ / "out").string();
    settings.show_progress = true;
    auto session = std::make_unique<ConversionSession>(settings, windows.factory(/*cancel=*/true),
                                                       fixed_options());
    run_to_end(*session);
    // Dismissing the window is not an abort: both documents are still written, and only the
    // message to the front end is left out.
    EXPECT_TRUE(session->progress_dismissed());
    EXPECT_TRUE(fs::exists(dir_ / "out/scan.pdf"));
    EXPECT_TRUE(fs::exists(dir_ / "out/cover.pdf"));
    EXPECT_EQ(front_end.try_next(), std::nullopt);
}

TEST_F(SessionTest, FinishedRunTellsTheFrontEnd) {
    platform::MessageQueue front_end;
    auto session = make_session({(samples / "photos/cover.png").string()}, front_end.handle());
    run_to_end(*session);
    const auto message = front_end.next(5s);
    // An ASSERT, because the message is dereferenced next.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, um_conversion_finished());
    EXPECT_TRUE(fs::exists(dir_ / "out.pdf"));
}

TEST_F(SessionTest, SurveyRecordsFramesAndMetafileDevice) {
    auto session =
        make_session({(samples / "scans/scan.tif").string(), (samples / "drawing.emf").string(),
                      (samples / "photos/palette.bmp").string()});
    run_to_end(*session);
    const auto& frames = session->frames();
    // Three frames from the TIFF, then one each from the metafile and the bitmap, in job order.
    // The count must hold before the fixed indexes below are used.
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].frame_index, i);
        EXPECT_TRUE(frames[i].multipage);
        EXPECT_EQ(frames[i].bit_depth, 1);
        EXPECT_EQ(frames[i].dpi_x, 200);
    }
    EXPECT_EQ(frames[3].image_type, metafile_type);
    EXPECT_EQ(frames[3].width, 1024u);
    EXPECT_EQ(frames[3].height, 768u);
    // 1024 × 768 pixels on 320 × 240 mm: 81.28 dots per inch, not rounded.
    EXPECT_NEAR(frames[3].dpi_x, 81.28, 1e-9);
    EXPECT_NEAR(frames[3].dpi_y, 81.28, 1e-9);
    EXPECT_FALSE(frames[4].multipage);
    EXPECT_EQ(frames[4].dpi_x, 72);
    EXPECT_EQ(frames[4].dpi_y, 72);
}

TEST_F(SessionTest, UnreadableJobEndsInOrder) {
    platform::MessageQueue front_end;
    SessionSettings settings;
    // This file is never written. The session must still start, signal that it is done and keep
    // the reason among its problems.
    settings.job_path = (dir_ / "missing.ini").string();
    settings.front_end_window = front_end.handle();
    settings.output = (dir_ / "out.pdf").string();
    ConversionSession session(settings, ProgressWindowFactory{}, fixed_options());
    run_to_end(session);
    EXPECT_FALSE(session.problems().empty());
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
}

// A metafile that writes `text` once, in the default font.
void write_text_metafile(const fs::path& file, std::u16string text) {
    emf_testing::RecordWriter writer(file);
    // One advance of 10 for each UTF-16 unit, as the text record expects as many advances as
    // characters.
    std::vector<std::uint32_t> dx(text.size(), 10);
    // The library returns a block from malloc that belongs to this function. The text-out record
    // takes a copy of it, so it is freed once that record is built.
    char* record = emrtext_set({30, 150}, static_cast<std::uint32_t>(text.size()), 2, text.data(),
                               U_ETO_NO_RECT, U_RECTL{0, 0, 0, 0}, dx.data());
    writer.add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1,
                                    reinterpret_cast<PU_EMRTEXT>(record)));
    std::free(record);
    writer.finish();
}

TEST_F(SessionTest, MetafileReasonsAndUndrawnCharactersReachTheReports) {
    const fs::path cyrillic = dir_ / "cyrillic.emf";
    // Cyrillic is drawn; the two non-characters U+FFFF are in no font.
    write_text_metafile(cyrillic, u"\u041f\u0440\u0438\u0432\u0435\u0442 \uFFFF\uFFFF ok");
    // A record whose size runs past the end of the file: the header still reads.
    const fs::path damaged = dir_ / "damaged.emf";
    write_text_metafile(damaged, u"ok");
    std::vector<std::uint8_t> bytes = emf_testing::read_file(damaged);
    // The header record starts at byte 0 and keeps its own size in bytes 4 to 7, low byte first.
    // That size is therefore the offset of the second record.
    const std::size_t second = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    ASSERT_LT(second + 8, bytes.size());
    // Bytes 4 to 7 of the second record are its size, which becomes 0x7F7F7F7F, over two thousand
    // million and far past the end. The check above makes sure these bytes exist.
    for (int i = 0; i < 4; ++i)
        bytes[second + 4 + i] = 0x7F;
    emf_testing::write_file(damaged, bytes);

    auto session = make_session({cyrillic.string(), damaged.string()});
    run_to_end(*session);
    const auto reports = session->reports();
    ASSERT_EQ(reports.size(), 2u);
    // Characters that could not be drawn give a report but not a failure, so this line is absent
    // from the problems compared at the end.
    EXPECT_FALSE(reports[0].failure);
    EXPECT_EQ(reports[0].line, cyrillic.string() + ": 2 characters could not be drawn.");
    EXPECT_TRUE(reports[1].failure);
    const std::string lead = "Cannot convert " + damaged.string() + ": ";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The next checks want a reason after it that does not name the file again.
    EXPECT_EQ(reports[1].line.rfind(lead, 0), 0u) << reports[1].line;
    EXPECT_GT(reports[1].line.size(), lead.size() + 1) << reports[1].line;
    EXPECT_EQ(reports[1].line.find(damaged.string(), lead.size()), std::string::npos)
        << reports[1].line;
    EXPECT_EQ(session->problems(), std::vector<std::string>{reports[1].line});
}

// The bytes of every file below `folder`, by name.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    // Names are relative to the folder, so documents in different subfolders stay apart and two
    // runs can be matched by name.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] =
                testing_support::read_text(entry.path());
    return files;
}

// Pages made ahead on other threads give the very documents, reports and percentages that
// pages made one at a time give: raster pages of every kind, a metafile page between them and
// a damaged file in the middle, in every mode, protected documents included.
TEST_F(SessionTest, PagesMadeAheadWriteTheSameAsOneAtATime) {
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const fs::path inputs = dir_ / "in";
    fs::create_directories(inputs / "sub");
    write_strip_bmp(inputs / "strip.bmp", 300);
    fs::copy_file(samples / "photos/cover.png", inputs / "cut.png");
    // Half the file keeps the PNG header but ends within the data, so this input has to fail. It
    // is a copy because the sample itself must stay whole.
    fs::resize_file(inputs / "cut.png", fs::file_size(inputs / "cut.png") / 2);
    // The order matters: the cut file is looked up as files[4] below, with pages before and after
    // it that must still be written.
    const std::vector<std::string> files = {
        (samples / "photos/cover.jpg").string(),
        (samples / "photos/cover.png").string(),
        (inputs / "strip.bmp").string(),
        (samples / "scans/scan.tif").string(),
        (inputs / "cut.png").string(),
        (samples / "drawing.emf").string(),
        (samples / "photos/palette.bmp").string(),
        (samples / "photos/cover.png").string(),
    };

    ConversionOptions plain;
    plain.compression = 1;
    ConversionOptions protected_128 = plain;
    protected_128.version = 1;
    protected_128.protection = true;
    protected_128.allow_printing = 1;
    protected_128.user_password = "user";
    protected_128.owner_password = "owner";
    protected_128.key_length = 1;
    // Built on the 128 case, so it keeps the passwords and the protection and differs only in what
    // is set here. key_length is a code, not a number of bits: 1 there and 0 here.
    ConversionOptions protected_40 = protected_128;
    protected_40.key_length = 0;
    protected_40.color_compression = 1; // PNG pixels coded as JPEG
    protected_40.bw_compression = 2;    // G4 pixels coded as G3
    struct Case {
        const char* name;
        OutputMode mode;
        ConversionOptions options;
    };
    const Case cases[] = {
        {"all_in_one", OutputMode::all_in_one, plain},
        {"all_in_one_protected_128", OutputMode::all_in_one, protected_128},
        {"one_per_file_protected_40", OutputMode::one_per_file, protected_40},
        {"one_per_dir", OutputMode::one_per_dir, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Result {
            std::map<std::string, std::string> documents;
            std::vector<ConversionSession::Report> reports;
            std::vector<std::uint32_t> percentages;
        };
        // Runs one complete conversion and returns copies of its results, as the session ends with
        // the call. The output folder is emptied first, so documents of an earlier run cannot pass
        // for new ones.
        auto convert = [&](unsigned threads) {
            const fs::path out = dir_ / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            Windows windows;
            SessionSettings settings = job_for(files);
            settings.mode = c.mode;
            // Only all_in_one names a file; the other modes take the folder itself.
            settings.output = (c.mode == OutputMode::all_in_one ? out / "all.pdf" : out).string();
            settings.show_progress = true;
            settings.use_bookmarks = true;
            settings.page_threads = threads;
            const ConversionOptions options = c.options;
            ConversionSession session(settings, windows.factory(false), [options] {
                return std::make_unique<GivenOptions>(options);
            });
            Result result;
            run_to_end(session);
            result.documents = files_below(out);
            result.reports = session.reports();
            result.percentages = session.percentages_sent();
            return result;
        };
        const Result alone = convert(1);
        ASSERT_FALSE(alone.documents.empty());
        ASSERT_FALSE(alone.reports.empty());
        // The first report is about the fifth file, so the files before it gave none.
        EXPECT_EQ(alone.reports[0].line.rfind("Cannot convert " + files[4], 0), 0u)
            << alone.reports[0].line;
        EXPECT_FALSE(alone.percentages.empty());
        // The good inputs make nine pages, so with both 2 and 5 threads there is more work than
        // threads and pages may be finished out of order.
        for (const unsigned threads : {2u, 5u}) {
            SCOPED_TRACE(threads);
            const Result ahead = convert(threads);
            EXPECT_EQ(ahead.percentages, alone.percentages);
            ASSERT_EQ(ahead.reports.size(), alone.reports.size());
            for (std::size_t i = 0; i < alone.reports.size(); ++i)
                EXPECT_EQ(ahead.reports[i].line, alone.reports[i].line);
            // Equal counts, with each name then found in the other map, prove that the two sets of
            // documents are the same.
            ASSERT_EQ(ahead.documents.size(), alone.documents.size());
            for (const auto& [name, bytes] : alone.documents) {
                const auto found = ahead.documents.find(name);
                ASSERT_NE(found, ahead.documents.end()) << name;
                // The bytes can match between runs because SOURCE_DATE_EPOCH fixes the time
                // written into the documents. Comparing inside EXPECT_TRUE keeps whole binary
                // documents out of the failure text.
                EXPECT_TRUE(found->second == bytes) << name << " differs";
            }
        }
    }
    ::unsetenv("SOURCE_DATE_EPOCH");
}

} // namespace
