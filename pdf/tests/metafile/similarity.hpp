#pragma once

#include "pdf/tests/metafile/render.hpp"

namespace emf_testing {

// How alike two renderings of one picture are, from 0 to 1. Both are averaged over a coarse
// grid of cells (so anti-aliasing, stroke widths and font shapes matter little) and the
// difference is weighed against the ink of both (so a small picture on a white page counts as
// much as a full one): 1 − Σ|a − b| ÷ max(Σ(255 − a), Σ(255 − b)), at least 0. Missing,
// shifted, mirrored or wrongly coloured content lowers it; two blank pages give 1.
double similarity(const Raster& a, const Raster& b, int cells_on_long_side = 24);

} // namespace emf_testing
