// Numbers written into a PDF ignore the locale: a document (an image page, a metafile page,
// an outline, encryption) and a metafile's page content come out byte for byte the same under
// a locale whose decimal separator is a comma as under the C locale.

#include "metafile/tests/record_writer.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/play_metafile.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace emf_testing {
namespace {

constexpr const char* comma_locale = "de_DE.UTF-8";

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs `make` under the locale `name` for every category, then restores the C locale.
template <typename Make> auto under_locale(const char* name, Make make) {
    std::setlocale(LC_ALL, name);
    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    return make();
}

class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        const bool set = std::setlocale(LC_ALL, comma_locale) != nullptr &&
                         std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        std::setlocale(LC_ALL, "C");
        if (!set) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << "the locale " << comma_locale
                       << " is missing; scripts/install-deps.sh generates it";
            }
            GTEST_SKIP() << "the locale " << comma_locale
                         << " is not installed (scripts/install-deps.sh generates it)";
        }
    }
    testing_support::TempDir dir_;
};

// A picture with fractional coordinates after placement: a thick line, an ellipse (curves),
// a bitmap and text with recorded advances, in a standard font and in an embedded one.
void write_picture(const std::filesystem::path& file) {
    RecordWriter w(file);
    w.add(U_EMRCREATEPEN_set(1, logpen_set(U_PS_SOLID, U_POINT{3, 0}, U_RGB(10, 120, 200))));
    w.add(U_EMRSELECTOBJECT_set(1));
    const U_POINTL line[] = {{10, 10}, {101, 13}, {57, 99}};
    w.add(U_EMRPOLYLINE_set(U_RECTL{0, 0, -1, -1}, 3, line));
    w.add(U_EMRELLIPSE_set(U_RECTL{120, 30, 217, 111}));
    Dib dib = make_dib(2, 2, 24, U_BI_RGB, {}, std::vector<std::uint8_t>(16, 128));
    w.add(U_EMRSTRETCHDIBITS_set(U_RECTL{0, 0, -1, -1}, {20, 120}, {53, 37}, {0, 0}, {2, 2},
                                 U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                 static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
    char16_t hi[] = u"Hi";
    std::uint32_t dx[] = {11, 13};
    char* text = emrtext_set({30, 200}, 2, 2, hi, U_ETO_NO_RECT, U_RECTL{0, 0, 0, 0}, dx);
    w.add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1.3F, 1.3F,
                               reinterpret_cast<PU_EMRTEXT>(text)));
    std::free(text);
    // Text beyond Latin-1 brings an embedded font with its widths and descriptor.
    char16_t omega[] = u"Ωμέγα";
    std::uint32_t omega_dx[] = {13, 11, 10, 11, 12};
    text = emrtext_set({150, 200}, 5, 2, omega, U_ETO_NO_RECT, U_RECTL{0, 0, 0, 0}, omega_dx);
    w.add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1.3F, 1.3F,
                               reinterpret_cast<PU_EMRTEXT>(text)));
    std::free(text);
    w.finish();
}

// Writes a reproducible protected document with an image page and a metafile page, each
// with a bookmark, and returns its bytes.
std::vector<std::uint8_t> write_document(const std::filesystem::path& file,
                                         const std::filesystem::path& metafile) {
    auto document = pdf::create_pdf_document();
    auto ok = [&](pdf::Status status) {
        EXPECT_TRUE(pdf::succeeded(status)) << document->last_error();
    };
    imaging::Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.bits_per_pixel = 24;
    bitmap.stride = 9;
    bitmap.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    ok(document->SetFileName(file.string()));
    ok(document->SetResolution(150));
    ok(document->SetTitle("Zahlen 1,5"));
    ok(document->SetEncryption(1));
    ok(document->SetKeyLength(1));
    ok(document->SetUserPassword("user"));
    ok(document->SetOwnerPassword("owner"));
    ok(document->BeginDoc());
    ok(document->SetPageHeight(333));
    ok(document->SetPageWidth(257));
    int image = 0;
    ok(document->AddImageFromBitmap(bitmap, 0, image));
    ok(document->ShowImage(image, 10.25, 7.5, 123.75, 99.125, 0));
    ok(document->ReleaseImage(image));
    ok(document->NewPage());
    ok(document->SetPageHeight(301));
    ok(document->SetPageWidth(211));
    ok(document->PlayMetafile(metafile.string(), 1.5, 2.25, 0.73, 0.61));
    for (int page = 0; page < 2; ++page) {
        int destination = 0;
        int bookmark = 0;
        ok(document->CreateDestination(page, 0, destination));
        ok(document->AddBookmark(-1, "Seite " + std::to_string(page + 1), destination, 1,
                                 bookmark));
    }
    ok(document->EndDoc());
    return read_file(file);
}

TEST_F(CommaLocale, DocumentIsTheSameByteForByte) {
    const ScopedEnvironment epoch("SOURCE_DATE_EPOCH", "1700000000");
    const auto metafile = dir_ / "picture.emf";
    write_picture(metafile);
    const auto plain = write_document(dir_ / "c.pdf", metafile);
    const auto comma =
        under_locale(comma_locale, [&] { return write_document(dir_ / "comma.pdf", metafile); });
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == comma) << "the document written under " << comma_locale
                                << " differs from the one written under the C locale";
}

TEST_F(CommaLocale, PlayedMetafileIsTheSameByteForByte) {
    const auto metafile = dir_ / "picture.emf";
    write_picture(metafile);
    const auto bytes = read_file(metafile);
    auto play = [&] {
        MiniPdfSink sink;
        const auto playback =
            pdf::emf::play_metafile_bytes(bytes, sink, {1.5, 2.25, 0.73, 0.61, 301.7});
        EXPECT_TRUE(playback.report.completed) << playback.report.error;
        return sink.content();
    };
    const std::string plain = play();
    const std::string comma = under_locale(comma_locale, play);
    ASSERT_NE(plain.find('.'), std::string::npos) << "the fixture draws no fractional numbers";
    EXPECT_EQ(plain, comma);
}

} // namespace
} // namespace emf_testing
