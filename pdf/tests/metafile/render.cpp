/*
 * Turns test documents into pixels that a test can compare. play_and_render plays a metafile into
 * a MiniPdfSink and writes the PDF beside it; render_pdf then has pdftoppm convert that to a PPM
 * file, which read_ppm loads. read_png decodes through libpng into the same Raster layout: three
 * bytes per pixel, rows without padding.
 */
#include "pdf/tests/metafile/render.hpp"

#include "pdf/tests/metafile/mini_pdf.hpp"
#include "pdf/tests/metafile/samples.hpp"

#include "platform/tests/program_path.hpp"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <cstring>

extern char** environ;

namespace emf_testing {

metafile::Rgb Raster::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
    // Rows lie end to end, so in a raster 10 wide the pixel (2, 3) starts at byte (3 * 10 + 2) * 3
    // = 96. The cast makes the product std::size_t before it can overflow int.
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // The pointers borrow the strings of `argv`, which must stay unchanged until the spawn
        // call returns.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    // Waiting also reaps the child. A program ended by a signal has no exit status and counts as
    // -1 too.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool renderer_missing() { return !program_available("pdftoppm"); }

bool program_available(const std::string& name) {
    return testing_support::find_on_path(name).has_value();
}

namespace {

std::optional<Raster> read_ppm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Exactly one whitespace byte parts the header from the pixels; skipping more could swallow
    // pixel bytes that happen to equal a blank or newline.
    in.get();
    if (!in || magic != "P6" || width <= 0 || height <= 0 || max != 255) {
        return std::nullopt;
    }
    Raster r;
    r.width = width;
    r.height = height;
    r.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    if (!in) {
        return std::nullopt;
    }
    return r;
}

} // namespace

std::optional<Raster> render_pdf(const std::filesystem::path& pdf, double dpi) {
    // pdftoppm appends the extension itself: "a/page.pdf" gives the prefix "a/page-render" and the
    // picture "a/page-render.ppm".
    const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-render");
    if (run_program({"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf.string(),
                     prefix.string()}) != 0) {
        return std::nullopt;
    }
    return read_ppm(prefix.string() + ".ppm");
}

std::optional<Raster> read_png(const std::filesystem::path& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) {
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    Raster r;
    r.width = static_cast<int>(image.width);
    r.height = static_cast<int>(image.height);
    r.rgb.resize(PNG_IMAGE_SIZE(image));
    // The output format has no alpha channel, so libpng composes transparent pixels onto this
    // colour.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, r.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return r;
}

PlayedPage play_and_render(const std::filesystem::path& emf, double width, double height) {
    PlayedPage page;
    const auto bytes = pdf::emf::read_metafile(emf.string(), std::uint64_t{1} << 30);
    if (!bytes) {
        return page;
    }
    MiniPdfSink sink;
    page.playback = pdf::emf::play_metafile_bytes(*bytes, sink, {0, 0, 1, 1, height});
    std::filesystem::path pdf = emf;
    pdf.replace_extension(".pdf");
    sink.write(pdf, width, height);
    // A point is 1/72 inch, so at 72 dpi a page 320 points wide becomes 320 pixels wide.
    page.raster = render_pdf(pdf, 72);
    return page;
}

} // namespace emf_testing
