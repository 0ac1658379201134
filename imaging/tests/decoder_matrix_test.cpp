// Every readable file of the shared test corpus, frame by frame: header values, the probe's
// agreement with the full load, the Bitmap's shape, and the decoded colours against an
// independent reference decode.
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "test_support.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace imaging {
namespace {

using testing_support::pixel_rgb;
using testing_support::testdata_dir;

// Where the expected colours come from.
enum class Ref {
    // The default of ReadableCase::ref, so a row that stops after its nine header values is
    // compared this way. The test reaches it through the switch's default branch, together with
    // opaque and other_file; all three need the convert-im6.q16 program and skip the colour part
    // without it.
    magick,       // ImageMagick's decode of the file, alpha composited onto white
    // Selects "-alpha off" without the blend onto white, so the stored colours are compared as
    // they stand, whatever the fourth sample holds.
    opaque,       // ImageMagick's decode with the file's alpha ignored (bytes the format says
                  // are not alpha, which ImageMagick treats as alpha)
    other_file,   // ImageMagick's decode of another file holding the same picture (ImageMagick
                  // misreads this one)
    libtiff_rgba, // libtiff's whole-image RGBA reader (ImageMagick misreads YCbCr data)
    // Header values, probe and bitmap shape are still checked; then the test reports itself as
    // skipped and gives why_no_ref as the reason.
    none,         // no independent decoder reads the file
};

// Short names keep the table's rows to one line. They are the library's own type values, so a
// row's type can be compared directly with GetType() and with the probe's type.
constexpr int bmp = image_type_bmp;
constexpr int jpeg = image_type_jpeg;
constexpr int png = image_type_png;
constexpr int tiff = image_type_tiff;

// One row is one frame, not one file: multipage.tif has three rows, frames 0 to 2, each with its
// own size and depth but the same frames value of 3. Rows are filled in by position, so a new
// field belongs at the end with a default; inserted earlier, it would shift the values of the rows
// below.
struct ReadableCase {
    // Path and frame together make the test's name. GoogleTest wants distinct names within a
    // suite, so the same pair must not appear twice.
    const char* path; // relative to the test data folder
    // Counted from 0, so it stays below frames.
    int frame;
    int type;
    // The size of this frame, which may differ from its neighbours: dscf0013.tif has 640 × 480 in
    // frame 0 and 160 × 120 in frame 1.
    std::uint32_t width;
    std::uint32_t height;
    // Depth of the decoded Bitmap, not of the file. The table uses 1, 4 and 8, which come with a
    // palette, and 24, which has none. A 2-bit file such as pal2.bmp is therefore expected as 4.
    int bpp;
    // Whole dots per inch, kept apart for the two axes because they can differ: pal8nonsquare.bmp
    // expects 72 across and 36 down.
    int dpi_x;
    int dpi_y;
    // The count for the whole file, repeated in each of its rows.
    int frames;
    Ref ref = Ref::magick;
    // Also relative to the test data folder. It must be set whenever ref is other_file, since the
    // test joins it to the folder without looking for null, and it is read at frame 0.
    const char* ref_path = nullptr; // for Ref::other_file
    // Largest allowed difference of one 8-bit sample. Zero selects 2 whatever the type, so a row
    // cannot ask for an exact match by writing 0. Only the rows that need more slack set it, to 16
    // or 48.
    int tolerance = 0;              // per sample; 0 = the default for the format
    // Goes into the skip message, so each row with Ref::none should carry one.
    const char* why_no_ref = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReadableCase. Without it, a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.path << "[" << c.frame << "]"; }

// Expected values: sizes and frame counts as ImageMagick and libtiff report them; bit depths
// from each file's header under the kit's rules; resolutions from the files' own fields
// (0 where the file has none: ImageMagick shows its default of 72 there).
const ReadableCase readable_cases[] = {
    {"png/libjpeg-turbo/monkey16.png", 0, png, 149, 227, 24, 0, 0, 1},
    {"png/libpng-testpngs/cicp-display-p3_reencoded.png", 0, png, 100, 50, 8, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftbbn0g01.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftbbn2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftbgn3p08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftbrn2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftbwn0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftp0n3p08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite-libpng-ft/ftp1n3p08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basi0g01.png", 0, png, 32, 32, 1, 0, 0, 1},
    {"png/pngsuite/basi0g02.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basi0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basi0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basi2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/basi3p01.png", 0, png, 32, 32, 1, 0, 0, 1},
    {"png/pngsuite/basi4a16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basi6a16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/basn0g01.png", 0, png, 32, 32, 1, 0, 0, 1},
    {"png/pngsuite/basn0g02.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basn0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basn0g08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basn0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basn2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/basn2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/basn3p01.png", 0, png, 32, 32, 1, 0, 0, 1},
    {"png/pngsuite/basn3p02.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basn3p04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/basn3p08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basn4a08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basn4a16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/basn6a08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/basn6a16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/bgai4a08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/bgan6a16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/bgwn6a08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/bgyn6a16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/ccwn2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/cdfn2c08.png", 0, png, 8, 32, 24, 0, 0, 1},
    {"png/pngsuite/cdun2c08.png", 0, png, 32, 32, 24, 25, 25, 1},
    {"png/pngsuite/ch1n3p04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/ch2n3p08.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/cm0n0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/cs3n2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/cs8n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/ct1n0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/cthn0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/ctzn0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/exif2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f00n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f01n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f02n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f03n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f04n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/f99n0g04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/g03n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/g04n3p04.png", 0, png, 32, 32, 4, 0, 0, 1},
    {"png/pngsuite/g10n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/g25n0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/oi1n2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/oi2n0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/oi4n2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/oi9n0g16.png", 0, png, 32, 32, 8, 0, 0, 1},
    {"png/pngsuite/pp0n6a08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/ps2n2c16.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/s01i3p01.png", 0, png, 1, 1, 1, 0, 0, 1},
    {"png/pngsuite/s01n3p01.png", 0, png, 1, 1, 1, 0, 0, 1},
    {"png/pngsuite/s03i3p01.png", 0, png, 3, 3, 1, 0, 0, 1},
    {"png/pngsuite/s03n3p01.png", 0, png, 3, 3, 1, 0, 0, 1},
    {"png/pngsuite/s05n3p02.png", 0, png, 5, 5, 4, 0, 0, 1},
    {"png/pngsuite/s07i3p02.png", 0, png, 7, 7, 4, 0, 0, 1},
    {"png/pngsuite/s07n3p02.png", 0, png, 7, 7, 4, 0, 0, 1},
    {"png/pngsuite/s09n3p02.png", 0, png, 9, 9, 4, 0, 0, 1},
    {"png/pngsuite/s33n3p04.png", 0, png, 33, 33, 4, 0, 0, 1},
    {"png/pngsuite/s35i3p04.png", 0, png, 35, 35, 4, 0, 0, 1},
    {"png/pngsuite/s35n3p04.png", 0, png, 35, 35, 4, 0, 0, 1},
    {"png/pngsuite/s39i3p04.png", 0, png, 39, 39, 4, 0, 0, 1},
    {"png/pngsuite/s39n3p04.png", 0, png, 39, 39, 4, 0, 0, 1},
    {"png/pngsuite/s40n3p04.png", 0, png, 40, 40, 4, 0, 0, 1},
    {"png/pngsuite/z00n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"png/pngsuite/z09n2c08.png", 0, png, 32, 32, 24, 0, 0, 1},
    {"bmp/bmpsuite-g/pal1.bmp", 0, bmp, 127, 64, 1, 72, 72, 1},
    {"bmp/bmpsuite-g/pal1wb.bmp", 0, bmp, 127, 64, 1, 72, 72, 1},
    {"bmp/bmpsuite-g/pal4.bmp", 0, bmp, 127, 64, 4, 72, 72, 1},
    {"bmp/bmpsuite-g/pal4rle.bmp", 0, bmp, 127, 64, 4, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8-0.bmp", 0, bmp, 127, 64, 8, 0, 0, 1},
    {"bmp/bmpsuite-g/pal8.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8nonsquare.bmp", 0, bmp, 127, 32, 8, 72, 36, 1},
    {"bmp/bmpsuite-g/pal8os2.bmp", 0, bmp, 127, 64, 8, 0, 0, 1},
    {"bmp/bmpsuite-g/pal8rle.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8topdown.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8v4.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8v5.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/pal8w125.bmp", 0, bmp, 125, 62, 8, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb16-565.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb16-565pal.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb16.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb24.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb32.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-g/rgb32bf.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/pal1p1.bmp", 0, bmp, 127, 64, 1, 72, 72, 1},
    {"bmp/bmpsuite-q/pal2.bmp", 0, bmp, 127, 64, 4, 72, 72, 1, Ref::none, nullptr, 0,
     "the reference decoder cannot read 2-bit BMP files"},
    {"bmp/bmpsuite-q/pal4rletrns.bmp", 0, bmp, 127, 64, 4, 72, 72, 1},
    {"bmp/bmpsuite-q/pal8offs.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-q/pal8os2sp.bmp", 0, bmp, 127, 64, 8, 0, 0, 1},
    {"bmp/bmpsuite-q/pal8os2v2-16.bmp", 0, bmp, 127, 64, 8, 0, 0, 1},
    {"bmp/bmpsuite-q/pal8os2v2.bmp", 0, bmp, 127, 64, 8, 72, 72, 1, Ref::other_file,
     "bmp/bmpsuite-g/pal8.bmp"},
    {"bmp/bmpsuite-q/pal8oversizepal.bmp", 0, bmp, 127, 64, 8, 72, 72, 1, Ref::other_file,
     "bmp/bmpsuite-g/pal8.bmp"},
    {"bmp/bmpsuite-q/pal8rletrns.bmp", 0, bmp, 127, 64, 8, 72, 72, 1},
    {"bmp/bmpsuite-q/rgb16-231.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::none, nullptr, 0,
     "the reference decoder widens 2- and 3-bit fields by shifting"},
    // A JPEG and a PNG in place of the pixels: the picture of rgb24.bmp.
    {"bmp/bmpsuite-q/rgb24jpeg.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::none, nullptr, 0,
     "its colours are those of its JPEG stream (BmpHoldingJpeg)"},
    {"bmp/bmpsuite-q/rgb24png.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::other_file,
     "bmp/bmpsuite-g/rgb24.bmp"},
    {"bmp/bmpsuite-q/rgb24lprof.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgb24prof.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgb32-111110.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgb32bf-xbgr.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgb32fakealpha.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::opaque},
    {"bmp/bmpsuite-q/rgb32h52.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgba16-4444.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::magick, nullptr, 16},
    {"bmp/bmpsuite-q/rgba32.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/bmpsuite-q/rgba32abf.bmp", 0, bmp, 127, 64, 24, 72, 72, 1, Ref::other_file,
     "bmp/bmpsuite-q/rgba32.bmp"},
    {"bmp/bmpsuite-q/rgba32h56.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"bmp/libjpeg-turbo/vgl_6434_0018a.bmp", 0, bmp, 119, 96, 24, 0, 0, 1},
    {"bmp/pillow/hopper.bmp", 0, bmp, 128, 128, 24, 96, 96, 1},
    {"bmp/pillow/hopper_rle8.bmp", 0, bmp, 128, 128, 8, 96, 96, 1},
    {"bmp/pillow/hopper_rle8_grayscale.bmp", 0, bmp, 256, 10, 8, 0, 0, 1},
    {"bmp/pillow/rgb32bf-abgr.bmp", 0, bmp, 127, 64, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-cmyk-1.jpg", 0, jpeg, 32, 32, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-cmyk-2.jpg", 0, jpeg, 256, 256, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-gray.jpg", 0, jpeg, 32, 32, 8, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-progressive.jpg", 0, jpeg, 32, 32, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-size-1x1.jpg", 0, jpeg, 1, 1, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-size-33x33.jpg", 0, jpeg, 33, 33, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder-mozilla/jpg-srgb-icc.jpg", 0, jpeg, 1, 1, 8, 72, 72, 1},
    {"jpeg/jpeg-decoder/extraneous-bytes-after-sos.jpg", 0, jpeg, 1744, 2464, 24, 300, 300, 1},
    {"jpeg/jpeg-decoder/extraneous-data.jpg", 0, jpeg, 16, 16, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder/grayscale_24x16_sampling2x2.jpg", 0, jpeg, 24, 16, 8, 0, 0, 1},
    {"jpeg/jpeg-decoder/mjpeg.jpg", 0, jpeg, 960, 720, 24, 0, 0, 1},
    {"jpeg/jpeg-decoder/multiple-0xff-before-eoi.jpg", 0, jpeg, 640, 480, 24, 0, 0, 1},
    {"jpeg/jpeg-decoder/non-interleaved-mcu.jpg", 0, jpeg, 64, 16, 24, 300, 300, 1},
    {"jpeg/jpeg-decoder/progressive3.jpg", 0, jpeg, 650, 470, 24, 0, 0, 1},
    {"jpeg/jpeg-decoder/restarts.jpg", 0, jpeg, 33, 33, 24, 72, 72, 1},
    {"jpeg/jpeg-decoder/rgb.jpg", 0, jpeg, 500, 333, 24, 0, 0, 1},
    {"jpeg/jpeg-decoder/ycck.jpg", 0, jpeg, 500, 333, 24, 180, 180, 1},
    {"jpeg/libjpeg-turbo/testimgari.jpg", 0, jpeg, 227, 149, 24, 0, 0, 1},
    {"jpeg/libjpeg-turbo/testorig.jpg", 0, jpeg, 227, 149, 24, 0, 0, 1},
    {"jpeg/pillow/app13-multiple.jpg", 0, jpeg, 256, 160, 24, 300, 300, 1},
    {"jpeg/pillow/exif-200dpcm.jpg", 0, jpeg, 200, 200, 24, 508, 508, 1},
    {"jpeg/pillow/hopper_16bit_qtables.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_2.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_3.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_4.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_5.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_6.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_7.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/hopper_orientation_8.jpg", 0, jpeg, 128, 128, 24, 0, 0, 1},
    {"jpeg/pillow/icc-after-SOF.jpg", 0, jpeg, 10, 10, 8, 0, 0, 1},
    {"jpeg/pillow/iptc.jpg", 0, jpeg, 640, 480, 24, 300, 300, 1},
    {"jpeg/pillow/jfif_unit_cm.jpg", 0, jpeg, 1, 1, 8, 3, 5, 1},
    {"jpeg/pillow/no-dpi-in-exif.jpg", 0, jpeg, 200, 200, 24, 200, 200, 1},
    {"jpeg/pillow/orientation_rectangle.jpg", 0, jpeg, 2, 1, 24, 0, 0, 1},
    {"jpeg/pillow/photoshop-200dpi.jpg", 0, jpeg, 200, 200, 24, 200, 200, 1},
    {"jpeg/pillow/pil_sample_cmyk.jpg", 0, jpeg, 100, 100, 24, 72, 72, 1},
    {"jpeg/pillow/xmp_test.jpg", 0, jpeg, 2000, 1072, 24, 300, 300, 1},
    // Read through libtiff: SGI LogLuv by its RGBA conversion, WebP by its codec.
    {"tiff/libtiff/logluv-3c-16b.tiff", 0, tiff, 1, 1, 24, 0, 0, 1, Ref::libtiff_rgba},
    {"tiff/libtiff/webp_lossless_rgba_alpha_fully_opaque.tif", 0, tiff, 20, 20, 24, 0, 0, 1,
     Ref::libtiff_rgba},
    {"tiff/libtiff.net/0002.tif", 0, tiff, 4961, 7016, 24, 600, 600, 1, Ref::none, nullptr, 0,
     "a second decode of 35 megapixels is too slow for the test run; the smaller old-style JPEG "
     "files are compared"},
    {"tiff/libtiff.net/CCITT_1.TIF", 0, tiff, 1728, 2376, 1, 200, 200, 1},
    {"tiff/libtiff.net/G32D.TIF", 0, tiff, 2464, 3248, 1, 300, 300, 1},
    {"tiff/libtiff.net/dscf0013.tif", 0, tiff, 640, 480, 24, 72, 72, 2, Ref::libtiff_rgba},
    {"tiff/libtiff.net/dscf0013.tif", 1, tiff, 160, 120, 24, 72, 72, 2, Ref::libtiff_rgba},
    {"tiff/libtiff.net/fax2d.tif", 0, tiff, 1728, 1082, 1, 204, 98, 1},
    {"tiff/libtiff.net/flower-palette-02.tif", 0, tiff, 73, 43, 4, 72, 72, 1},
    {"tiff/libtiff.net/flower-rgb-contig-16-assoc-alpha.tif", 0, tiff, 73, 43, 24, 72, 72, 1},
    {"tiff/libtiff.net/flower-rgb-contig-16-unassoc-alpha.tif", 0, tiff, 73, 43, 24, 72, 72, 1},
    {"tiff/libtiff.net/flower-separated-contig-08.tif", 0, tiff, 73, 43, 24, 72, 72, 1},
    {"tiff/libtiff.net/flower-ycbcr41-contig-08.tif", 0, tiff, 73, 43, 24, 72, 72, 1,
     Ref::libtiff_rgba},
    {"tiff/libtiff.net/g3test.tif", 0, tiff, 1728, 1103, 1, 204, 98, 1},
    {"tiff/libtiff.net/jello.tif", 0, tiff, 256, 192, 8, 0, 0, 1},
    {"tiff/libtiff.net/multipage.tif", 0, tiff, 184, 808, 1, 150, 150, 3},
    {"tiff/libtiff.net/multipage.tif", 1, tiff, 149, 140, 4, 96, 96, 3},
    {"tiff/libtiff.net/multipage.tif", 2, tiff, 128, 128, 8, 300, 300, 3},
    {"tiff/libtiff.net/strike.tif", 0, tiff, 256, 200, 24, 0, 0, 1},
    {"tiff/libtiff.net/ycbcr-cat.tif", 0, tiff, 250, 325, 24, 0, 0, 1, Ref::libtiff_rgba},
    {"tiff/libtiff/32bpp-None.tiff", 0, tiff, 162, 20, 24, 72, 72, 1},
    {"tiff/libtiff/custom_dir_EXIF_GPS.tiff", 0, tiff, 1, 1, 24, 5, 7, 1},
    {"tiff/libtiff/deflate-last-strip-extra-data.tiff", 0, tiff, 500, 500, 8, 0, 0, 1},
    {"tiff/libtiff/lzw-single-strip.tiff", 0, tiff, 7795, 3122, 1, 400, 400, 1},
    {"tiff/libtiff/minisblack-1c-16b.tiff", 0, tiff, 157, 151, 8, 0, 0, 1},
    {"tiff/libtiff/minisblack-1c-8b.tiff", 0, tiff, 157, 151, 8, 0, 0, 1},
    {"tiff/libtiff/minisblack-2c-8b-alpha.tiff", 0, tiff, 64, 64, 8, 300, 300, 1,
     Ref::libtiff_rgba},
    {"tiff/libtiff/miniswhite-1c-1b.tiff", 0, tiff, 157, 151, 1, 0, 0, 1},
    {"tiff/libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", 0, tiff, 392, 575, 24, 300, 300, 1,
     Ref::libtiff_rgba},
    {"tiff/libtiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", 0, tiff, 234, 213, 24, 75, 75, 1,
     Ref::libtiff_rgba},
    {"tiff/libtiff/palette-1c-1b.tiff", 0, tiff, 157, 151, 1, 0, 0, 1},
    {"tiff/libtiff/palette-1c-4b.tiff", 0, tiff, 157, 151, 4, 0, 0, 1},
    {"tiff/libtiff/palette-1c-8b.tiff", 0, tiff, 157, 151, 8, 0, 0, 1},
    {"tiff/libtiff/quad-tile.jpg.tiff", 0, tiff, 512, 384, 24, 0, 0, 1},
    {"tiff/libtiff/rgb-3c-16b.tiff", 0, tiff, 157, 151, 24, 0, 0, 1},
    {"tiff/libtiff/rgb-3c-8b.tiff", 0, tiff, 157, 151, 24, 0, 0, 1},
    {"tiff/libtiff/testfax4.tiff", 0, tiff, 2453, 3369, 1, 300, 300, 1},
    {"tiff/libtiff/tiff_with_subifd_chain.tif", 0, tiff, 1024, 512, 8, 0, 0, 2},
    {"tiff/libtiff/tiff_with_subifd_chain.tif", 1, tiff, 1024, 512, 8, 0, 0, 2},
    {"tiff/pillow/12bit.cropped.tif", 0, tiff, 100, 100, 8, 72, 72, 1},
    {"tiff/pillow/16bit.MM.deflate.tif", 0, tiff, 64, 64, 8, 72, 72, 1},
    {"tiff/pillow/compression.tif", 0, tiff, 10, 10, 1, 100, 100, 2},
    {"tiff/pillow/compression.tif", 1, tiff, 10, 10, 8, 100, 100, 2},
    {"tiff/pillow/g4-fillorder-test.tif", 0, tiff, 218, 84, 1, 300, 300, 1},
    {"tiff/pillow/g4-multi.tiff", 0, tiff, 3307, 4677, 1, 400, 400, 3},
    {"tiff/pillow/g4-multi.tiff", 1, tiff, 3307, 4677, 1, 400, 400, 3},
    {"tiff/pillow/g4-multi.tiff", 2, tiff, 3307, 4677, 1, 400, 400, 3},
    {"tiff/pillow/g4_orientation_1.tif", 0, tiff, 590, 88, 1, 96, 96, 1},
    {"tiff/pillow/g4_orientation_6.tif", 0, tiff, 88, 590, 1, 96, 96, 1},
    {"tiff/pillow/g4_orientation_8.tif", 0, tiff, 88, 590, 1, 96, 96, 1},
    {"tiff/pillow/hopper.Lab.tif", 0, tiff, 128, 128, 24, 96, 96, 1, Ref::other_file,
     "tiff/pillow/hopper.iccprofile.tif", 48},
    {"tiff/pillow/hopper.iccprofile.tif", 0, tiff, 128, 128, 24, 96, 96, 1},
    {"tiff/pillow/hopper2IR.tif", 0, tiff, 128, 128, 4, 0, 0, 1, Ref::none, nullptr, 0,
     "the reference decoder inverts 2-bit min-is-white data"},
    {"tiff/pillow/hopper_bigtiff.tif", 0, tiff, 128, 128, 24, 96, 96, 1},
    {"tiff/pillow/hopper_g4.tif", 0, tiff, 128, 128, 1, 96, 96, 1},
    {"tiff/pillow/hopper_gray_4bpp.tif", 0, tiff, 128, 128, 4, 96, 96, 1},
    {"tiff/pillow/hopper_jpg.tif", 0, tiff, 128, 128, 24, 96, 96, 1},
    {"tiff/pillow/multipage.tiff", 0, tiff, 10, 10, 1, 0, 0, 3},
    {"tiff/pillow/multipage.tiff", 1, tiff, 10, 10, 1, 0, 0, 3},
    {"tiff/pillow/multipage.tiff", 2, tiff, 20, 20, 1, 0, 0, 3},
    {"tiff/pillow/pport_g4.tif", 0, tiff, 2548, 3296, 1, 200, 200, 1},
    {"tiff/pillow/separate_planar_extra_samples.tiff", 0, tiff, 50, 50, 8, 0, 0, 1, Ref::opaque},
    {"tiff/pillow/tiff_16bit_RGB.tiff", 0, tiff, 100, 40, 24, 72, 72, 1},
    {"tiff/pillow/tiff_16bit_RGBa.tiff", 0, tiff, 100, 40, 24, 72, 72, 1},
    {"tiff/pillow/tiff_strip_cmyk_16l_jpeg.tif", 0, tiff, 100, 100, 24, 72, 72, 1},
    {"tiff/pillow/tiff_strip_cmyk_jpeg.tif", 0, tiff, 100, 100, 24, 72, 72, 1},
    {"tiff/pillow/tiff_strip_planar_16bit_RGBa.tiff", 0, tiff, 100, 40, 24, 72, 72, 1},
    {"tiff/pillow/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", 0, tiff, 480, 360, 24, 0, 0, 1},
    {"tiff/pillow/tiff_tiled_cmyk_jpeg.tif", 0, tiff, 100, 100, 24, 72, 72, 1, Ref::other_file,
     "tiff/pillow/tiff_strip_cmyk_jpeg.tif"},
    {"tiff/pillow/tiff_tiled_planar_lzw.tiff", 0, tiff, 278, 374, 24, 72, 72, 1},
    {"tiff/pillow/tiff_tiled_ycbcr_jpeg_1x1_sampling.tif", 0, tiff, 300, 225, 24, 0, 0, 1},
    {"tiff/pillow/total-pages-zero.tif", 0, tiff, 1728, 2156, 1, 204, 196, 3},
    {"tiff/pillow/total-pages-zero.tif", 1, tiff, 1728, 2156, 1, 204, 196, 3},
    {"tiff/pillow/total-pages-zero.tif", 2, tiff, 1728, 2156, 1, 204, 196, 3},
};

// Runs ImageMagick on one frame; the samples as 8-bit RGB (or grey, one byte per pixel, when
// `grey`), or empty when it fails.
std::vector<std::uint8_t> magick_decode(const std::filesystem::path& file, int frame, int type,
                                        bool keep_alpha_out, bool grey) {
    // ImageMagick takes a frame number in square brackets after the file name, so frame 2 of
    // g4-multi.tiff is asked for as g4-multi.tiff[2]. The single quotes stop the shell from
    // treating the brackets as a pattern and from splitting the path at spaces.
    std::string command = "convert-im6.q16 '" + file.string() + "[" + std::to_string(frame) + "]'";
    // ImageMagick converts PNGs with gAMA 1.0 from linear light; the kit ignores gamma.
    if (type == png)
        command += " -set colorspace sRGB";
    // ImageMagick applies options in order: the background colour has to be set before "-alpha
    // remove" blends onto it, and "-alpha off" then drops the channel. With keep_alpha_out the
    // blend is left out, so the colours under the alpha come through unchanged.
    command += keep_alpha_out ? " -alpha off" : " -background white -alpha remove -alpha off";
    // Both output formats are bare samples without a header, which lets the caller tell the
    // channel count from the size alone. "-depth 8" brings 16-bit sources down to one byte per
    // sample. Messages go to /dev/null so that they neither fill the test log nor mix with the
    // samples.
    command += grey ? " -depth 8 gray:- 2>/dev/null" : " -depth 8 rgb:- 2>/dev/null";
    // Stays empty when nothing could be decoded; the caller notices this by comparing the size
    // with width × height.
    std::vector<std::uint8_t> out;
    // Null means that no process could be started. If only the converter is missing, the shell
    // still starts, and the result is an open pipe that delivers no bytes.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    // Chunk size of 64 KiB; the picture may be larger, so chunks are appended until the pipe runs
    // dry.
    std::uint8_t buffer[1 << 16];
    std::size_t n = 0;
    // The pipe has to be drained before pclose, which waits for the process to end. A converter
    // that stops halfway leaves a short vector, which the size check in the test rejects.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // Its exit status is not used: it reports tolerated damage as an error, yet decodes.
    pclose(pipe);
    return out;
}

// libtiff's one-call RGBA decode, premultiplied colour composited onto white.
std::vector<std::uint8_t> libtiff_rgb(const std::filesystem::path& file, int frame) {
    // Returned empty if the file cannot be opened, the frame does not exist, a size tag is absent
    // or the read fails.
    std::vector<std::uint8_t> out;
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t)
        return out;
    // libtiff writes the two size tags through these pointers, so their types must be exactly
    // 32-bit unsigned.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The order of the conditions matters: TIFFGetField reads from the current directory, so the
    // frame has to be selected first. Otherwise the second frame of dscf0013.tif would be given
    // the size of the first.
    if (TIFFSetDirectory(t, static_cast<tdir_t>(frame)) &&
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) &&
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) {
        // One packed 32-bit value per pixel. The product is formed in size_t, not in the 32-bit
        // type of the two sizes.
        std::vector<std::uint32_t> raster(std::size_t{width} * height);
        // TOPLEFT puts the top row first, the order in which the test walks the picture; libtiff's
        // plain RGBA call would start at the bottom row. The last argument, 0, tells libtiff not
        // to stop at the first read error.
        if (TIFFReadRGBAImageOriented(t, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            for (std::uint32_t p : raster) {
                // The colour is already multiplied by alpha, so blending onto white only adds the
                // uncovered share. With alpha 128 and a stored red of 100, white is 127 and the
                // result is 227; an opaque pixel adds 0.
                const unsigned white = 255 - TIFFGetA(p);
                // The limit matters when a stored colour is larger than its alpha: 130 with alpha
                // 120 would give 130 + 135 = 265, which would wrap to 9 in a byte.
                out.push_back(static_cast<std::uint8_t>(std::min(255U, TIFFGetR(p) + white)));
                out.push_back(static_cast<std::uint8_t>(std::min(255U, TIFFGetG(p) + white)));
                out.push_back(static_cast<std::uint8_t>(std::min(255U, TIFFGetB(p) + white)));
            }
        }
    }
    // Reached after success and after failure of the steps above, so an opened file is closed on
    // both paths.
    TIFFClose(t);
    return out;
}

// The static local runs the command once per process and keeps the answer, so the rows do not each
// start a shell just to ask. A missing program makes the shell return a non-zero status, which
// reads as false.
bool magick_available() {
    static const bool available = std::system("convert-im6.q16 -version >/dev/null 2>&1") == 0;
    return available;
}

// Holds no state; it ties the suite's name to the parameter type, and each row gets a fresh
// object.
class ReadableFile : public testing::TestWithParam<ReadableCase> {};

// The checks run from cheap to costly, and their order carries meaning. Colours come last because
// that part may skip, which leaves the test body, and because its loops rely on the sizes asserted
// before it. Conditions that later lines depend on use ASSERT; the others use EXPECT, so that one
// run shows every wrong value of a row.
TEST_P(ReadableFile, LoadsWithExpectedValuesAndColours) {
    SKIP_WITHOUT_TESTDATA();
    const ReadableCase& c = GetParam();
    const std::filesystem::path file = testdata_dir() / c.path;

    Image image;
    // The frame is chosen before Load, and the values read afterwards belong to that frame: with
    // frame 1 of multipage.tif the size must be 149 × 140, not the 184 × 808 of frame 0.
    image.SetFrame(c.frame);
    // Without a loaded picture the getters below would have nothing meaningful to report, so the
    // test stops here.
    ASSERT_TRUE(image.Load(file.string(), 0));
    EXPECT_EQ(image.GetType(), c.type);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    EXPECT_EQ(image.GetBpp(), c.bpp);
    // The full load reports whole numbers, so these compare exactly; the probe's resolution has a
    // fraction and is rounded further down.
    EXPECT_EQ(image.GetXDPI(), c.dpi_x);
    EXPECT_EQ(image.GetYDPI(), c.dpi_y);
    EXPECT_EQ(image.GetNumFrames(), c.frames);

    // The header probe gives what the full load gives, without decoding.
    ImageInfo expected_info;
    // Filled from the row, not from the loaded image, so an error shared by load and probe is
    // still caught.
    expected_info.type = c.type;
    expected_info.width = c.width;
    expected_info.height = c.height;
    expected_info.bits_per_pixel = c.bpp;
    expected_info.frames = c.frames;
    expected_info.frame = c.frame;
    // Takes the path and frame directly and does not use the Image above, so it has to find the
    // frame by itself.
    const ImageInfo probed = probe_image(file.string(), c.frame);
    // The resolution as the file states it: the whole numbers above, to within rounding.
    EXPECT_EQ(std::lround(probed.dpi_x), c.dpi_x);
    // lround goes to the nearest whole number. A file that stores 2835 pixels per metre has 2835 ×
    // 0.0254 = 72.009 dots per inch, which matches a row's 72.
    EXPECT_EQ(std::lround(probed.dpi_y), c.dpi_y);
    // The probe's own fractions are copied in after they were checked by rounding. Otherwise
    // 72.009 would differ from the row's 72 and the comparison of the whole structure would fail
    // for that reason alone.
    expected_info.dpi_x = probed.dpi_x;
    expected_info.dpi_y = probed.dpi_y;
    EXPECT_EQ(probed, expected_info);

    // The bitmap's shape.
    const Bitmap bitmap = image.MakeBitmap();
    // The sizes are asserted because the loops below use them to index both the bitmap and the
    // reference. Bitmap keeps them as int, hence the cast.
    ASSERT_EQ(bitmap.width, static_cast<int>(c.width));
    ASSERT_EQ(bitmap.height, static_cast<int>(c.height));
    ASSERT_EQ(bitmap.bits_per_pixel, c.bpp);
    // The expected stride comes from Bitmap's own helper, so the rule for row length is not
    // written down a second time here.
    ASSERT_EQ(bitmap.stride, Bitmap::packed_stride(bitmap.width, c.bpp));
    // Exactly height rows of stride bytes: no short last row and nothing after it.
    ASSERT_EQ(bitmap.pixels.size(), bitmap.stride * c.height);
    // At 24 bits the pixels carry their colours themselves, so a palette would have no use.
    if (c.bpp == 24) {
        EXPECT_TRUE(bitmap.palette.empty());
    } else {
        // The palette must have its full size of 2, 16 or 256 entries, even when the file defines
        // fewer. Each index that fits the depth then has an entry.
        ASSERT_EQ(bitmap.palette.size(), std::size_t{1} << c.bpp);
    }
    // An empty alpha plane means the picture has none. If present, it holds one byte per pixel
    // without row padding, unlike pixels, which follow the stride.
    if (!bitmap.alpha.empty()) {
        ASSERT_EQ(bitmap.alpha.size(), std::size_t{c.width} * c.height);
    }
    // The image's palette and that of the bitmap made from it must agree entry by entry; for
    // 24-bit pictures both are empty.
    EXPECT_EQ(std::vector<PaletteEntry>(image.GetPalette().begin(), image.GetPalette().end()),
              bitmap.palette);

    // The colours. Grey pictures are compared on one channel, which keeps the reference
    // decoder's output for the large fax pages small.
    const bool grey =
        !bitmap.palette.empty() &&
        std::all_of(bitmap.palette.begin(), bitmap.palette.end(),
                    [](const PaletteEntry& e) { return e.red == e.green && e.green == e.blue; });
    // Samples from the top row down without padding, one or three bytes per pixel.
    std::vector<std::uint8_t> reference;
    switch (c.ref) {
    case Ref::none:
        // GTEST_SKIP returns from the test, so control does not fall into the next case. A check
        // that failed earlier still makes the test count as failed, not skipped.
        GTEST_SKIP() << "colours not compared: " << c.why_no_ref;
    case Ref::libtiff_rgba:
        // Gives three channels even for a grey picture, which is one reason why the channel count
        // below is taken from the size and not from grey.
        reference = libtiff_rgb(file, c.frame);
        break;
    default:
        // A machine without ImageMagick still gets all checks up to this point; only the colours
        // are left out.
        if (!magick_available())
            GTEST_SKIP() << "colours not compared: convert-im6.q16 is not installed";
        reference = c.ref == Ref::other_file
                        ? magick_decode(testdata_dir() / c.ref_path, 0, c.type, false, false)
                        : magick_decode(file, c.frame, c.type, c.ref == Ref::opaque, grey);
        break;
    }
    // For a 64 × 64 picture, 4096 bytes mean one channel and 12288 mean three. Any other size also
    // yields 3 and then fails the next check.
    const int channels = reference.size() == std::size_t{c.width} * c.height ? 1 : 3;
    // Stops on an empty or incomplete reference before the loops index into it.
    ASSERT_EQ(reference.size(), std::size_t{c.width} * c.height * channels)
        << "reference decode failed";
    // The default of 2 leaves room for the small rounding differences between two decoders.
    const int tolerance = c.tolerance ? c.tolerance : 2;
    // Large frames are compared on every eighth row.
    const int step = std::uint64_t{c.width} * c.height > (4U << 20) ? 8 : 1;
    // Counts samples, not pixels: a pixel wrong in all three channels adds 3.
    int mismatches = 0;
    // The limit for the step is 4 × 2^20 = 4194304 pixels. CCITT_1.TIF with 1728 × 2376 = 4105728
    // stays below it and is compared in full; G32D.TIF with 2464 × 3248 = 8003072 is above it, so
    // rows 0, 8, 16 and so on are read, 406 in all.
    for (int y = 0; y < bitmap.height; y += step) {
        for (int x = 0; x < bitmap.width; ++x) {
            const auto rgb = pixel_rgb(bitmap, x, y);
            // The reference has no stride, so its rows follow each other directly. At width 32
            // with three channels, pixel (5, 2) starts at (2 × 32 + 5) × 3 = 207. The cast makes
            // the product size_t.
            const std::uint8_t* want = &reference[(std::size_t(y) * c.width + x) * channels];
            // With one channel only red is compared. That is enough, because a one-channel
            // reference is requested only when red, green and blue are equal in every palette
            // entry.
            for (int i = 0; i < channels; ++i) {
                // The counter stands behind &&, so it rises only for samples outside the
                // tolerance. It goes on counting after the fifth, but only the first five are
                // printed; a picture that is wrong throughout would otherwise flood the log.
                if (std::abs(int(rgb[i]) - int(want[i])) > tolerance && mismatches++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << i << ": "
                                  << int(rgb[i]) << ", reference " << int(want[i]);
            }
        }
    }
    // Shows the full number of wrong samples after the few that were printed.
    EXPECT_EQ(mismatches, 0);
}

// Makes one test per row, so a failing frame is reported, and can be run, on its own.
INSTANTIATE_TEST_SUITE_P(Corpus, ReadableFile, testing::ValuesIn(readable_cases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the path with its slashes and dots cannot serve directly.
                             return testing_support::case_name(info.param.path, info.param.frame);
                         });

} // namespace
} // namespace imaging
