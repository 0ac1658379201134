#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace metafile {

struct Point {
    double x = 0;
    double y = 0;
};

// An affine map: x' = a·x + c·y + e, y' = b·x + d·y + f (the PDF operand order).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point apply(Point p) const noexcept { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Maps a direction: the linear part only.
    Point apply_vector(Point v) const noexcept { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    double determinant() const noexcept { return a * d - b * c; }
    // The map that applies `*this` first and `next` after it.
    Matrix then(const Matrix& next) const noexcept;
    std::optional<Matrix> inverse() const noexcept;
    bool is_finite() const noexcept;
    // True when the map keeps axis-parallel rectangles axis-parallel.
    bool is_axis_aligned() const noexcept { return (b == 0 && c == 0) || (a == 0 && d == 0); }

    static Matrix translation(double x, double y) noexcept { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double x, double y) noexcept { return {x, 0, 0, y, 0, 0}; }
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class FillRule { even_odd, nonzero };

// Subpaths of straight and cubic segments.
class Path {
public:
    enum class Verb : std::uint8_t { move, line, cubic, close };

    void move_to(Point p);
    void line_to(Point p);
    void cubic_to(Point c1, Point c2, Point p);
    void close();
    // Adds a closed polygon as a subpath of its own.
    void add_polygon(const std::vector<Point>& points);
    // Appends the subpaths of `other`. With `join`, a leading move of `other` is dropped when
    // this path has an open subpath, so that `other` continues it.
    void append(const Path& other, bool join = false);

    bool empty() const noexcept { return verbs_.empty(); }
    const std::vector<Verb>& verbs() const noexcept { return verbs_; }
    const std::vector<Point>& points() const noexcept { return points_; }
    std::size_t point_count() const noexcept { return points_.size(); }
    // The last point of the open subpath, if any.
    std::optional<Point> current_point() const noexcept;
    // True when some segment draws something (not only moves).
    bool has_segments() const noexcept;

    Path transformed(const Matrix& m) const;
    void transform(const Matrix& m);
    // Bounding box of all points (control points included): left, top, right, bottom.
    bool bounds(double& left, double& top, double& right, double& bottom) const noexcept;

private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
    bool open_ = false; // a subpath is begun and not closed
    Point start_{};     // first point of the current subpath
};

} // namespace metafile
