#pragma once

#include "metafile/geometry.hpp"

#include <optional>
#include <vector>

namespace metafile {

struct RectD {
    double left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const noexcept { return !(left < right && top < bottom); }
};

// A set of device pixels described as the union of rectangles (they may overlap). The
// operations keep at most `max_rects` rectangles; past that a result grows to its bounding
// box (a union) or keeps its left operand (a difference), so the clip stays bounded.
class Region {
public:
    static constexpr std::size_t max_rects = 20000;

    Region() = default;
    explicit Region(std::vector<RectD> rects);
    // A rectangle larger than any drawing: the region that clips nothing.
    static Region everything();

    const std::vector<RectD>& rects() const noexcept { return rects_; }
    bool empty() const noexcept { return rects_.empty(); }

    Region intersected(const Region& other) const;
    Region united(const Region& other) const;
    Region subtracted(const Region& other) const;
    Region exclusive_or(const Region& other) const;
    Region translated(double dx, double dy) const;

    // One subpath per rectangle, all turning the same way: fill or clip it with the nonzero
    // rule for the union.
    Path to_path() const;

private:
    std::vector<RectD> rects_;
};

// The clip of the device context: a rectangle region (none = unlimited) intersected with
// any number of paths. Everything in device units.
struct ClipState {
    struct ClipPath {
        Path path;
        FillRule rule;
    };
    std::optional<Region> region;
    std::vector<ClipPath> paths;
};

} // namespace metafile
