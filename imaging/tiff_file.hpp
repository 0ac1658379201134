#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/image_error.hpp"

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// What libtiff's callbacks for one handle share with it.
struct TiffContext {
    ByteSource* source = nullptr;
    std::uint64_t position = 0;
    int errors = 0;
    bool chain_broken = false; // libtiff reported a directory chain that loops
    char message[256] = "the TIFF data is corrupt";
};

// One TIFF file read through a ByteSource. libtiff's errors and warnings go to handlers of
// this handle only (the first error is kept for the message), never to the terminal.
class TiffFile {
public:
    // Throws ImageError (corrupt) when libtiff cannot read the file's header.
    TiffFile(ByteSource& source, const DecodeLimits& limits);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }

    // Makes directory `frame` (counted from 0) the current one. The offsets of the directories
    // passed on the way are kept, so going to any frame already reached is one directory read
    // and visiting every frame in turn reads the chain once. False when libtiff cannot read it.
    bool select(int frame);

    // The frame count: TIFFNumberOfDirectories once per file, then kept. Negative when it has
    // not been counted yet.
    int counted_frames() const { return frames_; }
    void set_counted_frames(int frames) { frames_ = frames; }
    std::uint64_t size() const { return context_.source->size(); }
    int error_count() const { return context_.errors; }
    bool chain_broken() const { return context_.chain_broken; }

    [[noreturn]] void fail() const { throw ImageError(ImageErrc::corrupt, context_.message); }
    [[noreturn]] void fail(const std::string& fallback) const {
        throw ImageError(ImageErrc::corrupt, context_.errors ? context_.message : fallback);
    }

private:
    TiffContext context_;
    TIFF* tiff_ = nullptr;
    std::vector<std::uint64_t> offsets_; // of directories 0, 1, ... as far as they were reached
    int frames_ = -1;
};

} // namespace imaging
