// End-to-end runs of the built converter: a copy of the program directory with the options
// server registered in a registry of its own, real images in, PDFs judged by independent
// readers out.

#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using cli_testing::command_output;
using cli_testing::ProcessResult;
using cli_testing::run_process;
using cli_testing::start_process;
using cli_testing::StartedProcess;
using cli_testing::wait_process;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// All three paths come from macros set by the build. The programs in bin_dir are copied from there
// and not run in place, so a test can register, break or remove its own copies without touching
// the build.
const fs::path bin_dir = FOLIONIC_BIN_DIR;
const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";
// These shared images may be absent. The test that reads them skips itself when the folder is
// missing and passes over single files that are missing.
const fs::path testdata = FOLIONIC_TESTDATA_DIR;
// The sample PNG states 3779 dots per metre, which is not quite 96 dpi.
constexpr double png_dpi = 3779 * 0.0254;

// A portable program directory of its own (it holds its store, so the log lies there too):
// folionic, the options server and its tools, registered in a registry under the same
// temporary folder. Runs start in "work".
class Installation {
public:
    // Nothing is asserted here, because the fatal gtest assertions return from the function they
    // stand in and cannot be used in a constructor. The outcome goes to ready_, and
    // REQUIRE_INSTALLATION asserts it in the test body. The folders come first, since the copies,
    // the working directory and the environment of the registration refer to them.
    Installation() {
        fs::create_directories(bin());
        fs::create_directories(work());
        fs::create_directories(jobs());
        // Keep this list the same as the one in programs_built(): copy_file throws when a source
        // is absent, and the check there turns that case into a skipped test.
        for (const char* name : {"folionic", "libtallowray.so", "regsvr", "comcall"})
            fs::copy_file(bin_dir / name, bin() / name);
        // The store starts out empty, so a test that needs a profile adds it itself through
        // comcall().
        write_text(bin() / "PdfPrinter.ini", "");
        // Calling member functions here is sound because dir_ is already constructed when the body
        // runs. The registration gets the same environment() as the later runs; with another one
        // the entry would land in a different registry and folionic would not find the server.
        const ProcessResult registered =
            run_process({(bin() / "regsvr").string(), (bin() / "libtallowray.so").string()}, work(),
                        dir_.path(), environment());
        ready_ = registered.exit_code == 0;
    }

    bool ready() const { return ready_; }
    fs::path bin() const { return dir_ / "bin"; }
    fs::path work() const { return dir_ / "work"; }
    fs::path root() const { return dir_.path(); }
    // Where the runs put their job files.
    fs::path jobs() const { return dir_ / "run"; }
    // Reads the file anew at each call, so call it after the run has ended. The text can hold
    // lines of earlier runs of the same installation, not just the last one.
    std::string log() const { return read_text(bin() / "logfile"); }

    // Lists whatever lies in the runtime folder, without a filter and in no fixed order. The tests
    // therefore ask only whether it is empty: after a run to see that it tidied up, or during one
    // to see that it has begun.
    std::vector<std::string> job_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(jobs()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The two folder variables come after the caller's own. They keep the registry and the job
    // files inside the temporary folder, so every program started for this installation has to be
    // given this list, including one started without the helpers below.
    std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
        extra.push_back("XDG_CONFIG_HOME=" + (dir_ / "cfg").string());
        extra.push_back("XDG_RUNTIME_DIR=" + jobs().string());
        return extra;
    }

    // Runs to the end and returns the result. The capture name is fixed, so two runs that overlap
    // must go through start_folionic() with a name each, or they would share their output files.
    ProcessResult folionic(const std::vector<std::string>& arguments,
                           std::vector<std::string> extra_environment = {},
                           const fs::path& work_dir = {}) const {
        return wait_process(
            start_folionic(arguments, "std", std::move(extra_environment), work_dir));
    }

    // Starts a run without waiting for it; its output is captured under `name`.
    StartedProcess start_folionic(const std::vector<std::string>& arguments,
                                  const std::string& name,
                                  std::vector<std::string> extra_environment = {},
                                  const fs::path& work_dir = {}) const {
        // The copy is started by its full path, so the installed folionic runs whatever PATH a
        // test sets.
        std::vector<std::string> argv{(bin() / "folionic").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // An empty work_dir is the default argument and stands for work(). The output is captured
        // in the root of the installation, outside the working folder.
        return start_process(argv, work_dir.empty() ? work() : work_dir, dir_.path(),
                             environment(std::move(extra_environment)), name);
    }

    // One automation call on the options server, made in the program directory where the
    // store lies.
    ProcessResult comcall(const std::vector<std::string>& arguments) const {
        // The server's name comes first, then the member to call and its arguments. Several calls
        // can go in one process with "--" between them, as the profile tests do.
        std::vector<std::string> argv{(bin() / "comcall").string(), "Tallowray"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_process(argv, bin(), dir_.path(), environment());
    }

    // The result is dropped here; the one test that uses this sees the effect in the next run,
    // which must fail to create the server. The private environment matters as much as in the
    // constructor, because it decides which registry loses the entry.
    void unregister() const {
        run_process({(bin() / "regsvr").string(), "-u", (bin() / "libtallowray.so").string()},
                    work(), dir_.path(), environment());
    }

private:
    // The accessors above build their paths from this folder, so it has to be constructed before
    // the constructor body uses them.
    TempDir dir_;
    bool ready_ = false;
};

// Looks only whether the files exist. It has to be asked before an Installation is built, whose
// constructor throws on a missing file.
bool programs_built() {
    for (const char* name : {"folionic", "libtallowray.so", "regsvr", "comcall"})
        if (!fs::exists(bin_dir / name))
            return false;
    return true;
}

// This is a macro because GTEST_SKIP and ASSERT_TRUE return from the enclosing function, which
// must be the test itself. It also declares the installation under the given name in the test's
// scope, so it needs a line of its own in a block. The last statement has no semicolon; the caller
// writes it.
#define REQUIRE_INSTALLATION(install)                                                              \
    if (!programs_built())                                                                         \
        GTEST_SKIP() << "the programs are not built in " << bin_dir;                               \
    Installation install;                                                                          \
    ASSERT_TRUE(install.ready()) << "the options server could not be registered"

// A document that pdfinfo cannot read leaves pages at 0 and sizes empty, so the comparison in the
// test fails with a plain number. Check the length of sizes before indexing it.
struct PdfFacts {
    int pages = 0;
    std::vector<std::pair<double, double>> sizes; // points
    std::string info;
};

// The extra arguments go in front of the file name and serve for options such as the password of
// an encrypted document. The scratch folder is only for running the tool.
PdfFacts pdf_facts(const fs::path& pdf, const fs::path& scratch,
                   const std::vector<std::string>& extra = {}) {
    PdfFacts facts;
    std::vector<std::string> argv{"pdfinfo"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // With a page range pdfinfo prints one size line per page instead of a single one for the
    // document. The upper end just has to exceed the longest document a test measures.
    argv.insert(argv.end(), {"-f", "1", "-l", "100000", pdf.string()});
    facts.info = command_output(argv, scratch);
    std::smatch m;
    if (std::regex_search(facts.info, m, std::regex(R"(Pages:\s+(\d+))")))
        facts.pages = std::stoi(m[1]);
    // A line such as "Page    1 size: 144 x 96 pts" yields the pair (144, 96). The page number is
    // required, so a plain "Page size:" line does not match.
    const std::regex size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = std::sregex_iterator(facts.info.begin(), facts.info.end(), size);
         it != std::sregex_iterator(); ++it)
        facts.sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    // The sizes stand in the order pdfinfo printed them, so sizes[0] belongs to page 1.
    return facts;
}

// qpdf exits with 0 only when it finds neither errors nor warnings, so a document that is readable
// but draws a warning fails here too. So does a missing file.
bool qpdf_clean(const fs::path& pdf, const fs::path& scratch) {
    const ProcessResult r =
        run_process({"/usr/bin/qpdf", "--check", pdf.string()}, scratch, scratch);
    return r.exit_code == 0;
}

// Gives the paths relative to dir, as in "sub/book.pdf". A folder that does not exist counts as
// empty, where the iterator would throw. Folders themselves are left out, so an empty one goes
// unnoticed.
std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// --- Output names of the three modes -------------------------------------------------------

struct ModeCase {
    // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores
    // and must differ from the other cases.
    const char* name;
    std::vector<std::string> arguments;   // "{S}" stands for the samples folder, "{O}" for out
    std::map<std::string, int> documents; // name under out -> pages
};

// gtest finds this overload by the argument's type. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Both keys are three characters long, which is the 3 in the replace call. The search restarts at
// the beginning after each replacement, so a value must not contain its own key or the loop would
// not end. With out as /tmp/t/out, "{O}/sub/book.pdf" becomes "/tmp/t/out/sub/book.pdf".
std::string expand(std::string text, const fs::path& out) {
    for (auto [key, value] : {std::pair{"{S}", samples.string()}, std::pair{"{O}", out.string()}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, 3, value);
    return text;
}

// The instantiation prefix makes these tests run as the suite Names/Modes. The plain TESTs named
// Modes further down form a suite of their own, which is why they can do without this fixture.
class Modes : public testing::TestWithParam<ModeCase> {};

TEST_P(Modes, WriteTheNamedDocuments) {
    REQUIRE_INSTALLATION(install);
    const ModeCase& c = GetParam();
    const fs::path out = install.root() / "out";
    // Only out itself is made here. The folder "sub" of the first case is left to the program.
    fs::create_directories(out); // a name without a dot creates no folder
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(expand(a, out));
    const ProcessResult run = install.folionic(arguments);
    EXPECT_EQ(run.exit_code, 0) << install.log();
    std::set<std::string> expected;
    for (const auto& [name, pages] : c.documents)
        expected.insert(name);
    // Comparing the whole set catches a document too many as well as one that is missing or
    // misnamed.
    EXPECT_EQ(files_under(out), expected);
    for (const auto& [name, pages] : c.documents) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(qpdf_clean(out / name, install.root()));
        EXPECT_EQ(pdf_facts(out / name, install.root()).pages, pages);
    }
    // A finished run must have removed its job file.
    EXPECT_TRUE(install.job_files().empty());
}

// The page counts follow from the samples: scan.tif has three frames and the others one, so
// cover.jpg with scan.tif gives 1 + 3 = 4 pages. The prefix goes before the file name, not before
// the folder, and the per-file output folder is accepted with or without a closing slash. In the
// last case the same file is given twice and still yields one document of one page; different
// files that share a name are numbered instead, as a test below shows.
INSTANTIATE_TEST_SUITE_P(
    Names, Modes,
    testing::Values(
        ModeCase{"all_in_one",
                 {"{S}/photos/cover.jpg", "{S}/scans/scan.tif", "-o", "{O}/sub/book.pdf"},
                 {{"sub/book.pdf", 4}}},
        ModeCase{"all_in_one_prefix",
                 {"{S}/photos/cover.jpg", "{S}/photos/cover.png", "-o", "{O}/book.pdf", "-p", "x_"},
                 {{"x_book.pdf", 2}}},
        ModeCase{"all_in_one_without_dot",
                 {"{S}/photos/cover.jpg", "{S}/photos/cover.png", "-o", "{O}/book"},
                 {{"book", 2}}},
        ModeCase{"per_file",
                 {"-e", "{S}/scans/scan.tif", "{S}/photos/cover.jpg", "-o", "{O}/"},
                 {{"scan.pdf", 3}, {"cover.pdf", 1}}},
        ModeCase{"per_file_prefix",
                 {"-e", "{S}/scans/scan.tif", "{S}/photos/cover.jpg", "-o", "{O}", "-p", "x_"},
                 {{"x_scan.pdf", 3}, {"x_cover.pdf", 1}}},
        ModeCase{"per_file_same_name_twice",
                 {"-e", "{S}/photos/cover.jpg", "{S}/photos/palette.bmp", "{S}/photos/cover.jpg",
                  "-o", "{O}"},
                 {{"cover.pdf", 1}, {"palette.pdf", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Modes, PerFolderNamedBelowTheSharedFolderInFirstSeenOrder) {
    REQUIRE_INSTALLATION(install);
    // The two names differ only in the case of one letter, so the temporary folder must lie on a
    // file system that tells them apart.
    const fs::path upper = install.root() / "in" / "Scans";
    const fs::path lower = install.root() / "in" / "scans";
    const fs::path deeper = install.root() / "in" / "scans" / "2024";
    fs::create_directories(upper);
    // This also creates "scans", the parent, into which b.png is copied.
    fs::create_directories(deeper);
    fs::copy_file(samples / "photos/cover.jpg", upper / "a.jpg");
    fs::copy_file(samples / "photos/cover.png", lower / "b.png");
    fs::copy_file(samples / "scans/scan.tif", upper / "c.tif");
    fs::copy_file(samples / "photos/palette.bmp", deeper / "d.bmp");
    const fs::path out = install.root() / "out";
    // The inputs of "Scans" are not neighbours on the command line: b.png from the other folder
    // stands between them. They must still end up in one document.
    const ProcessResult run = install.folionic(
        {"-d", (upper / "a.jpg").string(), (lower / "b.png").string(), (upper / "c.tif").string(),
         (deeper / "d.bmp").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Folders differing in letter case are two folders.
    EXPECT_EQ(files_under(out),
              (std::set<std::string>{"Scans.pdf", "scans.pdf", "scans_2024.pdf"}));
    // a.jpg gives one page and c.tif three, hence 4. The name of the deepest document joins its
    // path below the shared folder "in" with an underscore: scans/2024 becomes scans_2024.
    EXPECT_EQ(pdf_facts(out / "Scans.pdf", install.root()).pages, 4);
    EXPECT_EQ(pdf_facts(out / "scans.pdf", install.root()).pages, 1);
    EXPECT_EQ(pdf_facts(out / "scans_2024.pdf", install.root()).pages, 1);

    // Inputs of one folder only: the document is named after that folder.
    const fs::path single = install.root() / "single";
    // With one input folder there is no "in" level left to name things from, and the output folder
    // does not exist beforehand.
    ASSERT_EQ(install.folionic({"-d", (upper / "a.jpg").string(), "-o", single.string()}).exit_code,
              0);
    EXPECT_EQ(files_under(single), std::set<std::string>{"Scans.pdf"});
}

TEST(Modes, PerImageKeepsEveryInputOfTheSameName) {
    REQUIRE_INSTALLATION(install);
    // Two of the inputs clash inside one folder by differing only in extension, and the third
    // clashes from another folder. All would be photo.pdf.
    const fs::path a = install.root() / "in" / "a";
    const fs::path b = install.root() / "in" / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::copy_file(samples / "photos/cover.jpg", a / "photo.jpg");
    fs::copy_file(samples / "photos/cover.png", a / "photo.png");
    fs::copy_file(samples / "scans/scan.tif", b / "photo.tif");
    const fs::path out = install.root() / "out";
    const ProcessResult run =
        install.folionic({"-e", (a / "photo.jpg").string(), (a / "photo.png").string(),
                          (b / "photo.tif").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The first keeps the plain name and the later ones are numbered from 2.
    EXPECT_EQ(files_under(out),
              (std::set<std::string>{"photo.pdf", "photo (2).pdf", "photo (3).pdf"}));
    // In input order: the JPEG (150 dpi), the PNG (3779 dots per metre), the three-page TIFF.
    const PdfFacts jpeg = pdf_facts(out / "photo.pdf", install.root());
    // The sizes tell the documents apart, since the JPEG and the PNG have one page each.
    const PdfFacts png = pdf_facts(out / "photo (2).pdf", install.root());
    // These are fatal because the next lines index the first element.
    ASSERT_EQ(jpeg.sizes.size(), 1u);
    ASSERT_EQ(png.sizes.size(), 1u);
    // 300 pixels at 150 dpi are 300 * 72 / 150 = 144 points.
    EXPECT_NEAR(jpeg.sizes[0].first, 300 * 72.0 / 150, 0.01);
    // This comes to about 225.03 points. Rounding the resolution to 96 dpi would give 225, which
    // is outside the tolerance of 0.01, so the stated resolution has to be used exactly.
    EXPECT_NEAR(png.sizes[0].first, 300 * 72.0 / png_dpi, 0.01);
    EXPECT_EQ(pdf_facts(out / "photo (3).pdf", install.root()).pages, 3);
}

// --- Pages: one per frame, of the image's own size -----------------------------------------

TEST(Pages, SizeIsPixelsAtTheImagesResolution) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "all.pdf";
    // The inputs are given in the order of the expected sizes below: one JPEG page, three TIFF
    // pages, then the BMP, the PNG and the metafile, which makes seven.
    const ProcessResult run = install.folionic(
        {(samples / "photos/cover.jpg").string(), (samples / "scans/scan.tif").string(),
         (samples / "photos/palette.bmp").string(), (samples / "photos/cover.png").string(),
         (samples / "drawing.emf").string(), "-o", out.string()});
    ASSERT_EQ(run.exit_code, 0) << install.log();
    const PdfFacts facts = pdf_facts(out, install.root());
    ASSERT_EQ(facts.pages, 7);
    // Width and height are pixels * 72 / dpi. The JPEG gives 144 x 96 points and each TIFF frame
    // 144 x 108. The BMP keeps its pixel count because at 72 dpi one pixel is one point. The
    // metafile is converted from millimetres, 320 * 72 / 25.4 being about 907.09.
    const std::vector<std::pair<double, double>> want = {
        {300 * 72.0 / 150, 200 * 72.0 / 150}, // JPEG at 150 dpi
        {400 * 72.0 / 200, 300 * 72.0 / 200}, // three TIFF frames at 200 dpi
        {400 * 72.0 / 200, 300 * 72.0 / 200},
        {400 * 72.0 / 200, 300 * 72.0 / 200},
        {160, 120},                                   // BMP without a resolution: 72 dpi
        {300 * 72.0 / png_dpi, 200 * 72.0 / png_dpi}, // PNG at 3779 dots per metre
        {320 * 72 / 25.4, 240 * 72 / 25.4}, // metafile: its reference device, 320 x 240 mm
    };
    // Fatal, so that the loop cannot read past the end of facts.sizes.
    ASSERT_EQ(facts.sizes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(facts.sizes[i].first, want[i].first, 0.01) << "page " << i + 1;
        EXPECT_NEAR(facts.sizes[i].second, want[i].second, 0.01) << "page " << i + 1;
    }
}

TEST(Pages, JpegDataIsCopiedUnchanged) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "photo.pdf";
    ASSERT_EQ(
        install.folionic({(samples / "photos/cover.jpg").string(), "-o", out.string()}).exit_code,
        0);
    const fs::path extracted = install.root() / "img";
    // With -all, pdfimages writes a JPEG stream out as it is stored instead of decoding it, so
    // equal bytes mean that the photo was not compressed a second time.
    command_output({"pdfimages", "-all", out.string(), extracted.string()}, install.root());
    EXPECT_EQ(read_text(extracted.string() + "-000.jpg"), read_text(samples / "photos/cover.jpg"));
}

// The codec libraries a run needs are opened when a file first needs them: a run of photos
// loads none of the others.
struct LibraryCase {
    const char* name;
    const char* input; // under samples/
    // Names without the version that follows on disk: "libtiff.so" also matches a file called
    // libtiff.so.6.
    std::vector<std::string> loaded;
    std::vector<std::string> not_loaded;
};

void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class LibrariesOnDemand : public testing::TestWithParam<LibraryCase> {};

TEST_P(LibrariesOnDemand, OpenedOnlyForTheFilesThatNeedThem) {
    REQUIRE_INSTALLATION(install);
    const LibraryCase& c = GetParam();
    const fs::path out = install.root() / "out.pdf";
    const fs::path trace = install.root() / "loader";
    // LD_DEBUG makes the dynamic loader report its work on libraries, and LD_DEBUG_OUTPUT sends
    // the report to files, so it does not mix with the captured standard error.
    const ProcessResult run =
        install.folionic({(samples / c.input).string(), "-o", out.string()},
                         {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + trace.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err << install.log();
    // A run that wrote no page would say little about which libraries a conversion needs.
    EXPECT_GT(pdf_facts(out, install.root()).pages, 0);
    // The loader writes "calling init: <path>" for every library it brings in, to a file
    // named after the trace and the process.
    std::string loads;
    // The process number is not known here, so every file with the prefix is read and joined.
    for (const auto& entry : fs::directory_iterator(install.root()))
        if (entry.path().filename().string().starts_with("loader."))
            loads += read_text(entry.path());
    // Without this check an empty trace would let all the tests for libraries that must not be
    // loaded pass.
    ASSERT_NE(loads.find("calling init: "), std::string::npos) << "no loader trace";
    // The slash in front ties the name to the start of a file name, so a library whose name merely
    // ends in the same letters does not count.
    for (const std::string& library : c.loaded)
        EXPECT_NE(loads.find("/" + library), std::string::npos) << library << " was not loaded";
    for (const std::string& library : c.not_loaded)
        EXPECT_EQ(loads.find("/" + library), std::string::npos) << library << " was loaded";
}

// The JPEG row requires no library and just rules four out. Each of the other rows requires the
// codec of its own format and rules out those of the other formats.
const LibraryCase library_cases[] = {
    {"Jpeg",
     "photos/cover.jpg",
     {},
     {"libtiff.so", "libpng16.so", "libuemf.so", "libfontconfig.so"}},
    {"Tiff", "scans/scan.tif", {"libtiff.so"}, {"libpng16.so", "libuemf.so"}},
    {"Png", "photos/cover.png", {"libpng16.so"}, {"libtiff.so", "libuemf.so"}},
    {"Metafile", "drawing.emf", {"libuemf.so"}, {"libtiff.so", "libpng16.so"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, LibrariesOnDemand, testing::ValuesIn(library_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pages, SharedTestImagesGiveOnePagePerFrame) {
    // Asked first, so that without the shared images the test is skipped before any installation
    // is set up.
    if (!fs::exists(testdata))
        GTEST_SKIP() << "shared test data not found at " << testdata;
    REQUIRE_INSTALLATION(install);
    struct Case {
        const char* file;
        int pages;
    };
    const Case cases[] = {
        {"tiff/pillow/multipage.tiff", 3}, {"tiff/libtiff.net/multipage.tif", 3},
        {"tiff/pillow/g4-multi.tiff", 3},  {"jpeg/pillow/pil_sample_cmyk.jpg", 1},
        {"png/pngsuite/basn3p08.png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!fs::exists(testdata / c.file))
            continue;
        // The cases share one output path, each run replacing the document of the one before. The
        // exit code therefore has to be checked along with the pages, as a failed run could leave
        // the earlier document in place.
        const fs::path out = install.root() / "one.pdf";
        const ProcessResult run =
            install.folionic({(testdata / c.file).string(), "-o", out.string()});
        EXPECT_EQ(run.exit_code, 0) << install.log();
        EXPECT_TRUE(qpdf_clean(out, install.root()));
        EXPECT_EQ(pdf_facts(out, install.root()).pages, c.pages);
    }
}

// --- Bookmarks and profiles ----------------------------------------------------------------

TEST(Bookmarks, OnePerPageNamedAfterFileAndFrame) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "marked.pdf";
    ASSERT_EQ(install
                  .folionic({"-b", (samples / "scans/scan.tif").string(),
                             (samples / "photos/cover.jpg").string(), "-o", out.string()})
                  .exit_code,
              0);
    // mutool prints each outline entry with its title in quotes, in document order.
    const std::string outline =
        command_output({"mutool", "show", out.string(), "outline"}, install.root());
    // A file with several frames gets a page number in its titles; the single-frame JPEG is named
    // by its file name alone.
    const std::vector<std::string> titles = {"scan.tif page 1", "scan.tif page 2",
                                             "scan.tif page 3", "cover.jpg"};
    // Each search starts where the last title was found, so the titles must appear in this order.
    // After a miss the position is npos, and the titles behind it are reported as missing too.
    std::size_t at = 0;
    for (const std::string& title : titles) {
        at = outline.find("\"" + title + "\"", at);
        EXPECT_NE(at, std::string::npos) << title << " missing or out of order in\n" << outline;
    }
}

TEST(Profiles, ChosenProfileReachesTheDocument) {
    REQUIRE_INSTALLATION(install);
    // One process makes all the calls: it adds the profile, sets its properties one by one and
    // ends with UpdateProfile. The quotes and umlauts in the name check that it survives the
    // command line and the store, as the author's name does on its way into the document.
    const ProcessResult made = install.comcall({"AddProfile", "Säcure \"scans\"",
                                                "--",         "Title=Quarterly report",
                                                "--",         "Author=Zoë",
                                                "--",         "Layout=3",
                                                "--",         "Mode=1",
                                                "--",         "Version=1",
                                                "--",         "PdfProtectionEnabled=1",
                                                "--",         "UserPassword=open sesame",
                                                "--",         "OwnerPassword=owner",
                                                "--",         "KeyLength=1",
                                                "--",         "EnablePrinting=1",
                                                "--",         "UpdateProfile"});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    // Profile 0 stays the one used when no name is given.
    ASSERT_EQ(install.comcall({"SetActual", "0"}).exit_code, 0);

    // The next run names the profile with -s although profile 0 is the actual one, so the values
    // found below can come only from the named profile.
    const fs::path out = install.root() / "secure.pdf";
    ASSERT_EQ(install
                  .folionic({"-s", "Säcure \"scans\"", (samples / "photos/cover.png").string(),
                             "-o", out.string()})
                  .exit_code,
              0)
        << install.log();
    // The document is encrypted, so pdfinfo needs the user password before it can show any of the
    // properties.
    const PdfFacts facts = pdf_facts(out, install.root(), {"-upw", "open sesame"});
    // The blanks belong to the column layout of pdfinfo and have to match exactly.
    EXPECT_NE(facts.info.find("Title:           Quarterly report"), std::string::npos)
        << facts.info;
    EXPECT_NE(facts.info.find("Author:          Zoë"), std::string::npos) << facts.info;
    EXPECT_NE(facts.info.find("Encrypted:       yes"), std::string::npos) << facts.info;
    EXPECT_NE(facts.info.find("PDF version:     1.4"), std::string::npos) << facts.info;
    // Shows that the password is really needed: with a wrong one qpdf must fail to open the
    // document.
    const ProcessResult wrong =
        run_process({"/usr/bin/qpdf", "--password=wrong", "--check", out.string()}, install.root(),
                    install.root());
    EXPECT_NE(wrong.exit_code, 0);
    // qpdf lists the permissions one by one. Printing was enabled in the profile and shows as
    // allowed at low resolution; extraction was not set and must be refused.
    const std::string encryption = command_output(
        {"qpdf", "--password=open sesame", "--show-encryption", out.string()}, install.root());
    EXPECT_NE(encryption.find("R = 3"), std::string::npos) << encryption;
    EXPECT_NE(encryption.find("print low resolution: allowed"), std::string::npos) << encryption;
    EXPECT_NE(encryption.find("extract for any purpose: not allowed"), std::string::npos)
        << encryption;
    // The layout and the mode are entries of the document catalog, which mutool prints as plain
    // PDF syntax.
    const std::string catalog = command_output(
        {"mutool", "show", "-p", "open sesame", out.string(), "trailer/Root"}, install.root());
    EXPECT_NE(catalog.find("/PageLayout /TwoColumnRight"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("/PageMode /UseOutlines"), std::string::npos) << catalog;
}

TEST(Profiles, UnknownNameIsAnErrorThatNamesTheProfiles) {
    REQUIRE_INSTALLATION(install);
    ASSERT_EQ(
        install.comcall({"AddProfile", "Report", "--", "Title=From Report", "--", "UpdateProfile"})
            .exit_code,
        0);
    // "REPORT" differs from the stored "Report" only in case and must be refused just like a name
    // that does not exist at all.
    for (const char* name : {"REPORT", "Nope"}) {
        SCOPED_TRACE(name);
        const fs::path out = install.root() / "case.pdf";
        const ProcessResult run = install.folionic(
            {"-s", name, (samples / "photos/cover.png").string(), "-o", out.string()});
        // An unknown name must not fall back to the default profile: the run fails and writes no
        // document.
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_NE(run.err.find("folionic: Unknown profile \"" + std::string(name) +
                               "\". The profiles are: \"<default>\", \"Report\"."),
                  std::string::npos)
            << run.err;
    }
}

// --- Failures ------------------------------------------------------------------------------

TEST(Failures, BrokenInputIsNamedAndTheRestWritten) {
    REQUIRE_INSTALLATION(install);
    const fs::path broken = install.root() / "broken.png";
    // The eight signature bytes are right and what follows is not, so the file passes for a PNG
    // and fails only when its content is read.
    write_text(broken, "\x89PNG\r\n\x1a\nnot really");
    const fs::path out = install.root() / "mixed.pdf";
    const ProcessResult run =
        install.folionic({(samples / "photos/cover.jpg").string(), broken.string(),
                          (samples / "photos/cover.png").string(), "-o", out.string()});
    // The exit code is 3 even though a document was written: one failed input is enough.
    EXPECT_EQ(run.exit_code, 3);
    // The reason reaches standard error, a file here, as it reaches the log.
    const std::string line = "Cannot convert " + broken.string() + ": the PNG data";
    EXPECT_NE(install.log().find(line), std::string::npos) << install.log();
    EXPECT_NE(run.err.find("folionic: " + line), std::string::npos) << run.err;
    // The broken file leaves no blank page between the two good ones.
    EXPECT_EQ(pdf_facts(out, install.root()).pages, 2);
    EXPECT_TRUE(install.job_files().empty());
}

// A metafile whose device is two billion pixels on one millimetre: billions of dots per inch.
// It is refused alone with its reason; the pages around it are written.
TEST(Failures, AbsurdHeaderValuesRefuseTheirFrameAlone) {
    REQUIRE_INSTALLATION(install);
    std::string bytes = read_text(samples / "drawing.emf");
    // The fields changed below end at byte 84, inside the 88 bytes of the basic metafile header.
    // The check keeps the writes within the string.
    ASSERT_GT(bytes.size(), 88u);
    // Stores the value with the lowest byte first, as metafiles do: 0x7FFFFFFF becomes FF FF FF
    // 7F.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    // Only the two widths change; the rest of the metafile stays valid, so the resolution is the
    // one reason to refuse it.
    put32(72, 0x7FFFFFFF); // device width in pixels
    put32(80, 1);          // device width in millimetres
    const fs::path absurd = install.root() / "absurd.emf";
    write_text(absurd, bytes);
    const fs::path out = install.root() / "around.pdf";
    const ProcessResult run =
        install.folionic({(samples / "photos/cover.jpg").string(), absurd.string(),
                          (samples / "photos/cover.png").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.err.find("folionic: Cannot convert " + absurd.string() +
                           ": the metafile's reference device has an impossible resolution"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(pdf_facts(out, install.root()).pages, 2);
}

TEST(Failures, CorruptFileAloneLeavesTheOldDocumentUntouched) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "book.pdf";
    ASSERT_EQ(
        install.folionic({(samples / "photos/cover.jpg").string(), "-o", out.string()}).exit_code,
        0);
    // Kept in full, so that the comparison after each run is byte for byte.
    const std::string before = read_text(out);
    // A PNG cut in half: its header reads well, its pixels do not.
    const fs::path broken = install.root() / "scan.png";
    const std::string whole = read_text(samples / "photos/cover.png");
    write_text(broken, whole.substr(0, whole.size() / 2));
    // The document is the path the run would have written to, had its input been good.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string document;
    };
    // In the per-image case the output is a folder and the name comes from the input: scan.png
    // leads to scan.pdf in the root of the installation.
    const Case cases[] = {
        {"all_in_one", {broken.string(), "-o", out.string()}, out.string()},
        {"per_image",
         {"-e", broken.string(), "-o", install.root().string()},
         (install.root() / "scan.pdf").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // book.pdf already stands from the run above. The other case needs an old document put in
        // place first, and any known content will do.
        if (c.document != out.string())
            write_text(c.document, before);
        const ProcessResult run = install.folionic(c.arguments);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(read_text(c.document), before);
        // Two messages are expected: one names the input and why it failed, the other names the
        // document that was left alone.
        EXPECT_NE(run.err.find("folionic: Cannot convert " + broken.string()), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("folionic: Nothing was written to " + c.document +
                               ": none of its pages could be drawn."),
                  std::string::npos)
            << run.err;
    }
}

TEST(Failures, DocumentThatCannotBeWrittenDoesNotStopTheOthers) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "out";
    // A folder stands where the first document should go: it cannot be replaced.
    fs::create_directories(out / "cover.pdf");
    // The document that must fail comes first, so finding scan.pdf afterwards shows that the run
    // went on.
    const ProcessResult run =
        install.folionic({"-e", (samples / "photos/cover.jpg").string(),
                          (samples / "scans/scan.tif").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(fs::is_directory(out / "cover.pdf"));
    EXPECT_NE(run.err.find("folionic: Cannot write " + (out / "cover.pdf").string()),
              std::string::npos)
        << run.err;
    EXPECT_EQ(pdf_facts(out / "scan.pdf", install.root()).pages, 3);
}

TEST(Failures, UnregisteredServerWritesNothingAndSaysSo) {
    REQUIRE_INSTALLATION(install);
    // Done after the macro has seen a successful registration, so the failure below comes from the
    // missing entry and not from a broken set-up.
    install.unregister();
    const fs::path out = install.root() / "none.pdf";
    const ProcessResult run =
        install.folionic({(samples / "photos/cover.jpg").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(fs::exists(out));
    // The log has to work without the server, since it is where this failure is recorded.
    EXPECT_NE(install.log().find("Cannot create the options server"), std::string::npos);
    // The fix, with the paths of this installation.
    const std::string fix = "Register it with \"" + (install.bin() / "regsvr").string() + " " +
                            (install.bin() / "libtallowray.so").string() + "\"";
    EXPECT_NE(run.err.find(fix), std::string::npos) << run.err;
    EXPECT_NE(install.log().find(fix), std::string::npos) << install.log();
}

TEST(Failures, OldDocumentSurvivesAnUnwritableRun) {
    REQUIRE_INSTALLATION(install);
    // The output names an existing folder: nothing can be written there, and it stays.
    const fs::path out = install.root() / "taken.pdf";
    fs::create_directories(out);
    const ProcessResult run =
        install.folionic({(samples / "photos/cover.jpg").string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(fs::is_directory(out));
    // The reason must be given as well as the path, so the user learns that a folder is in the
    // way.
    EXPECT_NE(install.log().find("Cannot write " + out.string() + ": it is a folder."),
              std::string::npos)
        << install.log();
}

TEST(Failures, InputsThatAreNotFilesGiveNoPage) {
    REQUIRE_INSTALLATION(install);
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here. A
    // run that simply opened it would hang, so the kind of file has to be looked at first. The
    // name ends in .jpg so that the extension gives nothing away.
    const fs::path fifo = install.root() / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path out = install.root() / "fifo.pdf";
    const ProcessResult run = install.folionic(
        {(samples / "photos/cover.jpg").string(), fifo.string(), "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3) << install.log();
    // The page is that of cover.jpg.
    EXPECT_EQ(pdf_facts(out, install.root()).pages, 1);
}

// --- Opening the result --------------------------------------------------------------------

TEST(OpenResult, OpenerGetsTheOutputAsOneArgument) {
    REQUIRE_INSTALLATION(install);
    // Stands in for the desktop's opener, so no viewer starts and the arguments can be read back.
    const fs::path fake_bin = install.root() / "fakebin";
    fs::create_directories(fake_bin);
    const fs::path record = install.root() / "opened.txt";
    // The script records the number of its arguments and the first of them, as in
    // "1|/tmp/t/file.pdf".
    write_text(fake_bin / "xdg-open",
               "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.string() + "\"\n");
    fs::permissions(fake_bin / "xdg-open", fs::perms(0755));
    // The blanks, the semicolon and the $( ) would split the name or run a command if it passed
    // through a shell unquoted.
    const fs::path out = install.root() / "open me; $(x).pdf";
    const char* path = std::getenv("PATH");
    // The folder of the script goes in front of the usual PATH, so its xdg-open is found first
    // while other programs can still be found.
    const ProcessResult run =
        install.folionic({"-a", (samples / "photos/cover.jpg").string(), "-o", out.string()},
                         {"PATH=" + fake_bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
    EXPECT_EQ(run.exit_code, 0);
    // The opener may still be at work when folionic has ended, so the record is awaited for up to
    // 500 * 10 ms, about five seconds.
    for (int i = 0; i < 500 && read_text(record).empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(read_text(record), "1|" + out.string());
    EXPECT_TRUE(fs::exists(out));
}

// --- Runs side by side, paths, the log --------------------------------------------------------

TEST(SideBySide, EachRunConvertsExactlyItsOwnFiles) {
    REQUIRE_INSTALLATION(install);
    const std::vector<std::string> first = {(samples / "photos/cover.jpg").string()};
    const std::vector<std::string> second = {(samples / "scans/scan.tif").string(),
                                             (samples / "photos/palette.bmp").string()};
    // Twenty rounds give a clash between two runs, for example over the name of a job file, more
    // chances to show.
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        const fs::path one = install.root() / ("one" + std::to_string(pair) + ".pdf");
        const fs::path two = install.root() / ("two" + std::to_string(pair) + ".pdf");
        std::vector<std::string> first_arguments = first;
        first_arguments.insert(first_arguments.end(), {"-o", one.string()});
        std::vector<std::string> second_arguments = second;
        second_arguments.insert(second_arguments.end(), {"-o", two.string()});
        // Both are started before either is waited for, and each has a capture name of its own.
        const StartedProcess a = install.start_folionic(first_arguments, "a");
        const StartedProcess b = install.start_folionic(second_arguments, "b");
        const ProcessResult ra = wait_process(a);
        const ProcessResult rb = wait_process(b);
        EXPECT_EQ(ra.exit_code, 0) << ra.err;
        EXPECT_EQ(rb.exit_code, 0) << rb.err;
        // The two jobs differ in their page counts, 1 against 3 + 1 = 4, so files that slipped
        // from one run into the other would change a number.
        const PdfFacts facts_one = pdf_facts(one, install.root());
        const PdfFacts facts_two = pdf_facts(two, install.root());
        EXPECT_EQ(facts_one.pages, 1);
        EXPECT_EQ(facts_two.pages, 4);
        ASSERT_EQ(facts_one.sizes.size(), 1u);
        EXPECT_NEAR(facts_one.sizes[0].first, 300 * 72.0 / 150, 0.01); // cover.jpg
    }
    EXPECT_TRUE(install.job_files().empty());
}

TEST(Paths, RelativeOutputIsTakenWhereTheUserStands) {
    REQUIRE_INSTALLATION(install);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* document; // under the working folder
    };
    // The input is put in front of these arguments below. The second case also shows that the
    // prefix goes before the file name and not before the "./".
    const Case cases[] = {
        {"all_in_one", {"-o", "books/book.pdf"}, "books/book.pdf"},
        {"all_in_one_with_prefix", {"-o", "./book.pdf", "-p", "x_"}, "x_book.pdf"},
        {"per_image", {"-e", "-o", "per-image"}, "per-image/cover.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, different from both the program directory and the usual
        // working folder, so a path resolved against either of those would be noticed.
        const fs::path elsewhere = install.root() / c.name;
        fs::create_directories(elsewhere);
        std::vector<std::string> arguments = {(samples / "photos/cover.jpg").string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = install.folionic(arguments, {}, elsewhere);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(pdf_facts(elsewhere / c.document, install.root()).pages, 1);
        // The document must not have been placed relative to the program directory instead.
        EXPECT_EQ(files_under(install.bin()).count(c.document), 0u);
    }
}

TEST(Log, SizeBoundHoldsAfterAThousandLines) {
    REQUIRE_INSTALLATION(install);
    // A thousand inputs that do not exist: one line each, in the log and on standard error.
    std::string list;
    for (int i = 0; i < 1000; ++i)
        list += "missing" + std::to_string(i) + ".jpg\n";
    write_text(install.work() / "list.txt", list);
    const fs::path out = install.root() / "none.pdf";
    // The list is named by a relative path and is found because the run starts in work().
    const ProcessResult run = install.folionic({"-@", "list.txt", "-o", out.string()});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(fs::exists(out));
    // Standard error gets all thousand lines; the size bound applies to the log alone.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1000) << run.err.substr(0, 500);
    const std::string log = install.log();
    // The log must stay within 4096 bytes, and the lower limit makes sure that trimming it does
    // not throw nearly everything away.
    EXPECT_LE(log.size(), 4096u);
    EXPECT_GT(log.size(), 2048u);
    // The newest lines stay, whole and in order.
    EXPECT_NE(log.find("missing999.jpg"), std::string::npos) << log;
    // The full name with its extension is searched, so "missing10.jpg" or "missing100.jpg" does
    // not count as the oldest line.
    EXPECT_EQ(log.find("missing0.jpg"), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
    // Matches a beginning such as "2024-01-31 09:05:07:042 [4711] " followed by a tab: date, time
    // with milliseconds, and a number in brackets.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[\d+\] \t)");
    std::istringstream lines(log);
    // A line cut at its front by the trimming would lack the stamp. The tab must also come early:
    // in the example above the blank before it is at position 30, so 40 leaves room for longer
    // numbers.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_search(line, stamp) && line.find(" \t") < 40) << line;
}

TEST(Signals, InterruptedRunLeavesNoJobFileAndNoDocument) {
    REQUIRE_INSTALLATION(install);
    // A job long enough to be caught while it runs: the same three-page scan many times.
    std::string list;
    for (int i = 0; i < 400; ++i)
        list += (samples / "scans/scan.tif").string() + "\n";
    write_text(install.work() / "long.txt", list);
    // Both signals must be handled in the same way: the run tidies up and then ends by the signal.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path out = install.root() / "long.pdf";
        const StartedProcess run =
            install.start_folionic({"-@", "long.txt", "-o", out.string()}, "signal");
        bool seen = false;
        // The signal is sent only once a job file exists; earlier there might be nothing to clean
        // up and the test would prove little. The wait is at most 1000 * 5 ms, about five seconds.
        for (int i = 0; i < 1000 && !seen; ++i) {
            seen = !install.job_files().empty();
            if (!seen)
                ::usleep(5000);
        }
        EXPECT_TRUE(seen) << "no job file appeared";
        ::kill(run.pid, signal);
        const ProcessResult ended = wait_process(run);
        if (ended.exit_code == 0) {
            // The run was quicker than the signal; nothing to judge.
            continue;
        }
        // The parent must see the run as ended by the signal itself and not by an ordinary exit
        // code, so a calling shell can tell that it was interrupted.
        EXPECT_EQ(ended.signal, signal);
        EXPECT_TRUE(install.job_files().empty());
        EXPECT_FALSE(fs::exists(out));
        // Nor a temporary file of the document beside it.
        for (const auto& entry : fs::directory_iterator(out.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".long.pdf")) << entry.path();
    }
}

TEST(Signals, FileSizeLimitIsAWriteFailureWithItsLogLine) {
    REQUIRE_INSTALLATION(install);
    std::string list;
    for (int i = 0; i < 20; ++i)
        list += (samples / "photos/cover.png").string() + "\n";
    write_text(install.work() / "pages.txt", list);
    // In the call below the shell takes the program's path as $0 and the rest as its arguments, so
    // the names need no quoting inside the script. The exec keeps the process number, so the
    // result waited for is that of folionic itself.
    const fs::path out = install.root() / "limited.pdf";
    // The limit holds for the child shell and the program it becomes: 40 blocks are enough for
    // the job file and the log, not for the document.
    const StartedProcess run = start_process(
        {"/bin/sh", "-c", "ulimit -f 40 && exec \"$0\" \"$@\"",
         (install.bin() / "folionic").string(), "-@", "pages.txt", "-o", out.string()},
        install.work(), install.root(), install.environment(), "limited");
    const ProcessResult ended = wait_process(run);
    // By default a write beyond the limit kills the process with SIGXFSZ. The run must instead see
    // a failed write, report it and end with its usual exit code.
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.exit_code, 3) << ended.err;
    EXPECT_NE(ended.err.find("folionic: Cannot write " + out.string()), std::string::npos)
        << ended.err;
    EXPECT_NE(install.log().find("Cannot write " + out.string()), std::string::npos)
        << install.log();
    // No partly written document may be left under the final name.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(install.job_files().empty());
}
// --- The window: a module beside the program, loaded only when a window is wanted ---------

// The installation holds no window module unless a test puts one there: every other test
// here shows that the unattended run needs none.
constexpr char window_module[] = "folionic-desktop.so";

struct MissingWindowCase {
    const char* name;
    const char* module_from; // what lies where the module should: nullptr nothing, "" text,
                             // else a library of the build that is not the module
    const char* reason;      // what the message says after the module's path
};

void PrintTo(const MissingWindowCase& c, std::ostream* out) { *out << c.name; }

class MissingWindow : public testing::TestWithParam<MissingWindowCase> {};

TEST_P(MissingWindow, NoArgumentsSayWhyTheWindowCannotOpen) {
    REQUIRE_INSTALLATION(install);
    const MissingWindowCase& c = GetParam();
    const fs::path module = install.bin() / window_module;
    // The null pointer leaves the place empty, a name copies that library there, and the empty
    // string writes plain text. The text is a few hundred bytes long because the loader calls a
    // file shorter than an ELF header too short instead of naming an invalid header.
    if (c.module_from && *c.module_from)
        fs::copy_file(bin_dir / c.module_from, module);
    else if (c.module_from)
        write_text(module, std::string(20 * 14, 'x') + "not a library\n");
    // No arguments ask for the window. The offscreen platform keeps Qt from needing a display.
    const ProcessResult run = install.folionic({}, {"QT_QPA_PLATFORM=offscreen"});
    // The code is 1 here, unlike the 3 of a conversion that failed.
    EXPECT_EQ(run.exit_code, 1);
    // For the loader's own words the message reads "cannot load <path>: invalid ELF header."; for
    // a library that loads but is not the module it reads "<path> has no entry ...", without
    // "cannot load".
    const bool loader_words = std::string_view(c.reason).starts_with(":");
    const std::string message =
        "Cannot open the desktop window: " +
        (loader_words ? "cannot load " + module.string() : module.string()) + c.reason + ".";
    // The whole of standard error is compared, so nothing else may be printed. In the log the same
    // message follows the blank and tab that close the stamp.
    EXPECT_EQ(run.err, "folionic: " + message + "\n");
    EXPECT_NE(install.log().find(" \t" + message + "\n"), std::string::npos) << install.log();
}

// The first two reasons are the wording of the glibc loader. The third uses a real library of the
// build, which loads but lacks the entry point.
const MissingWindowCase missing_window_cases[] = {
    {"absent", nullptr, ": cannot open shared object file: No such file or directory"},
    {"not_a_library", "", ": invalid ELF header"},
    {"another_library", "libtallowray.so",
     " has no entry folionic_desktop_front_end: it is not the desktop module of folionic"},
};

INSTANTIATE_TEST_SUITE_P(Modules, MissingWindow, testing::ValuesIn(missing_window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindow, WithoutTheModuleTheRunConvertsAndSaysWhy) {
    REQUIRE_INSTALLATION(install);
    const fs::path out = install.root() / "photo.pdf";
    const ProcessResult run =
        install.folionic({"-w", (samples / "photos/cover.jpg").string(), "-o", out.string()},
                         {"QT_QPA_PLATFORM=offscreen"});
    // The progress window is an extra: without it the run still converts and succeeds, whereas a
    // run without arguments has nothing else to do and fails.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(out));
    // Stops before the end of the loader's sentence, so just the path and the kind of failure are
    // checked.
    const std::string message = "Cannot show the progress window: cannot load " +
                                (install.bin() / window_module).string() +
                                ": cannot open shared object file";
    EXPECT_NE(run.err.find("folionic: " + message), std::string::npos) << run.err;
    EXPECT_NE(install.log().find(message), std::string::npos) << install.log();
}

TEST(ProgressWindow, ComesFromTheModuleBesideTheProgram) {
    REQUIRE_INSTALLATION(install);
    if (!fs::exists(bin_dir / window_module))
        GTEST_SKIP() << "the window module is not built in " << bin_dir;
    // The installation leaves the module out on purpose, so it is added by hand here, beside the
    // program where it is looked for.
    fs::copy_file(bin_dir / window_module, install.bin() / window_module);
    const fs::path out = install.root() / "photo.pdf";
    const ProcessResult run =
        install.folionic({"-w", (samples / "photos/cover.jpg").string(), "-o", out.string()},
                         {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Failing to load the module would give a "Cannot show" message without changing the exit
    // code, so the absence of such a message is what shows that it loaded.
    EXPECT_EQ(run.err.find("Cannot"), std::string::npos) << run.err;
    EXPECT_EQ(pdf_facts(out, install.root()).pages, 1);
    EXPECT_TRUE(install.job_files().empty());
}

} // namespace
