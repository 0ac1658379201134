#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"

namespace pdf {

enum class CcittScheme { group3_1d, group3_2d, group4 };

// Encodes a 1-bit bitmap as CCITT fax data for /CCITTFaxDecode with /K as k_parameter() says
// and the default /BlackIs1 false. A 1 bit of the input (after `invert`) is coded as black,
// so the decoded sample is the input bit inverted. The encoder is libtiff's; its G3 rows
// start with an EOL and the data needs no /EncodedByteAlign.
// Throws PdfError when the encoder fails.
std::vector<std::uint8_t> encode_ccitt(const imaging::Bitmap& bitmap, CcittScheme scheme,
                                       bool invert);

// The /K value of the scheme: 0 (G3 1D), 4 (G3 2D) or -1 (G4).
int k_parameter(CcittScheme scheme);

} // namespace pdf
