/*
 * Builds bitmaps and small PDF files for tests, then has external command-line programs read the
 * PDFs back so that the results can be compared. The reader wrappers pass their arguments to run,
 * which captures exit code and output, and turn that text into structs or maps. Renderers also
 * write image files beside the PDF, which are deleted before returning. For pixel checks, a bitmap
 * goes through write_image_document, comes back from mutool_render as a Raster, and can be set
 * against expected_raster with differing_pixels. Failures mostly show as empty results or false,
 * so callers must check for them.
 */
#include "pdf_test_support.hpp"

#include "platform/tests/program_path.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <jpeglib.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to the spawned child, which so gets
// the test's own environment, PATH included.
extern char** environ;

namespace pdf_test {

namespace fs = std::filesystem;

// The child writes into a temporary file rather than a pipe, so a long output cannot fill a buffer
// and stall both sides. The argument list must not be empty, as its first entry names the program.
// If the file or the process cannot be created, exit_code keeps its initial -1.
CommandResult run(const std::vector<std::string>& arguments) {
    CommandResult result;
    char pattern[] = "/tmp/folionic-run-XXXXXX";
    // mkstemp replaces the X characters in pattern with the name it chose, so the same array later
    // serves to read and to delete the file.
    const int fd = ::mkstemp(pattern);
    if (fd < 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 become duplicates of one open file and share its write position, so
    // stdout and stderr follow each other instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    // A program that reads standard input sees end of file at once instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which outlive the call. The cast only satisfies
    // the signature, since posix_spawnp does not change the strings.
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait before the child ends, in which case it is simply
        // repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Death by a signal is reported as shells do it: signal 11 gives 139.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    // Reading by name opens the file afresh at its start. It must come after the wait, so that the
    // output is complete, and before the unlink.
    result.output = read_file(pattern);
    ::unlink(pattern);
    return result;
}

bool on_path(const std::string& program) {
    return testing_support::find_on_path(program).has_value();
}

bool readers_available() {
    for (const char* program : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "mutool"})
        if (!on_path(program))
            return false;
    return true;
}

imaging::Bitmap rgb_bitmap(int width, int height, const std::function<Colour(int, int)>& colour,
                           std::size_t extra_stride) {
    imaging::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits_per_pixel = 24;
    bitmap.stride = imaging::Bitmap::packed_stride(width, 24) + extra_stride;
    // Bytes that the loop does not overwrite, such as those from extra_stride, keep 0xA5, so
    // padding taken for pixels shows up as a wrong colour.
    bitmap.pixels.assign(bitmap.stride * static_cast<std::size_t>(height), 0xA5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = colour(x, y);
            std::uint8_t* p = bitmap.row(y) + static_cast<std::size_t>(x) * 3;
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
        }
    return bitmap;
}

imaging::Bitmap palette_bitmap(int width, int height, int bits, std::vector<Colour> palette,
                               const std::function<int(int, int)>& index,
                               std::size_t extra_stride) {
    imaging::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits_per_pixel = bits;
    bitmap.palette = std::move(palette);
    bitmap.stride = imaging::Bitmap::packed_stride(width, bits) + extra_stride;
    // Padding bits and bytes hold ones: a writer must not show them.
    bitmap.pixels.assign(bitmap.stride * static_cast<std::size_t>(height), 0xFF);
    // The depth must divide a byte evenly: 1 bit gives 8 pixels per byte, 4 bits give 2, 8 bits
    // give 1.
    const int per_byte = 8 / bits;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bits. At 1 bit, x = 10 lands in byte 1 with
            // shift 7 - 2 = 5; at 4 bits, x = 0 has shift 4 and x = 1 has shift 0.
            const int shift = (per_byte - 1 - x % per_byte) * bits;
            const int mask = ((1 << bits) - 1) << shift;
            // The field is cleared before the index goes in, because the bytes start as ones. The
            // mask also cuts off index bits beyond the depth, so neighbouring pixels stay intact.
            row[x / per_byte] = static_cast<std::uint8_t>((row[x / per_byte] & ~mask) |
                                                          ((index(x, y) << shift) & mask));
        }
    }
    return bitmap;
}

std::vector<Colour> grey_ramp(int bits) {
    const int n = 1 << bits;
    std::vector<Colour> palette;
    for (int i = 0; i < n; ++i) {
        // Scaling by n - 1 makes the last entry exactly 255: 1 bit gives 0 and 255, 4 bits give
        // steps of 17. The depth must be at least 1, or the divisor is zero.
        const auto v = static_cast<std::uint8_t>(i * 255 / (n - 1));
        palette.push_back({v, v, v});
    }
    return palette;
}

// The first matching test wins, so their order shapes the picture: the diagonal cuts through the
// checker board and the black block, but not through the top eight rows.
int bilevel_pattern(int x, int y) {
    if (y < 8)
        return x < 50 ? 1 : 0; // long runs
    if (std::abs(x - y) < 2)
        return 1; // diagonal
    if (y < 30)
        return ((x / 3) + (y / 3)) % 2; // checker board
    if (x > 120)
        return 1;                                   // a wide black block
    // This depends on the coordinates alone, so each run gives the same picture. For x = 0, y = 40
    // the sum is 4189160, shifted to 523645, which divides by 5 and gives 1. Values of y below
    // 20,000 keep the sum within a 32-bit int.
    return ((x * 7919 + y * 104729) >> 3) % 5 == 0; // noise
}

// Works from the stored bytes, going through row() so that padding is skipped. Alpha is not
// applied.
Raster expected_raster(const imaging::Bitmap& bitmap) {
    Raster raster;
    raster.width = bitmap.width;
    raster.height = bitmap.height;
    raster.rgb.reserve(static_cast<std::size_t>(bitmap.width) *
                       static_cast<std::size_t>(bitmap.height) * 3);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            Colour c;
            if (bitmap.bits_per_pixel == 24) {
                c = {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
            } else {
                const int bits = bitmap.bits_per_pixel;
                const int per_byte = 8 / bits;
                const int shift = (per_byte - 1 - x % per_byte) * bits;
                // The reverse of the packing in palette_bitmap; both must agree on the order of
                // pixels within a byte.
                const int index = (row[x / per_byte] >> shift) & ((1 << bits) - 1);
                // The index is not checked, so the palette needs an entry for each index that
                // occurs in the pixels.
                c = bitmap.palette[static_cast<std::size_t>(index)];
            }
            raster.rgb.push_back(c.red);
            raster.rgb.push_back(c.green);
            raster.rgb.push_back(c.blue);
        }
    }
    return raster;
}

bool write_plain_cmyk_jpeg(const fs::path& file, int width, int height,
                           const std::function<std::array<std::uint8_t, 4>(int, int)>& cmyk) {
    // libjpeg's default error handler exits the process; the parameters here are all valid.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_CMYK);
    // Must follow jpeg_set_colorspace, which turns the marker on for CMYK.
    info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto samples = cmyk(x, y);
            std::copy(samples.begin(), samples.end(), row.begin() + x * 4);
        }
        JSAMPROW rows[1] = {row.data()};
        // libjpeg counts the rows, and jpeg_finish_compress raises an error if fewer than
        // image_height have arrived.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing comes last because libjpeg writes through this stream until it finishes; a failed
    // close makes the result false.
    return std::fclose(out) == 0;
}

pdf::Status write_image_document(const fs::path& file, const imaging::Bitmap& bitmap,
                                 int compression, int dpi,
                                 const std::function<void(pdf::PdfDocument&)>& configure,
                                 std::string* error) {
    auto document = pdf::create_pdf_document();
    if (configure)
        configure(*document);
    int id = 0;
    pdf::Status status = pdf::Status::ok;
    // The steps run in list order, and the first failure ends the run, so later ones, EndDoc
    // included, are not called. The lambdas capture id by reference, which lets ShowImage and
    // ReleaseImage use the value set while adding the image. Page and image rectangle take the
    // same pixel counts, so the image fills the page.
    for (const auto& step : std::vector<std::function<pdf::Status()>>{
             [&] { return document->SetFileName(file.string()); },
             [&] { return document->SetResolution(dpi); }, [&] { return document->BeginDoc(); },
             [&] { return document->SetPageHeight(bitmap.height); },
             [&] { return document->SetPageWidth(bitmap.width); },
             [&] { return document->AddImageFromBitmap(bitmap, compression, id); },
             [&] { return document->ShowImage(id, 0, 0, bitmap.width, bitmap.height, 0); },
             [&] { return document->ReleaseImage(id); }, [&] { return document->EndDoc(); }}) {
        status = step();
        if (pdf::failed(status)) {
            if (error != nullptr)
                *error = document->last_error();
            return status;
        }
    }
    return status;
}

CheckResult qpdf_check(const fs::path& pdf, const std::string& password) {
    std::vector<std::string> arguments = {"qpdf", "--check"};
    if (!password.empty())
        arguments.push_back("--password=" + password);
    arguments.push_back(pdf.string());
    const CommandResult result = run(arguments);
    CheckResult check;
    check.output = result.output;
    // All three conditions must hold. A qpdf that could not be started has exit code -1 and so
    // counts as not clean.
    check.clean = result.exit_code == 0 &&
                  result.output.find("No syntax or stream encoding errors") != std::string::npos &&
                  result.output.find("WARNING") == std::string::npos;
    return check;
}

std::map<std::string, std::string> pdfinfo(const fs::path& pdf, const std::string& password) {
    std::vector<std::string> arguments = {"pdfinfo", "-enc", "UTF-8"};
    if (!password.empty()) {
        arguments.push_back("-upw");
        arguments.push_back(password);
    }
    arguments.push_back(pdf.string());
    const CommandResult result = run(arguments);
    std::map<std::string, std::string> info;
    if (result.exit_code != 0)
        return info;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Cutting at the first colon keeps later ones in the value, such as those in a time of
        // day.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // A value of nothing but spaces becomes empty, since the search then returns npos and
        // erase removes everything.
        value.erase(0, value.find_first_not_of(' '));
        info[line.substr(0, colon)] = value;
    }
    return info;
}

std::vector<ListedImage> pdfimages_list(const fs::path& pdf) {
    const CommandResult result = run({"pdfimages", "-list", pdf.string()});
    std::vector<ListedImage> images;
    std::istringstream lines(result.output);
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        // The counter goes up for each line read, so exactly the first two are dropped.
        if (row++ < 2)
            continue; // heading and rule
        std::istringstream fields(line);
        ListedImage image;
        std::string number;
        fields >> image.page >> number >> image.type >> image.width >> image.height >> image.color;
        int components = 0;
        fields >> components >> image.bpc >> image.enc;
        // A row with missing or non-numeric fields puts the stream in a failed state and is left
        // out. The exit code is not looked at, so a failed run usually looks like a file without
        // images.
        if (fields && (image.type == "image" || image.type == "smask"))
            images.push_back(image);
    }
    return images;
}

Raster read_pnm(const fs::path& file) {
    Raster raster;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> raster.width >> raster.height >> maximum;
    // Exactly one whitespace byte separates the header from the samples. Skipping more could
    // swallow a first sample whose value happens to equal a space or newline.
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maximum != 255)
        return {};
    const std::size_t pixels =
        static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    std::vector<std::uint8_t> data(pixels * (magic == "P6" ? 3 : 1));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A file shorter than its header promises gives an empty Raster rather than a partly filled
    // one.
    if (!in)
        return {};
    if (magic == "P6") {
        raster.rgb = std::move(data);
    } else {
        raster.rgb.reserve(pixels * 3);
        for (std::uint8_t v : data)
            raster.rgb.insert(raster.rgb.end(), {v, v, v});
    }
    return raster;
}

Raster mutool_render(const fs::path& pdf, int page, int dpi, const std::string& password) {
    const fs::path out = pdf.string() + ".render.pnm";
    std::vector<std::string> arguments = {"mutool", "draw", "-q", "-r",        std::to_string(dpi),
                                          "-c",     "rgb",  "-o", out.string()};
    if (!password.empty()) {
        arguments.push_back("-p");
        arguments.push_back(password);
    }
    arguments.push_back(pdf.string());
    arguments.push_back(std::to_string(page));
    const CommandResult result = run(arguments);
    Raster raster = result.exit_code == 0 ? read_pnm(out) : Raster{};
    // Runs after failures too; removing a file that does not exist is not an error here.
    fs::remove(out);
    return raster;
}

bool pdftoppm_renders(const fs::path& pdf, int dpi, const std::string& password,
                      std::string* messages) {
    // pdftoppm adds a page number and extension to this prefix, so the output names are found by
    // their common start. The path needs a folder part, because the parent folder is listed below.
    const fs::path prefix = pdf.string() + ".ppm";
    std::vector<std::string> arguments = {"pdftoppm", "-r", std::to_string(dpi)};
    if (!password.empty()) {
        arguments.push_back("-upw");
        arguments.push_back(password);
    }
    arguments.push_back(pdf.string());
    arguments.push_back(prefix.string());
    const CommandResult result = run(arguments);
    bool any_page = false;
    for (const auto& entry : fs::directory_iterator(pdf.parent_path()))
        if (entry.path().string().rfind(prefix.string(), 0) == 0) {
            any_page = true;
            fs::remove(entry.path());
        }
    if (messages)
        *messages = result.output;
    // Without messages, any output at all counts as failure. With it, the text is left to the
    // caller, but a zero exit code and at least one page file are still required.
    return result.exit_code == 0 && (messages || result.output.empty()) && any_page;
}

std::size_t differing_pixels(const Raster& a, const Raster& b, int tolerance) {
    // The minimum of 1 keeps an empty first raster, as from a failed render, from passing as equal
    // to a real one. Two empty rasters do compare as equal, so check the size first.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return std::max<std::size_t>(1, static_cast<std::size_t>(a.width) *
                                            static_cast<std::size_t>(a.height));
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(a.rgb[i + k] - b.rgb[i + k]) > tolerance) {
                ++count;
                // One channel beyond the tolerance is enough, and the pixel is counted once.
                break;
            }
    return count;
}

std::string read_file(const fs::path& file) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a plain list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace pdf_test
