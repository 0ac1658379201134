// Benchmark, run by hand: writes a document of many JPEG pages through the PDF component and
// compares its time with copying the same JPEG files, while watching the memory.
//
//   build/bin/pdf_jpeg_document [--pages N] [--folder DIR] [file.jpg ...]
//
// Without files it makes ten A4 pages at 200 dpi (about 0.6 MB each) in the folder first.
// The pages cycle through the files. Each page is handed over as the engine does it: a decoded
// frame (one pixel buffer, reused) carrying the file's bytes, so the JPEG data is copied into
// the document unchanged. Printed: the time to write the document, the time to copy the files
// page by page (read + write, and one fsync, as the writer does), the resident memory at a few
// points and the peak. The memory must not grow with the page count.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "imaging/jpeg_header.hpp"
#include "pdf/jpeg_encoder.hpp"
#include "pdf/pdf_document.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Resident memory now, in KiB.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten different scanned-page-like JPEGs: text-like stripes over a soft background.
std::vector<fs::path> make_inputs(const fs::path& folder) {
    std::vector<fs::path> files;
    imaging::Bitmap page;
    page.width = 1654;
    page.height = 2339;
    page.bits_per_pixel = 24;
    page.stride = static_cast<std::size_t>(page.width) * 3;
    page.pixels.resize(page.stride * static_cast<std::size_t>(page.height));
    for (int n = 0; n < 10; ++n) {
        for (int y = 0; y < page.height; ++y) {
            std::uint8_t* row = page.row(y);
            for (int x = 0; x < page.width; ++x) {
                const bool ink = (y / 40 + n) % 3 != 0 && (y % 40) < 22 &&
                                 ((x * 31 + y * 7 + n * 13) >> 4) % 7 < 4 && x > 150 && x < 1500;
                const auto paper = static_cast<std::uint8_t>(235 + (x + y + n * 50) % 20);
                row[x * 3] = ink ? 20 : paper;
                row[x * 3 + 1] = ink ? 20 : paper;
                row[x * 3 + 2] = ink ? static_cast<std::uint8_t>(40 + n * 10) : paper - 10;
            }
        }
        const auto bytes = pdf::encode_jpeg(page, 85);
        const fs::path file = folder / ("page" + std::to_string(n) + ".jpg");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        files.push_back(file);
    }
    return files;
}

bool copy_with_fsync(const std::vector<fs::path>& inputs, int pages, const fs::path& folder) {
    for (int i = 0; i < pages; ++i) {
        const std::string bytes = read_file(inputs[static_cast<std::size_t>(i) % inputs.size()]);
        const fs::path target = folder / ("copy" + std::to_string(i) + ".jpg");
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        if (i == pages - 1)
            ::fsync(fd);
        ::close(fd);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int pages = 500;
    fs::path folder = fs::temp_directory_path() / "folionic-bench";
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pages" && i + 1 < argc)
            pages = std::atoi(argv[++i]);
        else if (argument == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else
            inputs.emplace_back(argument);
    }
    if (pages < 1) {
        std::fprintf(stderr, "--pages must be at least 1\n");
        return 2;
    }
    fs::create_directories(folder);
    if (inputs.empty())
        inputs = make_inputs(folder);

    std::uintmax_t input_bytes = 0;
    for (int i = 0; i < pages; ++i)
        input_bytes += fs::file_size(inputs[static_cast<std::size_t>(i) % inputs.size()]);

    // One decoded frame, reused for every page; its size follows the first input.
    const std::string first = read_file(inputs.front());
    const auto header = imaging::read_jpeg_header(
        std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    if (!header) {
        std::fprintf(stderr, "%s is not a JPEG file\n", inputs.front().c_str());
        return 2;
    }
    imaging::Bitmap frame;
    frame.width = header->width;
    frame.height = header->height;
    frame.bits_per_pixel = 24;
    frame.stride = static_cast<std::size_t>(frame.width) * 3;
    frame.pixels.assign(frame.stride * static_cast<std::size_t>(frame.height), 255);

    const long before = resident_kib();
    const fs::path output = folder / "bench.pdf";
    auto document = pdf::create_pdf_document();
    auto check = [&](pdf::Status status, const char* call) {
        if (pdf::failed(status)) {
            std::fprintf(stderr, "%s failed: %s\n", call, document->last_error().c_str());
            std::exit(1);
        }
    };
    const auto start = Clock::now();
    check(document->SetFileName(output.string()), "SetFileName");
    check(document->SetResolution(200), "SetResolution");
    check(document->BeginDoc(), "BeginDoc");
    for (int i = 0; i < pages; ++i) {
        const fs::path& input = inputs[static_cast<std::size_t>(i) % inputs.size()];
        auto source = std::make_shared<imaging::JpegSource>();
        const std::string bytes = read_file(input);
        source->bytes.assign(bytes.begin(), bytes.end());
        frame.jpeg = source;
        if (i > 0)
            check(document->NewPage(), "NewPage");
        check(document->SetPageHeight(frame.height), "SetPageHeight");
        check(document->SetPageWidth(frame.width), "SetPageWidth");
        int id = 0;
        check(document->AddImageFromBitmap(frame, 1, id), "AddImageFromBitmap");
        check(document->ShowImage(id, 0, 0, frame.width, frame.height, 0), "ShowImage");
        check(document->ReleaseImage(id), "ReleaseImage");
        int destination = 0, bookmark = 0;
        check(document->CreateDestination(i, 0, destination), "CreateDestination");
        check(document->AddBookmark(-1, input.filename().string(), destination, 1, bookmark),
              "AddBookmark");
        frame.jpeg.reset();
        if (i + 1 == 1 || i + 1 == pages / 10 || i + 1 == pages / 2 || i + 1 == pages)
            std::printf("after page %4d: resident %6ld KiB\n", i + 1, resident_kib());
    }
    check(document->EndDoc(), "EndDoc");
    const double write_seconds = seconds_since(start);

    const auto copy_start = Clock::now();
    if (!copy_with_fsync(inputs, pages, folder)) {
        std::fprintf(stderr, "copying the inputs failed\n");
        return 1;
    }
    const double copy_seconds = seconds_since(copy_start);
    for (int i = 0; i < pages; ++i)
        fs::remove(folder / ("copy" + std::to_string(i) + ".jpg"));

    std::printf("pages %d, JPEG data %.1f MB, document %.1f MB\n", pages, input_bytes / 1e6,
                static_cast<double>(fs::file_size(output)) / 1e6);
    std::printf("writing the document: %.2f s; copying the files: %.2f s (ratio %.2f)\n",
                write_seconds, copy_seconds, write_seconds / copy_seconds);
    std::printf("resident before the document %ld KiB (frame buffer included), peak %ld KiB\n",
                before, peak_kib());
    return 0;
}
