#pragma once

#include <stdexcept>
#include <string>

namespace imaging {

enum class ImageErrc {
    unreadable,     // the file could not be opened or read
    unknown_format, // the first bytes match no format the kit reads
    wrong_format,   // the file is not of the type the caller asked for
    unsupported,    // a valid file using a variant the kit does not read
    corrupt,        // the data contradicts itself or ends early
    too_large,      // the image passes the decoding limits
    no_such_frame,  // the frame index is past the file's last frame
};

// A failure that ends the loading of one image. The message names what went wrong in words
// a user can act on (it does not repeat the file's path).
class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrc code, const std::string& detail);
    ImageErrc code() const noexcept { return code_; }

private:
    ImageErrc code_;
};

} // namespace imaging
