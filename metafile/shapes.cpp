/*
 * Adds rectangles, ellipses, rounded rectangles and arcs to a Path. Curved shapes are reduced to
 * an ellipse with a start parameter and a signed sweep, which append_sweep turns into cubic
 * segments. Parameters grow counterclockwise on a y-down plane, so positive sweeps run that way.
 * append_sweep expects the path to stand at the sweep's start already, so its callers move or draw
 * a line there first.
 */
#include "metafile/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace metafile {

namespace {

struct Ellipse {
    double cx, cy, rx, ry;
};

// Sorting the edges keeps both radii from being negative when a box is given with swapped corners.
Ellipse ellipse_of(const Box& box) {
    const double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    return {(l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2};
}

// Parametric angle, y pointing up, of the radial through p.
double parameter_of(const Ellipse& e, Point p) {
    // Dividing by the radii gives the ellipse parameter, not the visual angle: radii 100 and 50
    // with a point 100 right and 50 up give 45°. A flat axis counts as 0 to avoid dividing by
    // zero.
    const double dx = e.rx > 0 ? (p.x - e.cx) / e.rx : 0;
    const double dy = e.ry > 0 ? -(p.y - e.cy) / e.ry : 0;
    if (dx == 0 && dy == 0) {
        return 0;
    }
    return std::atan2(dy, dx);
}

Point on_ellipse(const Ellipse& e, double t) {
    return {e.cx + e.rx * std::cos(t), e.cy - e.ry * std::sin(t)};
}

// Cubic segments of the ellipse from parameter t0 sweeping `sweep`, at most 90° each.
void append_sweep(Path& path, const Ellipse& e, double t0, double sweep) {
    // Clamped while a double: a sweep from a damaged record may be huge or not a number.
    const double quarters = std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9);
    // Not-a-number fails both comparisons and ends up as one segment.
    const int segments = quarters >= 4 ? 4 : quarters >= 1 ? static_cast<int>(quarters) : 1;
    const double step = sweep / segments;
    // Handle length for a cubic arc, about 0.552 for a quarter turn. It takes the sign of step, so
    // clockwise arcs need no special case.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t = t0;
    for (int i = 0; i < segments; ++i) {
        const double t1 = t + step;
        const Point p0 = on_ellipse(e, t), p1 = on_ellipse(e, t1);
        // Derivatives of (rx cos t, -ry sin t).
        const Point d0{-e.rx * std::sin(t), -e.ry * std::cos(t)};
        const Point d1{-e.rx * std::sin(t1), -e.ry * std::cos(t1)};
        path.cubic_to({p0.x + k * d0.x, p0.y + k * d0.y}, {p1.x - k * d1.x, p1.y - k * d1.y}, p1);
        t = t1;
    }
}

} // namespace

void add_rectangle(Path& path, const Box& box) {
    path.add_polygon({{box.left, box.top},
                      {box.right, box.top},
                      {box.right, box.bottom},
                      {box.left, box.bottom}});
}

void add_ellipse(Path& path, const Box& box) {
    const Ellipse e = ellipse_of(box);
    path.move_to(on_ellipse(e, 0));
    append_sweep(path, e, 0, 2 * std::numbers::pi);
    path.close();
}

void add_round_rect(Path& path, const Box& box, double corner_width, double corner_height) {
    const double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    // The corner size is a full ellipse diameter, so it is halved, then capped at half the side:
    // width 100 on a box 40 wide gives a radius of 20.
    const double rx = std::min(std::abs(corner_width) / 2, (r - l) / 2);
    const double ry = std::min(std::abs(corner_height) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        add_rectangle(path, {l, t, r, b});
        return;
    }
    const double pi = std::numbers::pi;
    // Goes counterclockwise from the top of the right edge. Each line ends where the next corner
    // begins, and close() supplies the right edge.
    path.move_to({r, t + ry});
    append_sweep(path, {r - rx, t + ry, rx, ry}, 0, pi / 2);
    path.line_to({l + rx, t});
    append_sweep(path, {l + rx, t + ry, rx, ry}, pi / 2, pi / 2);
    path.line_to({l, b - ry});
    append_sweep(path, {l + rx, b - ry, rx, ry}, pi, pi / 2);
    path.line_to({r - rx, b});
    append_sweep(path, {r - rx, b - ry, rx, ry}, 3 * pi / 2, pi / 2);
    path.close();
}

Point arc_point(const Box& box, Point through) {
    const Ellipse e = ellipse_of(box);
    return on_ellipse(e, parameter_of(e, through));
}

Point add_arc(Path& path, const Box& box, Point start, Point end, bool clockwise, bool connect) {
    const Ellipse e = ellipse_of(box);
    const double t0 = parameter_of(e, start);
    const double t1 = parameter_of(e, end);
    const double two_pi = 2 * std::numbers::pi;
    // Shifted by full turns until its sign fits the direction. From 90° to 0° counterclockwise,
    // -90° becomes 270°; equal start and end give a full turn, not an empty arc.
    double sweep = t1 - t0;
    if (clockwise) {
        while (sweep >= 0) {
            sweep -= two_pi;
        }
    } else {
        while (sweep <= 0) {
            sweep += two_pi;
        }
    }
    const Point first = on_ellipse(e, t0);
    // Without a current point there is nothing to connect to, so a new figure starts.
    if (connect && path.current_point()) {
        path.line_to(first);
    } else {
        path.move_to(first);
    }
    append_sweep(path, e, t0, sweep);
    return on_ellipse(e, t0 + sweep);
}

Point add_angle_arc(Path& path, Point center, double radius, double start_degrees,
                    double sweep_degrees, bool connect) {
    const double r = std::abs(radius);
    const Ellipse e{center.x, center.y, r, r};
    const double t0 = start_degrees * std::numbers::pi / 180;
    // Sweeps of more than a full turn draw the circle once more at most.
    const double sweep = std::clamp(sweep_degrees, -720.0, 720.0) * std::numbers::pi / 180;
    const Point first = on_ellipse(e, t0);
    if (connect && path.current_point()) {
        path.line_to(first);
    } else {
        path.move_to(first);
    }
    if (sweep != 0) {
        // A sweep of 900° is clamped to 720° and drawn as two turns of 360°.
        const double half = sweep / 2; // append_sweep takes at most a full turn at once
        append_sweep(path, e, t0, half);
        append_sweep(path, e, t0 + half, half);
    }
    return on_ellipse(e, t0 + sweep);
}

} // namespace metafile
