/*
 * Does the affine arithmetic and builds paths, held as a list of verbs beside a list of points. A
 * move or a line owns one point, a cubic three and a close none, so the two lists must grow in
 * step. Between calls, open_ and start_ remember whether a subpath is under way and where it
 * began, which decides where a segment with no move before it starts.
 */
#include "metafile/geometry.hpp"

#include <cmath>

namespace metafile {

// A shift by 10 followed by a scaling by 2 gives e = 10 · 2 = 20, so x = 1 goes to 11 and then to
// 22, which is 2 · 1 + 20.
Matrix Matrix::then(const Matrix& n) const noexcept {
    return {a * n.a + b * n.c, a * n.b + b * n.d,       c * n.a + d * n.c,
            c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f};
}

std::optional<Matrix> Matrix::inverse() const noexcept {
    const double det = determinant();
    if (!std::isfinite(det) || det == 0) {
        return std::nullopt;
    }
    Matrix r{d / det, -b / det, -c / det, a / det, 0, 0};
    // The shift is undone through the inverted linear part, which must be set first: x' = 2x + 10
    // gives r.a = 0.5 and r.e = -5.
    r.e = -(r.a * e + r.c * f);
    r.f = -(r.b * e + r.d * f);
    // A tiny determinant passes the test above and can still overflow the divisions.
    if (!r.is_finite()) {
        return std::nullopt;
    }
    return r;
}

bool Matrix::is_finite() const noexcept {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
}

void Path::move_to(Point p) {
    verbs_.push_back(Verb::move);
    points_.push_back(p);
    open_ = true;
    start_ = p;
}

void Path::line_to(Point p) {
    if (!open_) {
        // After a close the line begins at the closed subpath's start; on an empty path it begins
        // at p itself and has no length.
        move_to(current_point().value_or(p));
    }
    verbs_.push_back(Verb::line);
    points_.push_back(p);
}

void Path::cubic_to(Point c1, Point c2, Point p) {
    if (!open_) {
        move_to(current_point().value_or(c1));
    }
    verbs_.push_back(Verb::cubic);
    points_.push_back(c1);
    points_.push_back(c2);
    points_.push_back(p);
}

void Path::close() {
    if (open_) {
        verbs_.push_back(Verb::close);
        open_ = false;
    }
}

void Path::add_polygon(const std::vector<Point>& points) {
    if (points.empty()) {
        return;
    }
    move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        line_to(points[i]);
    }
    close();
}

void Path::append(const Path& other, bool join) {
    if (other.verbs_.empty()) {
        return;
    }
    std::size_t skip = 0;
    if (join && open_ && other.verbs_.front() == Verb::move) {
        // One skip serves both lists because the dropped move owns exactly one point.
        skip = 1;
    }
    bool moves = false;
    for (std::size_t i = skip; i < other.verbs_.size(); ++i) {
        moves = moves || other.verbs_[i] == Verb::move;
    }
    verbs_.insert(verbs_.end(), other.verbs_.begin() + static_cast<std::ptrdiff_t>(skip),
                  other.verbs_.end());
    points_.insert(points_.end(), other.points_.begin() + static_cast<std::ptrdiff_t>(skip),
                   other.points_.end());
    open_ = other.open_;
    if (moves) {
        start_ = other.start_;
    }
}

std::optional<Point> Path::current_point() const noexcept {
    if (points_.empty()) {
        return std::nullopt;
    }
    if (!open_) {
        // After a close the pen stands at the start of the closed subpath.
        return start_;
    }
    return points_.back();
}

bool Path::has_segments() const noexcept {
    for (Verb v : verbs_) {
        if (v == Verb::line || v == Verb::cubic) {
            return true;
        }
    }
    return false;
}

Path Path::transformed(const Matrix& m) const {
    Path r = *this;
    r.transform(m);
    return r;
}

void Path::transform(const Matrix& m) {
    for (Point& p : points_) {
        p = m.apply(p);
    }
    // start_ is a copy outside points_; left unmapped, a line after a close would begin in the old
    // coordinates.
    start_ = m.apply(start_);
}

bool Path::bounds(double& left, double& top, double& right, double& bottom) const noexcept {
    if (points_.empty()) {
        return false;
    }
    left = right = points_.front().x;
    top = bottom = points_.front().y;
    for (const Point& p : points_) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return true;
}

} // namespace metafile
