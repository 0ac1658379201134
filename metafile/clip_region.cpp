/*
 * Arithmetic on sets of rectangles, used for clipping. Operations leave their operands unchanged
 * and build new lists, which pass through the constructor, where empty rectangles are dropped and
 * the size limit is enforced. Overlaps are kept rather than merged, so a union is a plain
 * concatenation, while a difference cuts rectangles into pieces with subtract_rect. The symmetric
 * difference is composed from those two.
 */
#include "metafile/clip_region.hpp"

#include <algorithm>

namespace metafile {

namespace {

constexpr double huge = 1e8;

RectD bounding_box(const std::vector<RectD>& rects) {
    // Starts inside out so that the first rectangle replaces all four sides: {0,0,10,10} and
    // {20,5,30,8} give {0,0,30,10}.
    RectD box{huge, huge, -huge, -huge};
    for (const RectD& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

// Appends a − b (up to four pieces) to `out`.
void subtract_rect(const RectD& a, const RectD& b, std::vector<RectD>& out) {
    // Rectangles that merely touch share no area, hence <= and >=: `a` survives whole.
    if (b.right <= a.left || b.left >= a.right || b.bottom <= a.top || b.top >= a.bottom) {
        out.push_back(a);
        return;
    }
    // The bands above and below take the full width of `a`, the side pieces only the rows both
    // share, so the pieces never overlap. {0,0,10,10} minus {3,4,6,8} gives {0,0,10,4},
    // {0,8,10,10}, {0,4,3,8} and {6,4,10,8}.
    if (b.top > a.top) {
        out.push_back({a.left, a.top, a.right, b.top});
    }
    if (b.bottom < a.bottom) {
        out.push_back({a.left, b.bottom, a.right, a.bottom});
    }
    const double top = std::max(a.top, b.top);
    const double bottom = std::min(a.bottom, b.bottom);
    if (b.left > a.left) {
        out.push_back({a.left, top, b.left, bottom});
    }
    if (b.right < a.right) {
        out.push_back({b.right, top, a.right, bottom});
    }
}

} // namespace

Region::Region(std::vector<RectD> rects) {
    // Goes before the count so that empty rectangles cannot push a region past the limit. A NaN
    // side counts as empty too, because empty() negates its comparisons.
    rects.erase(
        std::remove_if(rects.begin(), rects.end(), [](const RectD& r) { return r.empty(); }),
        rects.end());
    if (rects.size() > max_rects) {
        rects = {bounding_box(rects)};
    }
    rects_ = std::move(rects);
}

Region Region::everything() { return Region({{-huge, -huge, huge, huge}}); }

Region Region::intersected(const Region& other) const {
    std::vector<RectD> out;
    for (const RectD& a : rects_) {
        for (const RectD& b : other.rects_) {
            const RectD r{std::max(a.left, b.left), std::max(a.top, b.top),
                          std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
            if (!r.empty()) {
                out.push_back(r);
                if (out.size() > max_rects) {
                    return Region({bounding_box(out)});
                }
            }
        }
    }
    return Region(std::move(out));
}

Region Region::united(const Region& other) const {
    std::vector<RectD> out = rects_;
    out.insert(out.end(), other.rects_.begin(), other.rects_.end());
    return Region(std::move(out));
}

Region Region::subtracted(const Region& other) const {
    std::vector<RectD> current = rects_;
    for (const RectD& b : other.rects_) {
        std::vector<RectD> next;
        for (const RectD& a : current) {
            subtract_rect(a, b, next);
        }
        // Gives up the cuts already made as well, so the result can be too large but never too
        // small.
        if (next.size() > max_rects) {
            return *this;
        }
        current = std::move(next);
    }
    return Region(std::move(current));
}

Region Region::exclusive_or(const Region& other) const {
    return subtracted(other).united(other.subtracted(*this));
}

Region Region::translated(double dx, double dy) const {
    std::vector<RectD> out = rects_;
    for (RectD& r : out) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return Region(std::move(out));
}

Path Region::to_path() const {
    Path path;
    for (const RectD& r : rects_) {
        // With one direction throughout, windings in an overlap add up to 2 instead of cancelling
        // to 0.
        path.add_polygon(
            {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
    }
    return path;
}

} // namespace metafile
